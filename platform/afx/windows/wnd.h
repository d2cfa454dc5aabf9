// CWnd: a window with a handle, over a Qt widget.
//
// Every window has an HWND registered in the handle table (FromHandle maps
// it back), a widget that shows it, and a message map. Messages reach
// WindowProc by SendMessage (synchronous; from another thread the caller
// blocks until the GUI thread has handled it) or PostMessage (queued), and
// the framework turns the widget's own events (close box, mouse) into the
// same messages. Widgets are only touched on the GUI thread.
#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/windows/afx_types.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/messages/message_map.h"
#include "platform/afx/windows/runtime_class.h"

// The calls on handles come in narrow forms under their plain names; the
// names are mapped before CWnd so that its members carry the same names.
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define FindWindow FindWindowA

typedef struct HRGN__* HRGN;

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  static CWnd* FromHandle(HWND hWnd);

  // Run-time class: what the window is (classes with DECLARE_DYNAMIC).
  static const CRuntimeClass classCWnd;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

  // A top-level window or a child of pParent at the given pixel rectangle.
  BOOL CreateEx(DWORD exStyle, const char* windowName, DWORD style, const RECT& rect, CWnd* pParent, UINT id);
  // Takes over an existing handle and its widget (subclassing a control).
  BOOL SubclassWindow(HWND hWnd);
  HWND UnsubclassWindow();
  virtual BOOL DestroyWindow();

  // Messages.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Timers: WM_TIMER with the id every elapse ms until KillTimer; setting an
  // id again replaces it. Only the window's own (GUI) thread may set them.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unusedCallback = nullptr);
  BOOL KillTimer(UINT_PTR id);

  // Appearance and geometry (pixels; children in the parent's client space).
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void SetWindowText(const char* text);
  std::string GetWindowTextString() const;
  int GetWindowText(char* buffer, int size) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& rect, BOOL repaint = TRUE) {
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
  }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(RECT* rect) const;
  void GetClientRect(RECT* rect) const;
  void ScreenToClient(RECT* rect) const;
  void ScreenToClient(POINT* point) const;
  void CenterWindow(CWnd* alternateOwner = nullptr);
  BOOL BringWindowToTop();
  BOOL SetForegroundWindow();
  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  // RDW_INVALIDATE (with RDW_ERASE) and RDW_UPDATENOW.
  BOOL RedrawWindow(const RECT* rect = nullptr, void* region = nullptr, UINT flags = 0x105);
  void UpdateWindow();

  // The window's shape: only the region's pixels (window coordinates)
  // belong to the window; the window takes over the region (nullptr: the
  // whole rectangle again).
  int SetWindowRgn(HRGN region, BOOL redraw);
  const QRegion* GetWindowShape() const;

  // Keyboard focus: the window that had it hears WM_KILLFOCUS, this one
  // WM_SETFOCUS; the previous focus window is returned.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // Mouse capture: mouse messages of the thread go to the capturing window.
  CWnd* SetCapture();
  static CWnd* GetCapture();

  // Family.
  CWnd* GetParent() const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return static_cast<int>(controlId_); }
  BOOL IsChild(const CWnd* window) const;
  DWORD GetStyle() const { return style_; }
  DWORD GetExStyle() const { return exStyle_; }
  // Removes and adds style bits; the window hears of the change by
  // WM_STYLECHANGED (GWL_STYLE / GWL_EXSTYLE, a STYLESTRUCT). FALSE when
  // nothing changed. SWP_ flags other than 0 then refresh the frame.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

  // The window's font (WM_SETFONT / WM_GETFONT). Without a font set, GetFont
  // gives a font object describing the font the window draws with, owned by
  // the window.
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;

  // Whether the window's message map has an entry for the message.
  bool HandlesMessage(UINT message) const;
  // Whether it has an ON_COMMAND entry for the menu or accelerator command.
  bool HandlesCommand(UINT id) const;

  // The widget that shows this window (GUI thread only).
  QWidget* GetWidget() const { return widget_.data(); }

  static CWnd* GetDesktopWindow();

 protected:
  static const afx::MessageMap* GetThisMessageMap();
  virtual const afx::MessageMap* GetMessageMap() const;

  // The message being handled, passed to DefWindowProc (a subclass hands
  // a message on to its base window procedure).
  LRESULT Default();

  // WM_NOTIFY: reflects the notification to the control that sent it
  // (ON_NOTIFY_REFLECT entries); TRUE when the control took it, with the
  // result. A parent's ON_NOTIFY entries see it otherwise, and after an
  // ON_NOTIFY_REFLECT_EX handler that returned FALSE.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // WM_COMMAND: a control's notification is offered to the control first
  // (ON_CONTROL_REFLECT); TRUE when it handled it.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  // Hooks of the framework.
  virtual void PreSubclassWindow() {}
  virtual void PostNcDestroy() {}

  // Creates the widget of a window; a derived class may make its own kind.
  virtual QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle);
  // Registers a handle for a widget created elsewhere (dialog controls).
  void AttachWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style, DWORD exStyle);

  void OnClose();
  void OnDestroy() {}
  void OnShowWindow(BOOL bShow, UINT nStatus) {}

 private:
  friend class CDialog;
  friend class afx_internal_bridge;
  bool DispatchThroughMaps(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const;
  BOOL ChangeStyle(int which, DWORD remove, DWORD add, UINT flags);

  QPointer<QWidget> widget_;
  bool ownsWidget_ = false;
  CWnd* parent_ = nullptr;
  UINT controlId_ = 0;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  HFONT font_ = nullptr;           // set by WM_SETFONT
  HFONT describedFont_ = nullptr;  // made for WM_GETFONT, owned by the window
  std::unique_ptr<QRegion> region_;
  std::unique_ptr<QObject> bridge_;
  MSG currentMessage_{};
};

// Win32 window calls on handles: local windows and, for the calls that
// cross processes, the windows of another process of the same user.
LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL ShowWindow(HWND hWnd, int command);
BOOL BringWindowToTop(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// A window gone by the time the call runs is left alone.
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL ReleaseCapture();
HWND GetFocus();
HWND GetCapture();
