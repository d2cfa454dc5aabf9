// CBalloonWnd: Tamsoview's balloon window: a borderless topmost popup in
// the shape of a rounded rectangle with a tail whose tip points at an
// anchor point (the tray icon), with a title, a content text, an optional
// icon, an optional close button and a check box with a label. It closes
// after a time-out on the window timers' clock and, on request, on key
// presses, mouse buttons or mouse moves anywhere in the thread (thread
// hooks). Ticking the box and closing tells the owner once.
#pragma once

#include <string>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/messages/hooks.h"
#include "platform/afx/drawing/image_list.h"
#include "platform/afx/windows/wnd.h"

class CBalloonWnd : public CWnd {
 public:
  // Options.
  static constexpr DWORD kCloseOnLButtonUp = 0x0001;
  static constexpr DWORD kCloseOnMButtonUp = 0x0002;
  static constexpr DWORD kCloseOnRButtonUp = 0x0004;
  static constexpr DWORD kCloseOnLButtonDown = 0x0008;
  static constexpr DWORD kCloseOnMButtonDown = 0x0010;
  static constexpr DWORD kCloseOnRButtonDown = 0x0020;
  static constexpr DWORD kCloseOnMouseMove = 0x0040;
  static constexpr DWORD kCloseOnKeyPress = 0x0080;
  static constexpr DWORD kDelayClose = 0x0100;
  static constexpr DWORD kDeleteThisOnClose = 0x0200;
  static constexpr DWORD kShowCloseButton = 0x0400;
  static constexpr DWORD kShowInnerShadow = 0x0800;
  static constexpr DWORD kShowTopmost = 0x1000;
  static constexpr DWORD kDisableDropShadow = 0x2000;
  static constexpr DWORD kDisableFadeIn = 0x4000;
  static constexpr DWORD kDisableFadeOut = 0x8000;

  static constexpr UINT_PTR kTimeoutTimer = 1;
  static constexpr int kTail = 20;    // height of the tail
  static constexpr int kMargin = 8;   // margin on every side
  static constexpr UINT kCheckLabel = 2223;

  CBalloonWnd();
  ~CBalloonWnd() override;

  BOOL Create(const std::string& title, const std::string& content, POINT anchor, DWORD options,
              CWnd* anchorWindow = nullptr, const std::string& url = "", UINT timeoutMs = 0, HICON icon = nullptr);
  void SetTimeout(UINT timeoutMs);
  void SetTitleColor(COLORREF colour);
  void SetBackgroundColor(COLORREF colour);
  void SetIcon(HICON icon);
  void Hide();
  void Reposition();

  // Where a balloon of W x H stands for an anchor (screen coordinates) in
  // a work area: the window origin, the body and the three tail points
  // (base, base, tip) in window coordinates, and whether the tail is at
  // the top.
  struct Placement {
    POINT origin;
    RECT body;
    POINT tail[3];
    bool tailAtTop;
  };
  static Placement Place(SIZE window, POINT anchor, const RECT& work);

  DWORD GetOptions() const { return m_dwOptions; }
  bool IsChecked() const { return m_bChecked; }
  UINT GetCloseButtonState() const { return m_uCloseState; }
  // The check box and the close button in client coordinates, and where
  // the client area starts in the window.
  RECT GetCheckBoxRect() const { return m_rcCheckBox; }
  RECT GetCloseButtonRect() const;
  POINT GetClientOrigin() const;

 protected:
  virtual void DrawNonClientArea(CDC* dc);
  virtual void DrawClientArea(CDC* dc);
  virtual SIZE DrawHeader(CDC* dc, bool draw);
  virtual SIZE DrawContent(CDC* dc, int top, bool draw);

  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnTimer(UINT_PTR id);
  LRESULT OnCloseMessage(WPARAM, LPARAM);
  void OnDestroy();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

 private:
  SIZE WindowSize();
  RECT WorkArea();
  RECT ClientRect() const;  // in window coordinates
  void Show();
  void StartTimeout();
  void RemoveHooks();
  void UpdateCloseButton(POINT client);
  static LRESULT KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CallWndRetHook(int code, WPARAM wParam, LPARAM lParam);
  static CBalloonWnd* BalloonOf(HHOOK hook);

  HHOOK m_hKeyboardHook = nullptr;
  HHOOK m_hMouseHook = nullptr;
  HHOOK m_hCallWndRetHook = nullptr;
  void* m_pAnimateWindow = nullptr;
  DWORD m_dwOptions = 0;
  UINT m_unTimeout = 0;
  UINT_PTR m_unTimerClose = 0;
  std::string m_strContent;
  std::string m_strUrl;
  CWnd* m_pAnchorWnd = nullptr;
  CWnd* m_pOwner = nullptr;
  POINT m_ptAnchor{0, 0};
  CImageList m_ilIcon;
  bool m_bHasIcon = false;
  CFont m_fontText;
  CFont m_fontBase;
  COLORREF m_crBackground;
  COLORREF m_crForeground;
  COLORREF m_crTitle;
  bool m_bChecked = false;
  RECT m_rcCheckBox{0, 0, 0, 0};
  RECT m_screenRect{0, 0, 0, 0};
  CRgn m_rgnComplete;
  POINT m_ptMouseOrig{0, 0};
  UINT m_uCloseState = 0x4000;
  int m_nMouseMoveTolerance = 3;
  bool m_bTailAtTop = false;
  bool m_bClosing = false;
};
