// CBalloonWnd; see balloon_wnd.h.
#include "utility/shell/controls/balloon_wnd.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/input/cursors.h"
#include "platform/afx/desktop/monitors.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/desktop/system_parameters.h"
#include "platform/afx/application/win_app.h"
#include "platform/win32/processes/library_loader.h"

// Shows a balloon whose tail points at an anchor, and closes it on a time-out, a click, a key or a
// mouse movement. Create stores the content, makes the window, lets Reposition size, place and
// shape it, and then installs the hooks that the options call for. DrawHeader and DrawContent
// serve both measuring and painting. Every way of closing ends in Hide, either directly or through
// a posted WM_CLOSE. Hide destroys the window, which removes the hooks and, with
// kDeleteThisOnClose, deletes the object.
BEGIN_MESSAGE_MAP(CBalloonWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_MESSAGE(WM_CLOSE, OnCloseMessage)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Each hook of a balloon, to find the balloon from the hook being run.
std::unordered_map<HHOOK, CBalloonWnd*>& hookOwners() {
  static auto* m = new std::unordered_map<HHOOK, CBalloonWnd*>;
  return *m;
}

// Create installs the mouse hook when one of these bits is set, and a delayed Hide clears them all
// together.
constexpr DWORD kCloseOnMouse = 0x7F & ~0x80u;  // 0x01 to 0x40

}  // namespace

CBalloonWnd::CBalloonWnd()
    : m_crBackground(GetSysColor(COLOR_INFOBK)),
      m_crForeground(GetSysColor(COLOR_INFOTEXT)),
      m_crTitle(GetSysColor(COLOR_INFOTEXT)) {
  // AnimateWindow where the system has it (by name, in USER32.DLL).
  if (HMODULE user32 = LoadLibraryA("USER32.DLL")) {
    // USER32.DLL stays loaded while the pointer is held, and is released only when it lacks the
    // function.
    m_pAnimateWindow = reinterpret_cast<void*>(GetProcAddress(user32, "AnimateWindow"));
    if (m_pAnimateWindow == nullptr) FreeLibrary(user32);
  }
  UINT hover = 0;
  // A failed query or a width of 0 keeps the default tolerance.
  if (SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, &hover, 0) && hover > 0)
    m_nMouseMoveTolerance = static_cast<int>(hover);
}

// The hooks go first, so that none of them can find an object that is being destroyed.
CBalloonWnd::~CBalloonWnd() {
  RemoveHooks();
  if (m_hWnd != nullptr) DestroyWindow();
}

// Hook procedures are static and receive no object, so they look theirs up by the hook that is
// running. The result is null once the hook has been removed.
CBalloonWnd* CBalloonWnd::BalloonOf(HHOOK hook) {
  auto it = hookOwners().find(hook);
  return it == hookOwners().end() ? nullptr : it->second;
}

// May be called repeatedly, as it is from OnDestroy and the destructor: handles already cleared
// are skipped. The map entry is erased while the handle is still known.
void CBalloonWnd::RemoveHooks() {
  for (HHOOK* hook : {&m_hKeyboardHook, &m_hMouseHook, &m_hCallWndRetHook}) {
    if (*hook == nullptr) continue;
    UnhookWindowsHookEx(*hook);
    hookOwners().erase(*hook);
    *hook = nullptr;
  }
}

// Without an anchor window the anchor is a point on the screen; with one it is an offset from that
// window's top left corner. The window-message hook serves only to follow the anchor window, so a
// balloon reused without one gives it up.
BOOL CBalloonWnd::Create(const std::string& title, const std::string& content, POINT anchor, DWORD options,
                         CWnd* anchorWindow, const std::string& url, UINT timeoutMs, HICON icon) {
  m_strContent = content;
  m_ptAnchor = anchor;
  m_pAnchorWnd = anchorWindow;
  if (anchorWindow != nullptr) {
    if (m_hCallWndRetHook == nullptr) {
      m_hCallWndRetHook = SetWindowsHookExA(WH_CALLWNDPROCRET, CallWndRetHook, nullptr, 0);
      hookOwners()[m_hCallWndRetHook] = this;
    }
  } else if (m_hCallWndRetHook != nullptr) {
    UnhookWindowsHookEx(m_hCallWndRetHook);
    hookOwners().erase(m_hCallWndRetHook);
    m_hCallWndRetHook = nullptr;
  }
  m_dwOptions = options;
  m_strUrl = url;
  m_unTimeout = timeoutMs;
  if (icon != nullptr) SetIcon(icon);
  // The owner: the anchor window's top-level window, else the program's
  // main window.
  m_pOwner = anchorWindow;
  while (m_pOwner != nullptr && m_pOwner->GetParent() != nullptr) m_pOwner = m_pOwner->GetParent();
  // Hide reports a ticked check box to this owner.
  if (m_pOwner == nullptr && AfxGetApp() != nullptr) m_pOwner = AfxGetApp()->m_pMainWnd;

  if (m_fontBase.m_hObject == nullptr) {
    LOGFONTA lf{};
    CFont* stock = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    if (stock == nullptr || stock->GetLogFont(&lf) == 0 || !m_fontBase.CreateFontIndirect(&lf)) return FALSE;
  }
  if (m_fontText.m_hObject == nullptr) {
    // The text font is the base font at weight 600; the title and the content are both drawn with
    // it.
    LOGFONTA lf{};
    m_fontBase.GetLogFont(&lf);
    lf.lfWeight = 600;
    if (!m_fontText.CreateFontIndirect(&lf)) return FALSE;
  }
  // This platform has no drop-shadow window class and no AnimateWindow:
  // without the animation the balloon shows and hides without fading.
  BOOL animation = FALSE, fade = FALSE;
  SystemParametersInfoA(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
  SystemParametersInfoA(SPI_GETTOOLTIPFADE, 0, &fade, 0);
  if (!animation || !fade || m_pAnimateWindow == nullptr) m_dwOptions |= kDisableFadeIn | kDisableFadeOut;

  const DWORD exStyle = WS_EX_TOOLWINDOW | ((m_dwOptions & kShowTopmost) ? WS_EX_TOPMOST : 0);
  // The rectangle is provisional. The window has to exist before the balloon can be measured,
  // because DrawHeader reads the title back from the window text.
  if (!CreateEx(exStyle, title.c_str(), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0)) return FALSE;
  Reposition();

  if (m_dwOptions & kCloseOnMouse) {
    // Taken before the hook is installed, because MouseHook measures movement from this point.
    GetCursorPos(&m_ptMouseOrig);
    m_hMouseHook = SetWindowsHookExA(WH_MOUSE, MouseHook, nullptr, 0);
    hookOwners()[m_hMouseHook] = this;
  }
  // Capture brings in button releases that happen outside the balloon. It is not taken from a
  // window that already holds it, so a drag in progress goes on.
  if ((m_dwOptions & (kCloseOnLButtonUp | kCloseOnMButtonUp | kCloseOnRButtonUp)) && ::GetCapture() == nullptr)
    SetCapture();
  if (m_dwOptions & kCloseOnKeyPress) {
    m_hKeyboardHook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHook, nullptr, 0);
    hookOwners()[m_hKeyboardHook] = this;
  }
  Show();
  return TRUE;
}

void CBalloonWnd::StartTimeout() {
  // A time-out of 0 is none: no timer that would close the balloon at once.
  if (m_unTimeout == 0 || m_hWnd == nullptr) return;
  m_unTimerClose = SetTimer(kTimeoutTimer, m_unTimeout);
}

void CBalloonWnd::Show() {
  // Once the check box is ticked this object no longer shows its balloon; Create still returns
  // TRUE then.
  if (m_bChecked) return;
  // Shown without activation, so the keyboard focus stays where the user is working.
  ShowWindow(SW_SHOWNOACTIVATE);
  // With kDelayClose the time-out starts only at the first Hide.
  if (!(m_dwOptions & kDelayClose)) StartTimeout();
}

// Setting the timer again under the same id replaces the running one, so the time counts anew from
// this call. Before the window exists the value is only stored, for Show to use.
void CBalloonWnd::SetTimeout(UINT timeoutMs) {
  m_unTimeout = timeoutMs;
  if (m_hWnd == nullptr) return;
  if (timeoutMs == 0) {
    KillTimer(kTimeoutTimer);
    m_unTimerClose = 0;
  } else {
    m_unTimerClose = SetTimer(kTimeoutTimer, timeoutMs);
  }
}

void CBalloonWnd::SetTitleColor(COLORREF colour) {
  m_crTitle = colour;
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

void CBalloonWnd::SetBackgroundColor(COLORREF colour) {
  m_crBackground = colour;
  if (m_hWnd != nullptr) Invalidate(TRUE);
}

// The list is rebuilt at the icon's own size, and m_bHasIcon is set only if every step worked, so
// a failed icon is left out of measuring and drawing. An open balloon is laid out again, because
// the icon adds to its size.
void CBalloonWnd::SetIcon(HICON icon) {
  m_ilIcon.DeleteImageList();
  m_bHasIcon = false;
  if (icon != nullptr) {
    const QImage image = afx::IconImage(icon);
    if (!image.isNull() && m_ilIcon.Create(image.width(), image.height(), ILC_COLOR24 | ILC_MASK, 1, 0) &&
        m_ilIcon.Add(icon) >= 0)
      m_bHasIcon = true;
  }
  if (m_hWnd != nullptr) Reposition();
}

// With kDelayClose the first call closes nothing: it drops that option and the mouse options, and
// starts the time-out. The next call, from the timer or elsewhere, closes the balloon. With a
// time-out of 0 no timer starts, and the balloon waits for that next call. m_bClosing stops a
// second entry while the window is being hidden and destroyed.
void CBalloonWnd::Hide() {
  if (m_hWnd == nullptr || m_bClosing) return;
  if (m_dwOptions & kDelayClose) {
    m_dwOptions &= ~(kCloseOnMouse | kDelayClose);
    StartTimeout();
    return;
  }
  m_bClosing = true;
  ShowWindow(SW_HIDE);
  if (::GetCapture() == m_hWnd) ReleaseCapture();
  // Sent, not posted, so the owner has handled the tick before the window and perhaps this object
  // are gone.
  if (m_bChecked && m_pOwner != nullptr && m_pOwner->m_hWnd != nullptr)
    m_pOwner->SendMessage(WM_PROFILE_PAGE_CHANGED, 1, 0);
  // Has to stay the last step, since PostNcDestroy may delete this object. For the same reason
  // callers touch no member after Hide.
  DestroyWindow();
}

LRESULT CBalloonWnd::OnCloseMessage(WPARAM, LPARAM) {
  Hide();
  return 0;
}

void CBalloonWnd::OnDestroy() { RemoveHooks(); }

// The option suits only a balloon made with new, and its creator must not use the pointer once the
// balloon has closed.
void CBalloonWnd::PostNcDestroy() {
  if (m_dwOptions & kDeleteThisOnClose) delete this;
}

void CBalloonWnd::OnTimer(UINT_PTR id) {
  if (id != kTimeoutTimer) return;
  // Window timers repeat, so the time-out is killed at its first tick.
  KillTimer(kTimeoutTimer);
  m_unTimerClose = 0;
  Hide();
}

// Uses the monitor nearest to the anchor, so a balloon on a second screen is kept within that
// screen.
RECT CBalloonWnd::WorkArea() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  POINT anchor = m_ptAnchor;
  if (m_pAnchorWnd != nullptr) {
    RECT r;
    m_pAnchorWnd->GetWindowRect(&r);
    anchor = POINT{anchor.x + r.left, anchor.y + r.top};
  }
  GetMonitorInfoA(MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

// Measures the header, or draws it, in coordinates that start at the content area's corner.
// Measuring adds up the close button, a gap of 8, the title and 50 spare: with an 18 wide button
// and a 100 wide title that is 18 + 100 + 8 + 50 = 176. Drawing returns the title's size alone,
// and DrawClientArea places the content below it.
SIZE CBalloonWnd::DrawHeader(CDC* dc, bool draw) {
  SIZE size{0, 0};
  RECT client = ClientRect();
  OffsetRect(&client, -client.left, -client.top);
  const std::string title = GetWindowTextString();
  CFont* old = dc->SelectObject(&m_fontText);
  if (!draw) {
    if (m_dwOptions & kShowCloseButton) {
      size.cx += GetSystemMetrics(SM_CXSMSIZE);
      size.cy = std::max<LONG>(size.cy, GetSystemMetrics(SM_CXSMSIZE));
    }
    if (!title.empty()) {
      RECT r{0, 0, 0, 0};
      dc->DrawText(title, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_EXPANDTABS);
      size.cx += (r.right - r.left) + (size.cx > 0 ? 8 : 0);
      size.cy = std::max<LONG>(size.cy, r.bottom - r.top);
    }
    size.cx += 50;
  } else {
    RECT text = client;
    if (m_dwOptions & kShowCloseButton) {
      RECT button = GetCloseButtonRect();
      dc->DrawFrameControl(&button, DFC_CAPTION, DFCS_CAPTIONCLOSE | m_uCloseState);
      text.right -= GetSystemMetrics(SM_CXSMSIZE);
    }
    if (!title.empty()) {
      text.top += 4;
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(m_crTitle);
      RECT measured = text;
      dc->DrawText(title, &measured, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_EXPANDTABS);
      size = SIZE{measured.right - measured.left, measured.bottom - measured.top};
      dc->DrawText(title, &text, DT_NOPREFIX | DT_SINGLELINE | DT_EXPANDTABS);
    }
    // The separator runs from the window's left edge to its right edge.
    CPen pen(PS_SOLID, 1, 0xAFAFAF);
    CPen* oldPen = dc->SelectObject(&pen);
    const POINT origin = GetClientOrigin();
    RECT window;
    GetWindowRect(&window);
    dc->MoveTo(-origin.x, 20);
    dc->LineTo(window.right - window.left - origin.x, 20);
    dc->SelectObject(oldPen);
  }
  // The font is put back, so the device context does not keep a font that it does not own.
  if (old != nullptr) dc->SelectObject(old);
  return size;
}

SIZE CBalloonWnd::DrawContent(CDC* dc, int top, bool draw) {
  const RECT work = WorkArea();
  // Text wraps at half the width of the work area, for example at 960 on a screen 1920 wide.
  // DT_CALCRECT then changes the rectangle to the space the text really takes.
  RECT text{0, top, (work.right - work.left) / 2, top};
  CFont* old = dc->SelectObject(&m_fontText);
  if (!m_strContent.empty())
    dc->DrawText(m_strContent, &text, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
  else
    text.right = text.left;
  SIZE size{text.right - text.left, text.bottom - text.top};
  int iconWidth = 0, iconHeight = 0;
  if (m_bHasIcon) ImageList_GetIconSize(m_ilIcon, &iconWidth, &iconHeight);
  size.cx += iconWidth;
  size.cy += iconHeight;
  const int box = GetSystemMetrics(SM_CXSMSIZE) - 3;
  // Room for the check box is always added, whether or not there is text or an icon.
  size.cy += box;
  if (draw) {
    RECT client = ClientRect();
    OffsetRect(&client, -client.left, -client.top);
    OffsetRect(&text, 0, 4);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_crForeground);
    dc->DrawText(m_strContent, &text, DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
    if (m_bHasIcon) {
      m_ilIcon.SetBkColor(m_crBackground);
      m_ilIcon.Draw(dc, 0, POINT{client.right - iconWidth, text.top - 3}, ILD_NORMAL);
    }
    // Kept for OnLButtonUp, which tests clicks against the box as it was last drawn.
    m_rcCheckBox = RECT{0, client.bottom - box, box, client.bottom};
    RECT square = m_rcCheckBox;
    dc->DrawFrameControl(&square, DFC_BUTTON, DFCS_BUTTONCHECK | (m_bChecked ? DFCS_CHECKED : 0));
    CString label;
    label.LoadString(kCheckLabel);
    // The label's rectangle spans the full height; DT_BOTTOM sets the label level with the box at
    // the lower edge.
    RECT labelRect{text.left + box + 5, client.top, client.right, client.bottom};
    dc->SetTextColor(m_crTitle);
    dc->DrawText(static_cast<const char*>(label), -1, &labelRect, DT_SINGLELINE | DT_BOTTOM);
  }
  if (old != nullptr) dc->SelectObject(old);
  return size;
}

// The 8 in the height is the gap that DrawClientArea leaves under the header. A header of 150 by
// 18 and content of 200 by 60 give an inner size of 224 by 86, to which the margins and the tail
// are added.
SIZE CBalloonWnd::WindowSize() {
  CDC dc;
  const SIZE header = DrawHeader(&dc, false);
  const SIZE content = DrawContent(&dc, 0, false);
  const LONG innerWidth = std::max<LONG>(header.cx, content.cx + 24);
  const LONG innerHeight = header.cy + content.cy + 8;
  return SIZE{innerWidth + 2 * kMargin, innerHeight + 2 * kMargin + kTail};
}

// Puts the body on the roomier side of the anchor: below it in the upper half of the work area,
// above it in the lower half. The tail's first two points are its base and the third is its tip.
// With a width of 220, q is 50, so an anchor at the upper left gives the tail (70,21), (50,21),
// (50,1). For an anchor at (300,100) the window then starts at (250,99).
CBalloonWnd::Placement CBalloonWnd::Place(SIZE window, POINT anchor, const RECT& work) {
  const int W = window.cx, H = window.cy;
  Placement p{};
  const bool upper = anchor.y < work.top + (work.bottom - work.top) / 2;
  const bool left = anchor.x < work.left + (work.right - work.left) / 2;
  const int q = (W - 20) / 4;
  p.tailAtTop = upper;
  if (upper) {
    p.body = RECT{0, kTail, W, H};
    if (left) {
      p.tail[0] = {q + 20, 21}, p.tail[1] = {q, 21}, p.tail[2] = {q, 1};
    } else {
      p.tail[0] = {3 * q, 21}, p.tail[1] = {3 * q + 20, 21}, p.tail[2] = {3 * q + 20, 1};
    }
  } else {
    p.body = RECT{0, 0, W, H - kTail};
    if (left) {
      p.tail[0] = {q + 20, H - 22}, p.tail[1] = {q, H - 22}, p.tail[2] = {q, H - 2};
    } else {
      p.tail[0] = {3 * q, H - 22}, p.tail[1] = {3 * q + 20, H - 22}, p.tail[2] = {3 * q + 20, H - 2};
    }
  }
  // Keeps the tail off the outer edges of a narrow balloon. The bounds are in order only if W is
  // at least 16.
  for (POINT& t : p.tail) t.x = std::clamp<LONG>(t.x, 8, W - 8);
  p.origin = POINT{anchor.x - p.tail[2].x, anchor.y - p.tail[2].y};
  // Within the work area; the tip keeps pointing at the anchor.
  int shift = 0;
  // The window moves by shift and the tip moves back by as much inside it, while the base stays,
  // so the tail slants. With the work area starting at 0, an origin of -30 gives a shift of 30: a
  // tip at 50 moves to 20 and is still at 20 on the screen.
  if (p.origin.x < work.left) {
    shift = work.left - p.origin.x;
  } else if (p.origin.x + W >= work.right) {
    shift = work.right - (p.origin.x + W);
  }
  p.origin.x += shift;
  p.tail[2].x -= shift;
  // The vertical correction moves only the window, not the tip. It allows a strip of kTail to lie
  // beyond the work area at the top or bottom.
  if (p.origin.y + kTail < work.top) {
    p.origin.y += work.top - (p.origin.y + kTail);
  } else if (p.origin.y + H - kTail >= work.bottom) {
    p.origin.y -= p.origin.y + H - kTail - work.bottom;
  }
  return p;
}

// The window draws its own border, so the content area is worked out here: the window less the
// margin on each side and less the tail's strip. It depends on m_bTailAtTop and is therefore right
// only once Reposition has set that. A window too small for the margins gives an empty area, never
// a negative one.
RECT CBalloonWnd::ClientRect() const {
  RECT window;
  const_cast<CBalloonWnd*>(this)->GetClientRect(&window);  // the whole window
  RECT client{window.left + kMargin, window.top + kMargin, window.right - kMargin, window.bottom - kMargin};
  if (m_bTailAtTop) client.top += kTail;
  else client.bottom -= kTail;
  if (client.right < client.left) client.right = client.left;
  if (client.bottom < client.top) client.bottom = client.top;
  return client;
}

POINT CBalloonWnd::GetClientOrigin() const {
  const RECT c = ClientRect();
  return POINT{c.left, c.top};
}

// Relative to the content area's corner, like the points that the mouse handlers pass after
// subtracting GetClientOrigin.
RECT CBalloonWnd::GetCloseButtonRect() const {
  const RECT c = ClientRect();
  const int width = c.right - c.left;
  return RECT{width - GetSystemMetrics(SM_CXSMSIZE), 0, width, GetSystemMetrics(SM_CYSMSIZE)};
}

// Also runs whenever the anchor window moves or the icon changes. m_bTailAtTop has to be set
// before the window is moved, because a repaint reads it through ClientRect.
void CBalloonWnd::Reposition() {
  const SIZE size = WindowSize();
  const RECT work = WorkArea();
  POINT anchor = m_ptAnchor;
  if (m_pAnchorWnd != nullptr) {
    RECT r;
    m_pAnchorWnd->GetWindowRect(&r);
    anchor = POINT{anchor.x + r.left, anchor.y + r.top};
  }
  const Placement p = Place(size, anchor, work);
  m_bTailAtTop = p.tailAtTop;
  MoveWindow(p.origin.x, p.origin.y, size.cx, size.cy, TRUE);
  CRgn shape, tail;
  shape.CreateRoundRectRgn(p.body.left, p.body.top, p.body.right, p.body.bottom, 24, 24);
  tail.CreatePolygonRgn(p.tail, 3, ALTERNATE);
  shape.CombineRgn(&shape, &tail, RGN_OR);
  // An unchanged shape is not set again, which spares a full redraw when the balloon merely
  // follows its anchor.
  if (m_rgnComplete.m_hObject == nullptr || !m_rgnComplete.EqualRgn(&shape)) {
    m_rgnComplete.DeleteObject();
    m_rgnComplete.CreateRectRgn(0, 0, 0, 0);
    m_rgnComplete.CopyRgn(&shape);
    // The system owns a region once it is given to SetWindowRgn. Hence the handle is detached
    // here, and m_rgnComplete keeps a copy for comparing and for drawing the edge.
    SetWindowRgn(static_cast<HRGN>(shape.Detach()), TRUE);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  }
}

void CBalloonWnd::DrawNonClientArea(CDC* dc) {
  RECT window;
  GetClientRect(&window);
  const RECT client = ClientRect();
  CRgn outside, inner;
  outside.CreateRectRgn(window.left, window.top, window.right, window.bottom);
  inner.CreateRectRgn(client.left, client.top, client.right, client.bottom);
  // What remains is the window without its content area, that is the margins and the strip of the
  // tail.
  outside.CombineRgn(&outside, &inner, RGN_DIFF);
  CBrush background(m_crBackground);
  dc->FillRgn(&outside, &background);
  if (m_rgnComplete.m_hObject == nullptr) return;
  if (m_dwOptions & kShowInnerShadow) {
    // Works on one colour channel at a time. The light shade is a third of the background plus
    // 170, so 225 gives 245, and 255 gives 255, the most a channel can reach. The dark shade takes
    // one third from the foreground and two from the background: 0 and 225 give 150.
    auto third = [](COLORREF c, int shift) { return (c >> shift & 0xFF) / 3; };
    COLORREF light = 0, dark = 0;
    for (int shift : {0, 8, 16}) {
      light |= static_cast<COLORREF>(third(m_crBackground, shift) + 170) << shift;
      dark |= static_cast<COLORREF>(third(m_crForeground, shift) + 2 * third(m_crBackground, shift)) << shift;
    }
    CBrush lightBrush(light), darkBrush(dark);
    // The light frame is drawn one pixel down and right, the dark one a pixel up and left. The
    // three offsets add up to zero, which matters because Reposition compares this region with the
    // next shape.
    m_rgnComplete.OffsetRgn(1, 1);
    dc->FrameRgn(&m_rgnComplete, &lightBrush, 2, 2);
    m_rgnComplete.OffsetRgn(-2, -2);
    dc->FrameRgn(&m_rgnComplete, &darkBrush, 2, 2);
    m_rgnComplete.OffsetRgn(1, 1);
  }
  CBrush edge(0xAFAFAF);
  dc->FrameRgn(&m_rgnComplete, &edge, 1, 1);
}

void CBalloonWnd::DrawClientArea(CDC* dc) {
  const SIZE header = DrawHeader(dc, true);
  DrawContent(dc, header.cy + 8, true);
}

// The border is painted first, in window coordinates. The origin then moves to the content area,
// so that the drawing methods can start at 0,0, and the clip keeps them off the border.
void CBalloonWnd::OnPaint() {
  CPaintDC dc(this);
  DrawNonClientArea(&dc);
  const RECT client = ClientRect();
  dc.FillSolidRect(&client, m_crBackground);
  dc.SetViewportOrg(client.left, client.top);
  dc.IntersectClipRect(0, 0, client.right - client.left, client.bottom - client.top);
  DrawClientArea(&dc);
}

// Repaints only when the state changes, so mouse movement alone causes no flicker.
void CBalloonWnd::UpdateCloseButton(POINT client) {
  if (!(m_dwOptions & kShowCloseButton)) return;
  const RECT button = GetCloseButtonRect();
  UINT state = PtInRect(&button, client) ? DFCS_HOT : DFCS_FLAT;
  if (state == DFCS_HOT && (m_uCloseState & DFCS_PUSHED)) state |= DFCS_PUSHED;
  // The pushed mark stays until the button is released.
  const UINT next = state | (m_uCloseState & DFCS_PUSHED);
  if (next == m_uCloseState) return;
  m_uCloseState = next;
  Invalidate(FALSE);
}

void CBalloonWnd::OnLButtonDown(UINT, POINT point) {
  const POINT origin = GetClientOrigin();
  const POINT client{point.x - origin.x, point.y - origin.y};
  // One rectangle for pressing, hot-tracking, drawing and releasing: the
  // button as it is drawn.
  const RECT button = GetCloseButtonRect();
  if ((m_dwOptions & kShowCloseButton) && PtInRect(&button, client)) {
    m_uCloseState |= DFCS_PUSHED;
    // With the capture the release arrives even if the mouse has left the balloon by then.
    SetCapture();
    m_uCloseState &= ~DFCS_HOT;
    UpdateCloseButton(client);
  }
}

void CBalloonWnd::OnMouseMove(UINT, POINT point) {
  const POINT origin = GetClientOrigin();
  UpdateCloseButton(POINT{point.x - origin.x, point.y - origin.y});
}

// Tests the pressed close button first, then the link, then the check box. In a balloon with a
// link, a click anywhere in the content area counts as a click on the link.
void CBalloonWnd::OnLButtonUp(UINT, POINT point) {
  const POINT origin = GetClientOrigin();
  const POINT client{point.x - origin.x, point.y - origin.y};
  if ((m_dwOptions & kShowCloseButton) && (m_uCloseState & DFCS_PUSHED)) {
    ReleaseCapture();
    m_uCloseState &= ~DFCS_PUSHED;
    const RECT button = GetCloseButtonRect();
    // The balloon closes only if the button is released where it was pressed; letting go elsewhere
    // cancels the press and draws the button flat.
    if (PtInRect(&button, client)) {
      Hide();
      return;
    }
    m_uCloseState = DFCS_FLAT;
    Invalidate(FALSE);
    return;
  }
  RECT inside = ClientRect();
  OffsetRect(&inside, -origin.x, -origin.y);
  if (!m_strUrl.empty() && PtInRect(&inside, client)) {
    // Only web addresses are opened: a balloon starts no program or file.
    const QUrl url(QString::fromStdString(m_strUrl));
    if (url.isValid() && (url.scheme() == "http" || url.scheme() == "https")) QDesktopServices::openUrl(url);
    Hide();
    return;
  }
  if (PtInRect(&m_rcCheckBox, client)) {
    m_bChecked = !m_bChecked;
    Invalidate(FALSE);
  }
}

LRESULT CBalloonWnd::KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  CBalloonWnd* self = BalloonOf(afx::CurrentHook());
  // Bit 31 of lParam is set when a key is released, so only a press closes the balloon. WM_CLOSE
  // is posted so that this procedure has returned before the balloon removes its hooks.
  if (code >= 0 && self != nullptr && self->m_hWnd != nullptr && !(static_cast<uintptr_t>(lParam) & 0x80000000u))
    self->PostMessage(WM_CLOSE);
  // The event is always passed on, so the key also reaches the window it was meant for.
  return CallNextHookEx(self != nullptr ? self->m_hKeyboardHook : nullptr, code, wParam, lParam);
}

LRESULT CBalloonWnd::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  CBalloonWnd* self = BalloonOf(afx::CurrentHook());
  if (code >= 0 && self != nullptr && self->m_hWnd != nullptr) {
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    const DWORD o = self->m_dwOptions;
    bool close = false;
    switch (static_cast<UINT>(wParam)) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
        // Movement counts from the position stored in Create, on each axis by itself. With a start
        // at x 100 and a tolerance of 4, 104 keeps the balloon and 105 closes it.
        close = (o & kCloseOnMouseMove) && (std::abs(info->pt.x - self->m_ptMouseOrig.x) > self->m_nMouseMoveTolerance ||
                                            std::abs(info->pt.y - self->m_ptMouseOrig.y) > self->m_nMouseMoveTolerance);
        break;
      case WM_LBUTTONDOWN: close = (o & kCloseOnLButtonDown) != 0; break;
      case WM_LBUTTONUP: close = (o & kCloseOnLButtonUp) != 0; break;
      case WM_RBUTTONDOWN: close = (o & kCloseOnRButtonDown) != 0; break;
      case WM_RBUTTONUP: close = (o & kCloseOnRButtonUp) != 0; break;
      case WM_MBUTTONDOWN: close = (o & kCloseOnMButtonDown) != 0; break;
      case WM_MBUTTONUP: close = (o & kCloseOnMButtonUp) != 0; break;
      default: break;
    }
    if (close) self->PostMessage(WM_CLOSE);
  }
  return CallNextHookEx(self != nullptr ? self->m_hMouseHook : nullptr, code, wParam, lParam);
}

LRESULT CBalloonWnd::CallWndRetHook(int code, WPARAM wParam, LPARAM lParam) {
  CBalloonWnd* self = BalloonOf(afx::CurrentHook());
  if (code >= 0 && self != nullptr && self->m_hWnd != nullptr && self->m_pAnchorWnd != nullptr) {
    const auto* info = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // This kind of hook runs after the window has handled the message, so Reposition already reads
    // the anchor window's new place.
    if (info->message == WM_MOVE && info->hwnd == self->m_pAnchorWnd->m_hWnd) self->Reposition();
  }
  return CallNextHookEx(self != nullptr ? self->m_hCallWndRetHook : nullptr, code, wParam, lParam);
}
