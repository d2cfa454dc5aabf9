// The tooltip control; see tooltip_control.h.
#include "platform/afx/controls/tooltip_control.h"

#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/afx/input/cursors.h"
#include "platform/afx/drawing/gdi.h"

namespace {

// A tip's life runs between two timers. A relayed mouse move over a tool records that tool in
// hotWindow_ and hotId_ and starts this one; when it fires, Show looks the pair up, puts the
// tool's text in the window, lets the owner place it and starts kAutoPopTimer. Hide is the way
// back: it stops both timers, tells the owner if the tip was showing and clears the pair. The tool
// helpers only pack their arguments into TTM_ messages, so the tool list itself changes in
// DefWindowProc.
constexpr UINT_PTR kInitialTimer = 1;
constexpr UINT_PTR kAutoPopTimer = 2;
// Space between the frame and the text, and the tip's distance below the
// pointer.
constexpr int kMargin = 3;
constexpr int kBelowPointer = 20;

}  // namespace

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BEGIN_MESSAGE_MAP(CToolTipCtrl, CWnd)
  ON_WM_PAINT()
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CToolTipCtrl::Create(CWnd* owner, DWORD style) {
  // The empty rectangle is only a start; the size comes from Show or from the owner's TTN_SHOW
  // handler.
  return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, WS_POPUP | style, RECT{0, 0, 0, 0}, owner, 0);
}

QWidget* CToolTipCtrl::CreateWidget(QWidget*, DWORD, DWORD) {
  // Always a window of its own above the others, never a child of the
  // owner's widget; it takes no focus.
  auto* widget = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  widget->setAttribute(Qt::WA_ShowWithoutActivating);
  widget->setFocusPolicy(Qt::NoFocus);
  return widget;
}

BOOL CToolTipCtrl::AddTool(CWnd* window, const char* text, const RECT* rect, UINT_PTR toolId) {
  if (window == nullptr) return FALSE;
  TOOLINFOA info{sizeof(TOOLINFOA), 0, window->m_hWnd, toolId, {0, 0, 0, 0}, nullptr, const_cast<char*>(text), 0};
  if (rect != nullptr) {
    info.rect = *rect;
  } else if (toolId == 0) {
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
  }
  // A tool given as a window is also its own parent's: MFC names the
  // window as the tool's id.
  if (info.uFlags & TTF_IDISHWND) info.hwnd = window->GetParent() != nullptr ? window->GetParent()->m_hWnd : window->m_hWnd;
  // The answer is FALSE when the list already holds a tool with the same window and id.
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

// An id of 0 means the window itself is the tool, so the key has to be rebuilt the way AddTool
// built it: the parent's handle, with the tool's own handle as id. A child of the owner is stored
// as (owner, child), and a search for (child, 0) would not find it.
void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR toolId) {
  if (window == nullptr) return;
  TOOLINFOA info{sizeof(TOOLINFOA), 0, window->m_hWnd, toolId, {}, nullptr, nullptr, 0};
  if (toolId == 0) {
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
    info.hwnd = window->GetParent() != nullptr ? window->GetParent()->m_hWnd : window->m_hWnd;
  }
  SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* window, UINT_PTR toolId) {
  if (window == nullptr) return;
  TOOLINFOA info{sizeof(TOOLINFOA), 0, window->m_hWnd, toolId, {}, nullptr, const_cast<char*>(text), 0};
  if (toolId == 0) {
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
    info.hwnd = window->GetParent() != nullptr ? window->GetParent()->m_hWnd : window->m_hWnd;
  }
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

CToolTipCtrl::Tool* CToolTipCtrl::FindTool(HWND window, UINT_PTR id) {
  for (Tool& t : tools_)
    if (t.window == window && t.id == id) return &t;
  return nullptr;
}

CToolTipCtrl::Tool* CToolTipCtrl::ToolAt(const MSG& msg) {
  // The coordinates are signed 16-bit halves of lParam. A low word of 0xFFFB has to become -5;
  // without the cast it would be 65531 and could not match a rectangle that reaches left of the
  // origin.
  const POINT p{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(msg.lParam))),
                static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(msg.lParam)))};
  // The first match in the order of adding wins where rectangles overlap. A tool that is a window
  // matches on the handle alone, whatever the position.
  for (Tool& t : tools_) {
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == msg.hwnd) return &t;
    } else if (t.window == msg.hwnd && PtInRect(&t.rect, p)) {
      return &t;
    }
  }
  return nullptr;
}

LRESULT CToolTipCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
  switch (message) {
    case TTM_ACTIVATE:
      active_ = wParam != 0;
      if (!active_) Hide();
      return 0;
    case TTM_ADDTOOLA: {
      if (info == nullptr || FindTool(info->hwnd, info->uId) != nullptr) return FALSE;
      tools_.push_back(Tool{info->hwnd, info->uId, info->uFlags, info->rect,
                            info->lpszText != nullptr ? info->lpszText : ""});
      return TRUE;
    }
    case TTM_DELTOOLA:
      if (info == nullptr) return 0;
      // This runs before the erase, so TTN_POP still carries the tool's id. It also stops the
      // initial timer when the tool is hot but its tip has not shown yet.
      if (hotWindow_ == info->hwnd && hotId_ == info->uId) Hide();
      tools_.erase(std::remove_if(tools_.begin(), tools_.end(),
                                  [&](const Tool& t) { return t.window == info->hwnd && t.id == info->uId; }),
                   tools_.end());
      return 0;
    case TTM_UPDATETIPTEXTA:
      if (info == nullptr) return 0;
      if (Tool* t = FindTool(info->hwnd, info->uId)) {
        t->text = info->lpszText != nullptr ? info->lpszText : "";
        // The tip showing this tool shows the new text at once.
        if (shown_ && hotWindow_ == t->window && hotId_ == t->id) Show();
      }
      return 0;
    case TTM_GETTEXTA:
      if (info == nullptr || info->lpszText == nullptr) return 0;
      if (Tool* t = FindTool(info->hwnd, info->uId)) std::memcpy(info->lpszText, t->text.c_str(), t->text.size() + 1);
      return 0;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(tools_.size());
    case TTM_RELAYEVENT:
      if (lParam != 0) Relay(*reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_SETDELAYTIME: {
      // Only the low word counts, read as signed, and a negative value restores the default. With
      // TTDT_AUTOMATIC, 300 gives 300 and 3000 ms, while -1 gives 500 and 5000 ms.
      const int ms = static_cast<int>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
      if (wParam == TTDT_INITIAL) initialMs_ = ms < 0 ? 500 : ms;
      else if (wParam == TTDT_AUTOPOP) autoPopMs_ = ms < 0 ? 5000 : ms;
      else if (wParam == TTDT_AUTOMATIC) {
        // One value sets both, as Windows derives them: auto-pop ten times
        // the initial delay.
        initialMs_ = ms < 0 ? 500 : ms;
        autoPopMs_ = ms < 0 ? 5000 : 10 * ms;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      return wParam == TTDT_AUTOPOP ? autoPopMs_ : initialMs_;
    case TTM_SETMAXTIPWIDTH: {
      const int old = maxWidth_;
      maxWidth_ = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return maxWidth_;
    case TTM_SETTIPBKCOLOR:
      bk_ = static_cast<COLORREF>(wParam);
      // Until a colour is set, both are read from the system on request. The first one set fixes
      // the other at its current system value, because from then on both getters return the stored
      // fields.
      if (!coloursSet_) text_ = GetSysColor(COLOR_INFOTEXT);
      coloursSet_ = true;
      Invalidate();
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      text_ = static_cast<COLORREF>(wParam);
      if (!coloursSet_) bk_ = GetSysColor(COLOR_INFOBK);
      coloursSet_ = true;
      Invalidate();
      return 0;
    case TTM_GETTIPBKCOLOR:
      return coloursSet_ ? bk_ : GetSysColor(COLOR_INFOBK);
    case TTM_GETTIPTEXTCOLOR:
      return coloursSet_ ? text_ : GetSysColor(COLOR_INFOTEXT);
    case TTM_POP:
      Hide();
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CToolTipCtrl::Relay(const MSG& msg) {
  if (!active_) return;
  switch (msg.message) {
    case WM_MOUSEMOVE: {
      Tool* t = ToolAt(msg);
      if (t == nullptr) {
        Hide();
        return;
      }
      if (t->window == hotWindow_ && t->id == hotId_) return;  // resting on the same tool
      // Hide has to come before the new pair is stored: it reports TTN_POP with the old id and
      // then clears both fields. Moving straight from one tool to another therefore pops the first
      // tip and waits the full initial delay for the second.
      Hide();
      hotWindow_ = t->window;
      hotId_ = t->id;
      SetTimer(kInitialTimer, static_cast<UINT>(initialMs_));
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_KEYDOWN:
      Hide();
      return;
    default:
      return;
  }
}

// Returns the owner's answer, or 0 without an owner. Callers rely on that 0: Show takes it as
// leave to place the tip itself, and OnPaint as the request for default drawing.
LRESULT CToolTipCtrl::NotifyOwner(NMHDR* header) {
  CWnd* owner = GetParent();
  header->hwndFrom = m_hWnd;
  header->idFrom = hotId_;
  if (owner == nullptr || owner->m_hWnd == nullptr) return 0;
  return owner->SendMessage(WM_NOTIFY, hotId_, reinterpret_cast<LPARAM>(header));
}

// Also called for a tip already on screen when its text changes. The owner then hears TTN_SHOW
// again, the tip is measured and placed anew, and the auto-pop delay starts over.
void CToolTipCtrl::Show() {
  Tool* t = FindTool(hotWindow_, hotId_);
  if (t == nullptr) return;
  // Window timers repeat, so without this the tip would be shown again after every further initial
  // delay.
  KillTimer(kInitialTimer);
  SetWindowText(t->text.c_str());
  NMHDR header{};
  header.code = TTN_SHOW;
  if (NotifyOwner(&header) == 0) {
    // Sized to the text, wrapped at the maximum width when there is one,
    // and placed below the pointer.
    const std::string text = GetWindowTextString();
    CClientDC dc(this);
    CFont* font = GetFont();
    CFont* oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
    // With a maximum width the rectangle gives DrawText the width to wrap at; otherwise the text
    // is measured as a single line.
    RECT r{0, 0, maxWidth_ > 0 ? maxWidth_ : 0, 0};
    dc.DrawText(text, &r, DT_CALCRECT | DT_NOPREFIX | (maxWidth_ > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    if (oldFont != nullptr) dc.SelectObject(oldFont);
    POINT p{0, 0};
    GetCursorPos(&p);
    // The extra size is the margin plus one pixel of frame on both sides. Text of 50 by 13 gives a
    // window of 58 by 21, and OnPaint's inset of 4 leaves exactly 50 by 13 again, so change the
    // two together.
    MoveWindow(p.x, p.y + kBelowPointer, r.right - r.left + 2 * kMargin + 2, r.bottom - r.top + 2 * kMargin + 2, FALSE);
  }
  if (!shown_) ShowWindow(SW_SHOWNOACTIVATE);
  shown_ = true;
  Invalidate();
  // With a delay of 0 no timer is started, and the tip stays until something else hides it.
  if (autoPopMs_ > 0) SetTimer(kAutoPopTimer, static_cast<UINT>(autoPopMs_));
}

void CToolTipCtrl::Hide() {
  KillTimer(kInitialTimer);
  KillTimer(kAutoPopTimer);
  const bool wasShown = shown_;
  // Cleared before the owner is told, so a handler that pops the tip again from TTN_POP does not
  // cause a second notification.
  shown_ = false;
  if (wasShown) {
    ShowWindow(SW_HIDE);
    NMHDR header{};
    header.code = TTN_POP;
    NotifyOwner(&header);
  }
  // Cleared last because NotifyOwner sends hotId_. With the pair empty, the next move over the
  // same tool counts as a new arrival and starts the initial delay again.
  hotWindow_ = nullptr;
  hotId_ = 0;
}

void CToolTipCtrl::OnTimer(UINT_PTR id) {
  if (id == kInitialTimer) Show();
  else if (id == kAutoPopTimer) Hide();
}

void CToolTipCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  // The colours go into the DC before the owner is asked, and the fill below reads the background
  // back from the DC rather than from the control.
  dc.SetTextColor(static_cast<COLORREF>(Send(TTM_GETTIPTEXTCOLOR, 0, 0)));
  dc.SetBkColor(static_cast<COLORREF>(Send(TTM_GETTIPBKCOLOR, 0, 0)));
  NMTTCUSTOMDRAW draw{};
  draw.nmcd.hdr.code = NM_CUSTOMDRAW;
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  draw.nmcd.hdc = dc.m_hDC;
  draw.nmcd.rc = client;
  // These must be the flags Show measured with, or the text would break differently from the size
  // of the window. They are read again after the pre-paint answer, so a change made by the owner
  // takes effect.
  draw.uDrawFlags = DT_NOPREFIX | (maxWidth_ > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  const LRESULT answer = NotifyOwner(&draw.nmcd.hdr);
  if (!(answer & CDRF_SKIPDEFAULT)) {
    dc.FillSolidRect(&client, dc.GetBkColor());
    CBrush frame;
    frame.CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    dc.FrameRect(&client, &frame);
    CFont* font = GetFont();
    CFont* oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
    RECT text = client;
    InflateRect(&text, -(kMargin + 1), -(kMargin + 1));
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(GetWindowTextString(), &text, draw.uDrawFlags);
    if (oldFont != nullptr) dc.SelectObject(oldFont);
  }
  // Tested apart from the skip bit, so an owner that answers with both still gets the post-paint
  // stage.
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
    NotifyOwner(&draw.nmcd.hdr);
  }
}
