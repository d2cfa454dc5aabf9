// Shell_NotifyIcon: the program's icon in the notification area.
//
// The icon's record goes to a TrayHost. By default that is Qt's system tray
// when the desktop has one (its clicks come back to the window as the
// record's callback message with the icon id and the mouse message, each
// after a WM_MOUSEMOVE, since Qt reports no moves over the icon), else a
// host that keeps the icons without showing them and answers FALSE, as
// Windows does without a notification area. A test installs its own host.
// The host also tells where an icon stands on the screen, which a program
// needs to point a notice at it (afx::TrayIconRect).
#pragma once

#include <memory>

#include "platform/afx/windows/afx_types.h"

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;
inline constexpr UINT NIF_INFO = 0x10;

// The record in its full (version 3) form: the 504 bytes of the 32-bit
// build, here with native window and icon handles (it never leaves the
// process, so only its fields matter).
struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  char szInfo[256];
  UINT uTimeout;
  char szInfoTitle[64];
  DWORD dwInfoFlags;
  uint8_t guidItem[16];
};
typedef NOTIFYICONDATAA NOTIFYICONDATA;
typedef NOTIFYICONDATAA* PNOTIFYICONDATAA;

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);
#define Shell_NotifyIcon Shell_NotifyIconA

namespace afx {

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual BOOL Apply(DWORD message, const NOTIFYICONDATAA& data) = 0;
  // The screen rectangle of the icon (window, id): TRUE when the host shows
  // it and knows where; FALSE otherwise (the default).
  virtual BOOL IconRect(HWND, UINT, RECT*) { return FALSE; }
};

// Installs a host (nullptr: the default one). The caller keeps it alive.
void SetTrayHost(TrayHost* host);

// The screen rectangle of the tray icon (window, id) as the host knows it;
// FALSE when it is not shown or its place is unknown (out untouched).
BOOL TrayIconRect(HWND window, UINT id, RECT* out);

}  // namespace afx
