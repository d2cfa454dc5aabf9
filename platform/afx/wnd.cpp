// CWnd over a Qt widget, the bridge from widget events to messages, and the
// Win32 calls on window handles; see wnd.h.
#include "platform/afx/wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "platform/afx/controls.h"
#include "platform/afx/cross_process_windows.h"
#include "platform/afx/cursors.h"
#include "platform/afx/gdi.h"
#include "platform/afx/hooks.h"
#include "platform/afx/keyboard.h"
#include "platform/afx/menus.h"
#include "platform/afx/window_painting.h"
#include "platform/afx/window_placement.h"
#include "platform/afx/message_pump.h"
#include "platform/afx/resources.h"
#include "platform/afx/window_handles.h"
#include "platform/afx/widget_access.h"
#include "platform/afx/window_timers.h"

#include <cstring>

// Turns the widget's own events into the window's messages: the close box
// becomes WM_CLOSE (the window decides), mouse input passes the message
// filter and reaches WindowProc as WM_MOUSEMOVE / button messages.
class afx_internal_bridge : public QObject {
 public:
  explicit afx_internal_bridge(CWnd* window) : window_(window) {}

  // Returning true ends the event here and the widget does not get it; returning false lets the
  // widget handle it as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_->GetWidget()) return false;
    switch (event->type()) {
      case QEvent::Close:
        // The event is refused and WM_CLOSE sent in its place. If no map entry takes that message,
        // DefWindowProc calls OnClose, which destroys the window; a handler that does nothing
        // keeps it open.
        if (!closing_) {
          event->ignore();
          window_->SendMessage(WM_CLOSE, 0, 0);
          return true;
        }
        return false;
      case QEvent::Paint:
        // When the window paints through its messages, the widget's own painting is skipped.
        // Otherwise the static's colours are applied first, so that the widget then draws itself
        // with them.
        if (afx::PaintWindowFromMessages(window_, window_->GetWidget())) return true;
        afx::ApplyStaticColours(window_, window_->GetWidget());
        return false;
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return Mouse(static_cast<QMouseEvent*>(event));
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return Key(static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
        afx::NoteFocusChange(window_->m_hWnd);
        return false;
      case QEvent::FocusOut: {
        // A popup (a menu, a dropped list) leaves the focus where it was,
        // as on Windows; otherwise the focus goes to the window of the
        // widget that has it now, or to none.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        afx::NoteFocusChange(afx::WindowOfFocusWidget(QApplication::focusWidget()));
        return false;
      }
      default:
        return false;
    }
  }

  // SubclassWindow calls this after taking over the bridge. The filter stays installed on the same
  // widget; just the window that receives the messages changes.
  void SetWindow(CWnd* window) { window_ = window; }
  bool closing_ = false;

 private:
  // A mouse event passes through the message filter, the mouse hooks, WM_SETCURSOR for a move, and
  // then WindowProc. A filter that takes the message stops it before the hooks and the window see
  // it.
  bool Mouse(QMouseEvent* event) {
    UINT message = WM_MOUSEMOVE;
    const bool right = event->button() == Qt::RightButton;
    if (event->type() == QEvent::MouseButtonPress) message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    if (event->type() == QEvent::MouseButtonRelease) message = right ? WM_RBUTTONUP : WM_LBUTTONUP;
    if (event->type() == QEvent::MouseButtonDblClick) message = WM_LBUTTONDBLCLK;
    const QPoint p = event->position().toPoint();
    // The position is relative to the widget, x in the low word and y in the high word: (10, 20)
    // gives 0x0014000A. The casts to WORD keep the low 16 bits, so x = -1 travels as 0xFFFF and
    // has to be read back as a signed short.
    const LPARAM lParam = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
    const QPoint g = event->globalPosition().toPoint();
    MSG msg{window_->m_hWnd, message, 0, lParam, 0, {g.x(), g.y()}};
    if (afx::FilterMessage(&msg)) return true;
    // A handler may destroy the window (and this bridge with it): past each
    // call only what is held here is looked at.
    CWnd* window = window_;
    const HWND target = window->m_hWnd;
    // Two signs of life are needed. The QPointer turns null when the widget is deleted, but a
    // widget the window does not own outlives DestroyWindow, and then it is the unregistered
    // handle that tells.
    const QPointer<QWidget> alive = window->GetWidget();
    afx::SetCursorWindow(target);
    afx::RunMouseHooks(message, POINT{g.x(), g.y()}, target);
    if (alive == nullptr || !IsWindow(target)) return true;
    // The window may choose its cursor before it hears of the move. The low word of lParam says
    // the mouse is in the client area, the high word which message caused the question.
    if (message == WM_MOUSEMOVE) {
      const LPARAM where = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE)));
      window->WindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(target), where);
      if (alive == nullptr || !IsWindow(target)) return true;
    }
    window->WindowProc(message, 0, lParam);
    // The widget still handles its own input, unless the window is gone.
    return alive == nullptr || !IsWindow(target);
  }

  // A key goes to the window as WM_KEYDOWN and, when it types a character,
  // WM_CHAR (WM_KEYUP with bit 31 of lParam set on release); a window that
  // handles keyboard messages itself keeps them from its widget.
  bool Key(QKeyEvent* event) {
    CWnd* window = window_;
    const HWND target = window->m_hWnd;
    const QPointer<QWidget> alive = window->GetWidget();
    auto gone = [&] { return alive == nullptr || !IsWindow(target); };
    const UINT vk = afx::VirtualKeyOf(event);
    const bool down = event->type() == QEvent::KeyPress;
    // Asked before any handler runs, because the window may no longer exist when the answer is
    // returned at the end.
    const bool own = window->HandlesMessage(WM_KEYDOWN) || window->HandlesMessage(WM_CHAR);
    // The low word is a repeat count of 1. On release bits 30 and 31 are set as well, meaning that
    // the key was down before and is now going up.
    const LPARAM lParam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
    // A key without a virtual key code skips the hooks, the filter and WM_KEYDOWN, but can still
    // produce a character below.
    if (vk != 0) {
      afx::RunKeyboardHooks(vk, lParam);
      if (gone()) return true;
      MSG msg{target, down ? WM_KEYDOWN : WM_KEYUP, vk, lParam, 0, {0, 0}};
      if (afx::FilterMessage(&msg)) return true;
      window->WindowProc(msg.message, vk, lParam);
      if (gone()) return true;
    }
    if (down) {
      const UINT ch = afx::CharacterOf(event);
      // WM_CHAR follows WM_KEYDOWN directly and does not pass FilterMessage. A filter that takes
      // the key press has already returned above, so it suppresses the character too.
      if (ch != 0) window->WindowProc(WM_CHAR, ch, lParam);
      if (gone()) return true;
    }
    return own;
  }

  CWnd* window_;
};

const CRuntimeClass CWnd::classCWnd = {"CWnd", nullptr};

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The table is asked as well, so that a handle now bound to another CWnd is not destroyed from
  // here.
  if (m_hWnd != nullptr && afx::LookUpWindow(m_hWnd) == this) DestroyWindow();
  // DestroyWindow already frees this font and clears the field. This line covers an object that
  // let go of its handle without being destroyed, as after UnsubclassWindow.
  if (describedFont_ != nullptr) DeleteObject(describedFont_);
}

const CRuntimeClass* CWnd::GetRuntimeClass() const { return RUNTIME_CLASS(CWnd); }

BOOL CWnd::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass) ? TRUE : FALSE;
}

CWnd* CWnd::FromHandle(HWND hWnd) { return afx::LookUpWindow(hWnd); }

const afx::MessageMap* CWnd::GetThisMessageMap() {
  // An entry with message 0 ends a table; the loops that walk the maps have no other stop. The
  // null base in the map below ends the chain of classes here.
  static const afx::MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const afx::MessageMap map = {nullptr, entries};
  return &map;
}

const afx::MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

QWidget* CWnd::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  auto* widget = new QWidget(parent);
  // Window flags matter just for a top-level widget. A child ignores both style arguments here and
  // lives inside its parent.
  if (parent == nullptr) {
    Qt::WindowFlags flags = Qt::Window;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    if (exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    if (!(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    widget->setWindowFlags(flags);
  }
  return widget;
}

// Joins a widget to this object: the handle is registered, written on the widget and watched by a
// new bridge. The fields are filled in first, so they are valid by the time events arrive.
void CWnd::AttachWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style, DWORD exStyle) {
  widget_ = widget;
  parent_ = parent;
  controlId_ = id;
  style_ = style;
  exStyle_ = exStyle;
  m_hWnd = afx::RegisterWindow(this, parent == nullptr);
  // This property leads from a Qt widget back to its window: DestroyWindow and GetDlgItem read it
  // to find child windows. They read it as qulonglong, so the type must stay the same in all
  // places. SubclassWindow keeps the handle, so the property stays right after it.
  widget->setProperty(afx::kHandleProperty, QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(m_hWnd))));
  auto bridge = std::make_unique<afx_internal_bridge>(this);
  // Qt does not take ownership of an event filter. bridge_ keeps it alive for as long as the
  // widget may call it.
  widget->installEventFilter(bridge.get());
  // A window hears the mouse move over it with no button held, as on Win32.
  widget->setMouseTracking(true);
  bridge_ = std::move(bridge);
  if (parent == nullptr) afx::EnsureCrossProcessServer();
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* windowName, DWORD style, const RECT& rect, CWnd* pParent,
                    UINT id) {
  // One object holds one window at a time, and widgets must be made on the GUI thread.
  if (m_hWnd != nullptr || !afx::IsGuiThread()) return FALSE;
  QWidget* parentWidget = pParent != nullptr ? pParent->GetWidget() : nullptr;
  QWidget* widget = CreateWidget(parentWidget, style, exStyle);
  ownsWidget_ = true;
  AttachWidget(widget, pParent, id, style, exStyle);
  // The right and bottom edges of a RECT lie outside it: {10, 20, 110, 70} becomes a place at (10,
  // 20), 100 wide and 50 high.
  const QRect place(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (widget->isWindow()) afx::PlaceWindow(widget, place);
  else widget->setGeometry(place);
  if (windowName != nullptr) SetWindowText(windowName);
  // Place and text are set before WM_CREATE, so its handler finds them ready. Showing comes last,
  // so that what the handler arranges is in place before the window appears.
  SendMessage(WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// Takes over a living window: handle and widget stay the same, and this object replaces the
// current one behind them. It fails if the handle is unknown, already belongs to this object, or
// if this object has a window of its own.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  CWnd* current = afx::LookUpWindow(hWnd);
  if (current == nullptr || current == this || m_hWnd != nullptr) return FALSE;
  widget_ = current->widget_;
  parent_ = current->parent_;
  controlId_ = current->controlId_;
  style_ = current->style_;
  exStyle_ = current->exStyle_;
  font_ = current->font_;
  describedFont_ = current->describedFont_;
  // The made font now belongs to this object. Left in both, it would be deleted twice.
  current->describedFont_ = nullptr;
  bridge_ = std::move(current->bridge_);
  // The moved bridge still points to the former object and would go on sending it the input
  // without this call.
  static_cast<afx_internal_bridge*>(bridge_.get())->SetWindow(this);
  ownsWidget_ = current->ownsWidget_;
  current->ownsWidget_ = false;
  // Without a handle the former object's DestroyWindow returns FALSE and its destructor leaves the
  // window alone, so it can be deleted while the window lives on.
  current->m_hWnd = nullptr;
  current->widget_ = nullptr;
  m_hWnd = hWnd;
  afx::RebindWindow(hWnd, this);
  // Runs once the handle leads to this object, so an override can already use the window and send
  // it messages.
  PreSubclassWindow();
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  if (h != nullptr) afx::UnregisterWindow(h);
  m_hWnd = nullptr;
  return h;
}

// The order matters: children go first, then WM_DESTROY is sent while handle and widget still
// exist, then timers, painting surface and handle are released, and the widget goes last. A second
// call finds no handle and returns FALSE.
BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  // Children first, as Windows destroys a window's children with it.
  // The handles are collected first: destroying one child may delete the
  // widgets of others.
  std::vector<HWND> children;
  if (widget_ != nullptr) {
    // The search covers all descendants, not just direct children. Widgets without the property
    // are inner parts of Qt controls and have no window. A grandchild may already be gone through
    // its parent when its turn comes, so each handle is looked up again below.
    for (QWidget* child : widget_->findChildren<QWidget*>()) {
      const QVariant handle = child->property(afx::kHandleProperty);
      if (handle.isValid()) children.push_back(reinterpret_cast<HWND>(handle.value<qulonglong>()));
    }
  }
  for (HWND child : children)
    if (CWnd* window = afx::LookUpWindow(child)) window->DestroyWindow();
  SendMessage(WM_DESTROY, 0, 0);
  afx::KillWindowTimers(m_hWnd);
  afx::ForgetWindowSurface(m_hWnd);
  afx::UnregisterWindow(m_hWnd);
  m_hWnd = nullptr;
  if (widget_ != nullptr) {
    // Taken off before the widget is deleted, so that the events of its destruction do not reach a
    // window that has no handle any more. A widget that is not owned lives on without the filter.
    if (bridge_ != nullptr) widget_->removeEventFilter(bridge_.get());
    if (ownsWidget_) delete widget_.data();
  }
  widget_ = nullptr;
  bridge_.reset();
  region_.reset();
  // The font given by WM_SETFONT belongs to the caller and is just forgotten; the one made for
  // WM_GETFONT is this window's and is deleted.
  font_ = nullptr;
  if (describedFont_ != nullptr) {
    DeleteObject(describedFont_);
    describedFont_ = nullptr;
  }
  // Must stay the last step: an override may delete this object, as MFC classes commonly do, so no
  // member is touched afterwards.
  PostNcDestroy();
  return TRUE;
}

// Walks the maps from the object's own class to its bases, and the first matching entry wins, so a
// derived class overrides its base. Returns false, with result untouched, when no entry matches.
bool CWnd::DispatchThroughMaps(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const {
  // For WM_COMMAND the id is in the low word and the notification code in the high word: wParam
  // 0x000103E9 means id 1001, code 1. WM_NOTIFY carries both in its header instead.
  UINT id = LOWORD(wParam);
  UINT code = HIWORD(wParam);
  const bool byCode = message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_NOTIFY ||
                      message == WM_REFLECT_BASE + WM_COMMAND;
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return false;
    id = static_cast<UINT>(header->idFrom);
    code = header->code;
  } else if (message == WM_REFLECT_BASE + WM_NOTIFY) {
    const auto* n = reinterpret_cast<const afx::ReflectedNotify*>(lParam);
    // A control handling its own notification is not chosen by id, so reflected messages are
    // matched with id 0 and the code alone tells entries apart.
    id = 0;
    code = n->header->code;
  } else if (message == WM_REFLECT_BASE + WM_COMMAND) {
    id = 0;
  }
  for (const afx::MessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
    for (const afx::MessageMapEntry* e = map->entries; e->message != 0; ++e) {
      if (e->message != message) continue;
      // The range includes both ends: an entry for 100 to 109 takes id 109 but not 110. Messages
      // other than commands and notifications match on the message number alone.
      if (byCode && (code != e->code || id < e->firstId || id > e->lastId)) continue;
      *result = e->thunk(const_cast<CWnd*>(this), message, wParam, lParam);
      return true;
    }
  }
  return false;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers often send further messages to the same window. The outer message is put back on
  // return, so that Default() called after such a nested call still repeats the right one.
  const MSG saved = currentMessage_;
  currentMessage_ = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}};
  struct Restore {
    CWnd* w;
    MSG m;
    ~Restore() { w->currentMessage_ = m; }
  } restore{this, saved};
  // Kept because DestroyWindow clears m_hWnd during the handler, and the hooks below need the
  // handle the message was sent to.
  const HWND self = m_hWnd;
  LRESULT result = 0;
  // A notification is offered to the control that sent it before this window's own maps. If the
  // control takes it, the result has already been written through the pointer and the branch has
  // nothing left to do.
  if (message == WM_NOTIFY && OnNotify(wParam, lParam, &result)) {
  } else if (message == WM_COMMAND && OnCommand(wParam, lParam)) {
    result = 0;
  } else if (!DispatchThroughMaps(message, wParam, lParam, &result)) {
    result = DefWindowProc(message, wParam, lParam);
  }
  if (afx::HasCallWndProcRetHooks()) afx::RunCallWndProcRetHooks(self, message, wParam, lParam, result);
  return result;
}

// For use inside a handler: passes the message being handled, with the parameters it arrived with,
// to the default processing.
LRESULT CWnd::Default() {
  return DefWindowProc(currentMessage_.message, currentMessage_.wParam, currentMessage_.lParam);
}

// Looks for the message number alone, whatever ids or codes an entry is limited to. The bridge
// uses it to decide whether keys are kept from the widget.
bool CWnd::HandlesMessage(UINT message) const {
  for (const afx::MessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr)
    for (const afx::MessageMapEntry* e = map->entries; e->message != 0; ++e)
      if (e->message == message) return true;
  return false;
}

bool CWnd::HandlesCommand(UINT id) const {
  for (const afx::MessageMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr)
    for (const afx::MessageMapEntry* e = map->entries; e->message != 0; ++e)
      if (e->message == WM_COMMAND && e->code == 0 && id >= e->firstId && id <= e->lastId) return true;
  return false;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  CWnd* control = CWnd::FromHandle(header->hwndFrom);
  // A window that names itself as sender is not asked twice; its own maps are tried next in
  // WindowProc.
  if (control == nullptr || control == this) return FALSE;
  // The control gets the notification together with the place for the parent's result. What its
  // handler returns in handled is separate: it says whether the parent should still see the
  // message.
  afx::ReflectedNotify reflected{header, result};
  LRESULT handled = 0;
  if (!control->DispatchThroughMaps(WM_REFLECT_BASE + WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reflected), &handled))
    return FALSE;
  return handled != 0 ? TRUE : FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Menus and accelerators send no control handle in lParam, so their commands go straight to this
  // window's maps.
  CWnd* control = lParam != 0 ? CWnd::FromHandle(reinterpret_cast<HWND>(lParam)) : nullptr;
  if (control == nullptr || control == this) return FALSE;
  LRESULT handled = 0;
  if (!control->DispatchThroughMaps(WM_REFLECT_BASE + WM_COMMAND, wParam, lParam, &handled)) return FALSE;
  return handled != 0 ? TRUE : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_ERASEBKGND: {
      CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
      // Returning 0 says the background was not erased; 1 below says it was.
      if (dc == nullptr) return 0;
      RECT box;
      dc->GetClipBox(&box);
      dc->FillSolidRect(&box, GetSysColor(COLOR_BTNFACE));
      return 1;
    }
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(bigIcon_);
    case WM_CTLCOLORSTATIC: {
      // Offered to the static itself (ON_WM_CTLCOLOR_REFLECT); 0 keeps its
      // own colours.
      CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
      LRESULT brush = 0;
      if (control != nullptr && control != this &&
          control->DispatchThroughMaps(WM_REFLECT_BASE + WM_CTLCOLORSTATIC, wParam, lParam, &brush))
        return brush;
      return 0;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      return afx::RouteMenuOwnerDraw(message, lParam) ? TRUE : FALSE;
    case WM_SETTEXT:
      SetWindowText(reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_SETFONT:
      // Just the handle is kept, so the caller must keep the font alive while the window uses it.
      // A null handle puts the widget back to the default font.
      font_ = reinterpret_cast<HFONT>(wParam);
      afx::RunOnGuiThread([&] {
        if (widget_ == nullptr) return;
        // The low word of lParam asks for a redraw.
        widget_->setFont(font_ != nullptr ? afx::QtFont(font_) : QFont());
        if (LOWORD(static_cast<uintptr_t>(lParam)) != 0) widget_->update();
      });
      return 0;
    case WM_GETFONT:
      // A handle whose font no longer exists is passed over, and the window then answers with a
      // description of the widget's font.
      if (font_ != nullptr && CFont::FromHandle(font_) != nullptr) return reinterpret_cast<LRESULT>(font_);
      if (describedFont_ == nullptr) {
        LOGFONTA described{};
        bool drawn = false;
        afx::RunOnGuiThread([&] {
          if (widget_ == nullptr) return;
          described = afx::LogFontOf(widget_->font());
          drawn = true;
        });
        // Made once and kept, so repeated questions return the same handle. The window owns it.
        // Without a widget nothing is made and the answer is null.
        if (drawn) describedFont_ = ::CreateFontIndirectA(&described);
      }
      return reinterpret_cast<LRESULT>(describedFont_);
    default: {
      LRESULT result = 0;
      // Messages that no map and no case took are offered to the widget itself, if it is of a kind
      // that understands messages. The cast gives null for other widgets or none, and the answer
      // is 0.
      if (auto* control = dynamic_cast<afx::MessageWidget*>(widget_.data()))
        if (control->WidgetMessage(message, wParam, lParam, &result)) return result;
      return 0;
    }
  }
}

void CWnd::OnClose() { DestroyWindow(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return afx::SendToWindow(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return afx::PostQueuedMessage(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) { return afx::SetWindowTimer(m_hWnd, id, elapse); }
BOOL CWnd::KillTimer(UINT_PTR id) { return afx::KillWindowTimer(m_hWnd, id) ? TRUE : FALSE; }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ChangeStyle(GWL_STYLE, remove, add, flags); }

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ChangeStyle(GWL_EXSTYLE, remove, add, flags);
}

BOOL CWnd::ChangeStyle(int which, DWORD remove, DWORD add, UINT flags) {
  if (m_hWnd == nullptr) return FALSE;
  DWORD& style = which == GWL_STYLE ? style_ : exStyle_;
  // Bits are removed first and then added, so a bit named in both ends up set: 0x50000000 with
  // 0x10000000 removed and 0x1 added becomes 0x40000001.
  STYLESTRUCT change{style, (style & ~remove) | add};
  if (change.styleNew == change.styleOld) return FALSE;
  style = change.styleNew;
  // The structure is on the stack, so a handler may read it during the call but must not keep the
  // pointer.
  SendMessage(WM_STYLECHANGED, static_cast<WPARAM>(static_cast<intptr_t>(which)), reinterpret_cast<LPARAM>(&change));
  // Size, position, order and activation are masked out, so the zeros passed here cannot move or
  // shrink the window.
  if (flags != 0) SetWindowPos(nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw ? 1 : 0);
}

CFont* CWnd::GetFont() const {
  // The cast is needed because asking may create and store the font described in WM_GETFONT.
  return CFont::FromHandle(reinterpret_cast<HFONT>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT)));
}

BOOL CWnd::ShowWindow(int command) {
  const BOOL wasVisible = IsWindowVisible();
  if (widget_ == nullptr) return wasVisible;
  const bool show = command != SW_HIDE;
  // Sent before the widget changes, and just when the visibility really changes. The handler may
  // destroy the window, which is why the widget is tested again below.
  if (show != static_cast<bool>(wasVisible)) SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    if (show) {
      widget_->show();
      if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE) widget_->showMinimized();
      if (command == SW_SHOWMAXIMIZED) widget_->showMaximized();
      if (command == SW_RESTORE || command == SW_SHOWNORMAL) widget_->showNormal();
      // An owned window comes up in front of its owner, active.
      const bool activates = command != SW_SHOWNOACTIVATE && command != SW_SHOWMINIMIZED && command != SW_MINIMIZE;
      if (activates && widget_->isWindow() && afx::WindowOwner(widget_) != nullptr) afx::BringToFront(widget_);
    } else {
      widget_->hide();
    }
  });
  // IsWindowVisible reads this record, not the widget, for a window without a parent, so both must
  // be updated together with the style bit.
  afx::SetWindowShown(m_hWnd, show);
  style_ = show ? (style_ | WS_VISIBLE) : (style_ & ~WS_VISIBLE);
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  if (m_hWnd == nullptr) return FALSE;
  if (parent_ == nullptr) return afx::WindowShown(m_hWnd) ? TRUE : FALSE;
  // isHidden() tells whether the child itself is hidden, whatever its parents are. The parents are
  // then asked in turn, so a shown control in a hidden dialog is not visible.
  bool shown = false;
  afx::RunOnGuiThread([&] { shown = widget_ != nullptr && !widget_->isHidden(); });
  return shown && parent_->IsWindowVisible() ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  // Read before the change, since the result describes the former state: TRUE if the window was
  // disabled.
  const BOOL wasDisabled = !IsWindowEnabled();
  afx::RunOnGuiThread([&] {
    if (widget_ != nullptr) widget_->setEnabled(enable != FALSE);
  });
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  bool enabled = false;
  afx::RunOnGuiThread([&] { enabled = widget_ != nullptr && widget_->isEnabled(); });
  return enabled ? TRUE : FALSE;
}

void CWnd::SetWindowText(const char* text) {
  const std::string value = text != nullptr ? text : "";
  // The text is recorded under the handle as well as shown by the widget.
  afx::SetWindowTitle(m_hWnd, value);
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    afx::SetWidgetText(widget_.data(), value);
  });
}

std::string CWnd::GetWindowTextString() const {
  std::string text;
  afx::RunOnGuiThread([&] {
    if (widget_ != nullptr) text = afx::WidgetText(widget_.data());
  });
  return text;
}

int CWnd::GetWindowText(char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  const std::string text = GetWindowTextString();
  // The size counts the closing zero: with size 5, "Hello!" is cut to "Hell" and 4 is returned.
  const int n = std::min<int>(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    if (widget_->isWindow()) afx::PlaceWindow(widget_, QRect(x, y, width, height));
    else widget_->setGeometry(x, y, width, height);
  });
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    // A window's position and size are its frame's.
    const QMargins frame = afx::FrameMargins(widget_);
    if (!(flags & SWP_NOMOVE)) widget_->move(x, y);
    if (!(flags & SWP_NOSIZE))
      widget_->resize(std::max(0, cx - frame.left() - frame.right()), std::max(0, cy - frame.top() - frame.bottom()));
    if (!(flags & SWP_NOZORDER)) widget_->raise();
  });
  // Goes through ShowWindow rather than the widget, so that WM_SHOWWINDOW, the record of
  // visibility and the style bit all follow.
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return widget_ != nullptr ? TRUE : FALSE;
}

void CWnd::GetWindowRect(RECT* rect) const {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) {
      *rect = RECT{0, 0, 0, 0};
      return;
    }
    if (widget_->isWindow()) {
      // The edges are computed from the width and height because QRect::right() is one less than a
      // RECT needs: left 10 and width 100 give 110, where QRect says 109.
      const QRect r = afx::WindowRect(widget_);
      *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return;
    }
    const QPoint origin = widget_->mapToGlobal(QPoint(0, 0));
    *rect = RECT{origin.x(), origin.y(), origin.x() + widget_->width(), origin.y() + widget_->height()};
  });
}

void CWnd::GetClientRect(RECT* rect) const {
  afx::RunOnGuiThread([&] {
    *rect = widget_ == nullptr ? RECT{0, 0, 0, 0} : RECT{0, 0, widget_->width(), widget_->height()};
  });
}

void CWnd::ScreenToClient(POINT* point) const {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    const QPoint p = widget_->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
  });
}

void CWnd::ScreenToClient(RECT* rect) const {
  // Both corners are copied and converted first, and the caller's rectangle is overwritten at the
  // end.
  POINT topLeft{rect->left, rect->top}, bottomRight{rect->right, rect->bottom};
  ScreenToClient(&topLeft);
  ScreenToClient(&bottomRight);
  *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    if (widget_->isWindow()) {
      // On the other window given, else on the owner.
      const QWidget* other = alternateOwner != nullptr ? alternateOwner->GetWidget() : afx::WindowOwner(widget_);
      afx::CentreWindow(widget_, other);
      return;
    }
    QRect area;
    if (alternateOwner != nullptr && alternateOwner->GetWidget() != nullptr) {
      area = alternateOwner->GetWidget()->geometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
      area = screen->geometry();
    }
    // Half of the space left over goes on each side: a 400 by 300 widget in a 1920 by 1080 area at
    // (0, 0) goes to (760, 390).
    widget_->move(area.x() + (area.width() - widget_->width()) / 2, area.y() + (area.height() - widget_->height()) / 2);
  });
}

BOOL CWnd::BringWindowToTop() {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    widget_->raise();
    widget_->activateWindow();
  });
  return widget_ != nullptr ? TRUE : FALSE;
}

BOOL CWnd::SetForegroundWindow() { return BringWindowToTop(); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = bigIcon ? bigIcon_ : smallIcon_;
  HICON previous = slot;
  slot = icon;
  afx::RunOnGuiThread([&] {
    // Either size of icon replaces the widget's one icon. A null handle clears the stored slot but
    // leaves the widget's icon as it is.
    if (widget_ != nullptr && icon != nullptr) widget_->setWindowIcon(QIcon(QPixmap::fromImage(afx::IconImage(icon))));
  });
  return previous;
}

HICON CWnd::GetIcon(BOOL bigIcon) const { return bigIcon ? bigIcon_ : smallIcon_; }

CWnd* CWnd::GetParent() const { return parent_; }

CWnd* CWnd::GetDlgItem(int id) const {
  CWnd* found = nullptr;
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    // Direct children alone are searched, and the first with the id is returned. The handle is
    // looked up for each, so after SubclassWindow the new object is found.
    for (QWidget* child : widget_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      const QVariant handle = child->property(afx::kHandleProperty);
      if (!handle.isValid()) continue;
      CWnd* window = afx::LookUpWindow(reinterpret_cast<HWND>(handle.value<qulonglong>()));
      if (window != nullptr && window->controlId_ == static_cast<UINT>(id)) {
        found = window;
        return;
      }
    }
  });
  return found;
}

BOOL CWnd::IsChild(const CWnd* window) const {
  // Starts at the parent, so a window is not its own child; a null window gives FALSE.
  for (const CWnd* w = window != nullptr ? window->parent_ : nullptr; w != nullptr; w = w->parent_)
    if (w == this) return TRUE;
  return FALSE;
}

CWnd* CWnd::GetDesktopWindow() {
  static CWnd* desktop = nullptr;
  return desktop;  // no window: CenterWindow uses the primary screen
}

// Win32 calls on handles.

LRESULT SendMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return afx::SendToWindow(hWnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A handle may stand for a window of another process, so that table is asked first and the call
  // passed on.
  if (afx::LookUpRemoteWindow(hWnd)) return afx::RemotePostMessage(hWnd, message, wParam, lParam);
  if (!afx::PostQueuedMessage(hWnd, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL ShowWindow(HWND hWnd, int command) {
  if (afx::LookUpRemoteWindow(hWnd)) return afx::RemoteShowWindow(hWnd, command);
  CWnd* window = afx::LookUpWindow(hWnd);
  return window != nullptr ? window->ShowWindow(command) : FALSE;
}

BOOL BringWindowToTop(HWND hWnd) {
  if (afx::LookUpRemoteWindow(hWnd)) return afx::RemoteBringToTop(hWnd);
  CWnd* window = afx::LookUpWindow(hWnd);
  return window != nullptr ? window->BringWindowToTop() : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  if (afx::LookUpRemoteWindow(hWnd)) return afx::RemoteIsWindowVisible(hWnd);
  CWnd* window = afx::LookUpWindow(hWnd);
  return window != nullptr ? window->IsWindowVisible() : FALSE;
}

// Becomes false once DestroyWindow has taken the handle out of the table; the bridge relies on
// this after each handler.
BOOL IsWindow(HWND hWnd) { return afx::LookUpWindow(hWnd) != nullptr ? TRUE : FALSE; }

BOOL EnableWindow(HWND hWnd, BOOL enable) {
  BOOL wasDisabled = FALSE;
  // Looked up on the GUI thread, where windows are destroyed.
  afx::RunOnGuiThread([&] {
    if (CWnd* window = afx::LookUpWindow(hWnd)) wasDisabled = window->EnableWindow(enable);
  });
  return wasDisabled;
}

HWND FindWindowA(LPCSTR, LPCSTR windowName) {
  if (windowName == nullptr) return nullptr;
  // The search goes by title, with windows of this process before those of others.
  if (HWND local = afx::FindLocalTopLevel(windowName)) return local;
  return afx::RemoteFindWindow(windowName);
}

int CWnd::SetWindowRgn(HRGN region, BOOL redraw) {
  // The window owns the region from now on.
  std::unique_ptr<QRegion> shape;
  // The shape is copied before the handle is deleted, because the region it points to goes with
  // the handle. A null region leaves no shape, which removes the mask.
  if (const QRegion* r = afx::RegionOf(region)) shape = std::make_unique<QRegion>(*r);
  if (region != nullptr) DeleteObject(region);
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    if (shape != nullptr) {
      widget_->setMask(*shape);
    } else {
      widget_->clearMask();
    }
    if (redraw) widget_->update();
  });
  // Stored after the GUI call, which still reads shape; moved earlier, the mask would be cleared
  // instead of set.
  region_ = std::move(shape);
  return widget_ != nullptr ? 1 : 0;
}

// Null when no shape is set. The pointer holds until the next SetWindowRgn or DestroyWindow.
const QRegion* CWnd::GetWindowShape() const { return region_.get(); }
