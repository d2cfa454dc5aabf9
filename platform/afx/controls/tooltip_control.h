// CToolTipCtrl: the tooltip control. It holds tools (a window, or a
// rectangle of a window, with a text) and watches the mouse through the
// messages relayed to it (TTM_RELAYEVENT, as an application's message
// filter does): when the pointer rests on a tool for the initial delay the
// tip shows the tool's text, until the pointer leaves the tool, a button
// is pressed or the auto-pop delay passes. Every operation is a TTM_
// message answered by the control's DefWindowProc.
//
// Showing: the tooltip's window text becomes the tool's text, and its
// owner hears TTN_SHOW (WM_NOTIFY, offered to the tooltip first by
// reflection); an answer of TRUE means the tip was placed by the handler,
// otherwise it is sized to its text (wrapped at the maximum tip width
// when one is set) and placed below the pointer. Painting runs the custom
// draw protocol with the owner (NM_CUSTOMDRAW: pre-paint, and post-paint
// when asked); the default draws the info colours, a frame and the text as
// plain text. The delays run on the window timers, so on the one clock.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/controls/custom_draw.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/windows/runtime_class.h"
#include "platform/afx/windows/wnd.h"

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
inline constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
inline constexpr UINT TTM_DELTOOLA = WM_USER + 5;
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
inline constexpr UINT TTM_GETTEXTA = WM_USER + 11;
inline constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_SETTIPBKCOLOR = WM_USER + 19;
inline constexpr UINT TTM_SETTIPTEXTCOLOR = WM_USER + 20;
inline constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;
inline constexpr UINT TTM_GETTIPBKCOLOR = WM_USER + 22;
inline constexpr UINT TTM_GETTIPTEXTCOLOR = WM_USER + 23;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
inline constexpr UINT TTM_POP = WM_USER + 28;

inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_SUBCLASS = 0x0010;
inline constexpr DWORD TTDT_AUTOMATIC = 0;
inline constexpr DWORD TTDT_RESHOW = 1;
inline constexpr DWORD TTDT_AUTOPOP = 2;
inline constexpr DWORD TTDT_INITIAL = 3;

inline constexpr UINT TTN_FIRST = static_cast<UINT>(-520);
inline constexpr UINT TTN_SHOW = TTN_FIRST - 1;
inline constexpr UINT TTN_POP = TTN_FIRST - 2;

struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  void* hinst;
  char* lpszText;
  LPARAM lParam;
};

struct NMTTCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  UINT uDrawFlags;
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  // The tooltip of `owner`, which hears its notifications.
  virtual BOOL Create(CWnd* owner, DWORD style = 0);

  BOOL AddTool(CWnd* window, const char* text, const RECT* rect = nullptr, UINT_PTR toolId = 0);
  void DelTool(CWnd* window, UINT_PTR toolId = 0);
  void UpdateTipText(const char* text, CWnd* window, UINT_PTR toolId = 0);
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate), 0); }
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  int GetMaxTipWidth() const { return static_cast<int>(Send(TTM_GETMAXTIPWIDTH, 0, 0)); }
  void SetDelayTime(DWORD which, int ms) { SendMessage(TTM_SETDELAYTIME, which, ms); }
  int GetDelayTime(DWORD which) const { return static_cast<int>(Send(TTM_GETDELAYTIME, which, 0)); }
  COLORREF GetTipBkColor() const { return static_cast<COLORREF>(Send(TTM_GETTIPBKCOLOR, 0, 0)); }
  COLORREF GetTipTextColor() const { return static_cast<COLORREF>(Send(TTM_GETTIPTEXTCOLOR, 0, 0)); }
  void SetTipBkColor(COLORREF colour) { SendMessage(TTM_SETTIPBKCOLOR, colour, 0); }
  void SetTipTextColor(COLORREF colour) { SendMessage(TTM_SETTIPTEXTCOLOR, colour, 0); }
  int GetToolCount() const { return static_cast<int>(Send(TTM_GETTOOLCOUNT, 0, 0)); }
  void Pop() { SendMessage(TTM_POP); }

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
  void OnPaint();
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  struct Tool {
    HWND window;
    UINT_PTR id;
    UINT flags;
    RECT rect;
    std::string text;
  };
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return const_cast<CToolTipCtrl*>(this)->SendMessage(message, wParam, lParam);
  }
  Tool* FindTool(HWND window, UINT_PTR id);
  // The tool under a relayed mouse message, or nullptr.
  Tool* ToolAt(const MSG& msg);
  void Relay(const MSG& msg);
  void Show();
  void Hide();
  LRESULT NotifyOwner(NMHDR* header);

  std::vector<Tool> tools_;
  bool active_ = true;
  int maxWidth_ = -1;
  int initialMs_ = 500;
  int autoPopMs_ = 5000;
  COLORREF bk_ = 0;
  COLORREF text_ = 0;
  bool coloursSet_ = false;
  // The tool the pointer rests on (window and id), and whether it shows.
  HWND hotWindow_ = nullptr;
  UINT_PTR hotId_ = 0;
  bool shown_ = false;
};
