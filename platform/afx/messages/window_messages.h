// Numbers of the standard window messages and notification codes the
// framework delivers.
#pragma once

#include "platform/win32/base/win_types.h"

// Gives senders and handlers one shared set of message numbers, flags and small records, with the
// values the Win32 headers use. Messages, notification codes and redraw flags are separate number
// spaces: 0x0400 is both WM_USER and RDW_FRAME, so a value means something only beside the field
// it came from. The records travel by pointer in a message's lParam, which makes their field order
// part of the contract.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
// The list is not strictly sorted: 0x002B follows 0x0031 here, so search all of it before adding a
// number.
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_STYLECHANGING = 0x007C;
inline constexpr UINT WM_STYLECHANGED = 0x007D;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
// FireDueTimers in window_timers.cpp queues this with the timer's id as wParam and 0 as lParam.
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUCHAR = 0x0120;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_POWERBROADCAST = 0x0218;
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_PRINT = 0x0317;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;
inline constexpr UINT WM_THEMECHANGED = 0x031A;
inline constexpr UINT WM_USER = 0x0400;
// WM_REFLECT_BASE, 0xBC00, lies above this start: a program message numbered WM_APP + 0x3C00 would
// collide with it.
inline constexpr UINT WM_APP = 0x8000;
// A notification or command reflected back to the control that sent it.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
// Each flag is a bit of its own, so they combine with |: invalidate, erase and update now give
// 0x0105.
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_FRAME = 0x0400;

// WM_NOTIFY: the header every notification record starts with.
struct NMHDR {
  // Larger notification records begin with this header, so a handler can cast the NMHDR pointer to
  // the full record once code tells which one it is.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
// The codes are negative numbers stored unsigned: with a 32-bit UINT, -2 becomes 0xFFFFFFFE.
// Compare code with these constants, not with a bare -2 of a wider signed type.
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

namespace afx {
// What a reflected notification's handler gets (lParam of the reflected
// message): the notification and where its result goes.
struct ReflectedNotify {
  NMHDR* header;
  // Written through by the handler, so the target must outlive the handler's call.
  LRESULT* result;
};
}  // namespace afx

// Button and static notifications (the high word of WM_COMMAND's wParam).
inline constexpr UINT BN_CLICKED = 0;
// Codes are unique only per kind of control: BN_CLICKED and STN_CLICKED are both 0.
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT STN_CLICKED = 0;
inline constexpr UINT STN_DBLCLK = 1;
inline constexpr UINT EN_CHANGE = 0x0300;

// WM_STYLECHANGING / WM_STYLECHANGED: which style changed (wParam) and how
// (lParam, a STYLESTRUCT).
inline constexpr int GWL_STYLE = -16;
// As a wParam these negative indexes turn into large unsigned values, so cast back to int before
// comparing.
inline constexpr int GWL_EXSTYLE = -20;
struct STYLESTRUCT {
  DWORD styleOld;
  // styleOld ^ styleNew gives the bits that differ.
  DWORD styleNew;
};

// WM_SETICON sizes.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
