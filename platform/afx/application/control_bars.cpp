// The bars of a frame window; see control_bars.h.
#include "platform/afx/application/control_bars.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/afx/application/doc_view.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/resources/string_resources.h"

namespace {

// Space around a bar button's text, and a bar's edge around its items.
constexpr int kButtonPadX = 6;
// With a font 15 high a button is 15 + 2 * 3 = 21 high, and the menu bar or toolbar around it 21 +
// 2 * 1 = 23.
constexpr int kButtonPadY = 3;
constexpr int kBarEdge = 1;
constexpr int kToolGap = 8;
// A pane's sunken edge and the space beside its text.
constexpr int kPaneEdge = 1;
constexpr int kPanePadX = 4;
constexpr int kPaneGap = 2;

// A bar's flat button; a click is the bar's WM_COMMAND with BN_CLICKED.
class BarButton : public CButton {
 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD, DWORD) override {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    // A click leaves the keyboard focus where it was, so the window being worked in keeps getting
    // the keys.
    button->setFocusPolicy(Qt::NoFocus);
    // The button is the context object of the connection, so the handler goes with the widget. The
    // message carries the button's window in lParam; the bars' OnCommand tells a click from a menu
    // command by that.
    QObject::connect(button, &QAbstractButton::clicked, button, [this] {
      if (CWnd* bar = GetParent())
        bar->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), BN_CLICKED),
                         reinterpret_cast<LPARAM>(m_hWnd));
    });
    return button;
  }
};

// A status bar pane: a label in a sunken edge.
class Pane : public CStatic {
 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override {
    QWidget* widget = CStatic::CreateWidget(parent, style, exStyle);
    // A widget of another kind is returned as the base class made it, without the edge.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setLineWidth(kPaneEdge);
      label->setContentsMargins(kPanePadX, 0, kPanePadX, 0);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return widget;
  }
};

// Falls back to the application's font while the window has no widget, so that measuring works at
// any time.
QFontMetrics Metrics(const CWnd* window) {
  const QWidget* widget = window->GetWidget();
  return QFontMetrics(widget != nullptr ? widget->font() : QApplication::font());
}

// The text as drawn: a single '&' marks the underlined letter.
QString Shown(const std::string& text) {
  QString out;
  const QString s = QString::fromLocal8Bit(text.c_str());
  // "&File" gives "File" and "A&&B" gives "A&B", as the character after an '&' is taken as it is.
  // An '&' at the very end has nothing to mark and stays.
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

int ButtonWidth(const QFontMetrics& fm, const std::string& text) {
  return fm.horizontalAdvance(Shown(text)) + 2 * kButtonPadX;
}
int ButtonHeight(const QFontMetrics& fm) { return fm.height() + 2 * kButtonPadY; }

std::string LoadText(UINT id) {
  // Filled with zeros, so an id without a string gives an empty text; a longer string is cut to
  // 255 bytes.
  char text[256] = {};
  LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}

// Guards the templates below; hold it for every access to the map.
std::mutex g_toolBarLock;
std::map<UINT, std::vector<UINT>>& toolBarTemplates() {
  // Made at the first call, so a template can be registered during static initialization in
  // whatever order the files come. It is never deleted and so stays usable while the program
  // exits.
  static auto* t = new std::map<UINT, std::vector<UINT>>;
  return *t;
}

// The lock keys' states as the program saw them pressed (all off at start).
std::map<int, bool> g_locks;

}  // namespace

// ---- every bar ----

bool CControlBar::AddButton(const std::string& text, UINT id) {
  // The button joins items_ only once its window exists; on failure it is deleted here and the bar
  // is unchanged. It starts at 0, 0 with its final width, and Arrange moves it into place later.
  auto button = std::make_unique<BarButton>();
  const QFontMetrics fm = Metrics(this);
  if (!button->CreateEx(0, text.c_str(), WS_CHILD | WS_VISIBLE, RECT{0, 0, ButtonWidth(fm, text), ButtonHeight(fm)},
                        this, id))
    return false;
  items_.push_back(std::move(button));
  return true;
}

// ---- menu bar ----

CMenuBar::~CMenuBar() {
  // menu_ is set only when Create succeeds, so a menu the bar did not take over is left to the
  // caller.
  if (menu_ != nullptr) DestroyMenu(menu_);
}

BOOL CMenuBar::Create(CFrameWnd* frame, HMENU menu) {
  // The empty rectangle is enough here, since the frame's RecalcLayout gives the bar its place and
  // size.
  if (!CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, frame, AFX_IDW_MENUBAR)) return FALSE;
  frame_ = frame;
  menu_ = menu;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[128] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    // The ids are the positions plus one, so that no button has the id 0: the first sub-menu gets
    // 1, the third 3. ItemButton and OnCommand convert between the two and must change together
    // with this.
    AddButton(text, static_cast<UINT>(i + 1));
  }
  return TRUE;
}

int CMenuBar::CalcHeight() const { return ButtonHeight(Metrics(this)) + 2 * kBarEdge; }

void CMenuBar::Arrange() {
  int x = kBarEdge;
  for (const auto& item : items_) {
    RECT r;
    // The width set at creation is kept. Buttons 40 and 50 wide go to x = 1 and x = 41.
    item->GetClientRect(&r);
    item->MoveWindow(x, kBarEdge, r.right, ButtonHeight(Metrics(this)));
    x += r.right;
  }
}

CWnd* CMenuBar::ItemButton(int position) const { return GetDlgItem(position + 1); }

BOOL CMenuBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || lParam == 0) return CWnd::OnCommand(wParam, lParam);
  const int position = LOWORD(wParam) - 1;
  // An item without a sub-menu gives nullptr here, and its click is then swallowed without effect.
  HMENU sub = ::GetSubMenu(menu_, position);
  CWnd* button = ItemButton(position);
  if (sub == nullptr || button == nullptr || frame_ == nullptr) return TRUE;
  // The sub-menu opens under its button; the frame hears WM_INITMENUPOPUP
  // first and the chosen command afterwards.
  RECT place;
  // Screen coordinates, which TrackPopupMenu expects.
  button->GetWindowRect(&place);
  ::TrackPopupMenu(sub, TPM_LEFTALIGN | TPM_LEFTBUTTON, place.left, place.bottom, 0, frame_->m_hWnd, nullptr);
  return TRUE;
}

// ---- toolbar ----

void CToolBar::RegisterTemplate(UINT id, const std::vector<UINT>& commands) {
  std::lock_guard lock(g_toolBarLock);
  // Registering an id again replaces its earlier commands; toolbars already loaded keep their own
  // copy.
  toolBarTemplates()[id] = commands;
}

BOOL CToolBar::Create(CWnd* frame, DWORD style, UINT id) {
  return CWnd::CreateEx(0, nullptr, style | WS_CHILD, RECT{0, 0, 0, 0}, frame, id);
}

BOOL CToolBar::LoadToolBar(UINT id) {
  std::vector<UINT> commands;
  {
    // The list is copied out so that the lock is not held while windows are created.
    std::lock_guard lock(g_toolBarLock);
    auto it = toolBarTemplates().find(id);
    if (it == toolBarTemplates().end()) return FALSE;
    commands = it->second;
  }
  // Keeps the separators too, as Arrange and UpdateItems walk this list and not items_, which has
  // no entry for a gap.
  commands_ = commands;
  for (UINT command : commands) {
    if (command == ID_SEPARATOR) continue;
    // The short name follows the prompt after '\n'; without one the prompt.
    const std::string text = LoadText(command);
    // With "Creates a document\nNew" the newline is at 18: the label is "New" and the tooltip
    // "Creates a document". Without a newline the whole string is the label and no tooltip is set.
    const size_t newline = text.find('\n');
    AddButton(newline == std::string::npos ? text : text.substr(newline + 1), command);
    if (CWnd* button = CommandButton(command); button != nullptr && newline != std::string::npos)
      button->GetWidget()->setToolTip(QString::fromLocal8Bit(text.substr(0, newline).c_str()));
  }
  Arrange();
  return TRUE;
}

int CToolBar::CalcHeight() const { return ButtonHeight(Metrics(this)) + 2 * kBarEdge; }

void CToolBar::Arrange() {
  int x = kBarEdge;
  for (UINT command : commands_) {
    if (command == ID_SEPARATOR) {
      // Two buttons 30 wide with a separator between them stand at x = 1 and x = 1 + 30 + 8 = 39.
      x += kToolGap;
      continue;
    }
    CWnd* button = CommandButton(command);
    // A command whose button could not be made takes no room.
    if (button == nullptr) continue;
    RECT r;
    button->GetClientRect(&r);
    button->MoveWindow(x, kBarEdge, r.right, ButtonHeight(Metrics(this)));
    x += r.right;
  }
}

void CToolBar::UpdateItems(CFrameWnd* frame) {
  for (UINT command : commands_)
    if (CWnd* button = command != ID_SEPARATOR ? CommandButton(command) : nullptr)
      button->EnableWindow(frame->IsCommandEnabled(command));
}

// Passes a click on with notification code 0 and lParam 0, the form CFrameWnd::OnCommand accepts
// as a command. It is posted, not sent, so the button's click handler has returned before the
// command runs, even one that closes the frame.
BOOL CToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) != BN_CLICKED || lParam == 0) return CWnd::OnCommand(wParam, lParam);
  // A button's click is its command, as the menu gives it.
  if (CWnd* frame = GetParent()) frame->PostMessage(WM_COMMAND, MAKELONG(LOWORD(wParam), 0), 0);
  return TRUE;
}

// ---- status bar ----

// Follows the lock keys pressed in any of the program's windows.
class CStatusBar::LockWatch : public QObject {
 public:
  // A filter on the application object sees the events of all its widgets, so the keys are noticed
  // wherever the focus is. The QApplication must exist by now.
  explicit LockWatch(CStatusBar* bar) : bar_(bar) { qApp->installEventFilter(this); }
  ~LockWatch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key held down repeats its press; only the first one may change the state.
    if (key->isAutoRepeat()) return false;
    const int k = key->key();
    if (k == Qt::Key_CapsLock || k == Qt::Key_NumLock || k == Qt::Key_ScrollLock) {
      g_locks[k] = !g_locks[k];
      bar_->UpdateIndicators();
    }
    // The event is never consumed, so the key still reaches the window it was meant for.
    return false;
  }

 private:
  CStatusBar* bar_;
};

// Both are defined here because LockWatch is complete only in this file, and the unique_ptr needs
// the complete type to delete it.
CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* frame, DWORD style, UINT id) {
  if (!CreateEx(0, nullptr, style | WS_CHILD, RECT{0, 0, 0, 0}, frame, id)) return FALSE;
  // The watch holds a plain pointer to the bar, which owns it and so outlives it.
  watch_ = std::make_unique<LockWatch>(this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (ids == nullptr || count <= 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    const UINT id = ids[i];
    const std::string text = id == ID_SEPARATOR ? LoadText(AFX_IDS_IDLEMESSAGE) : LoadText(id);
    auto pane = std::make_unique<Pane>();
    const QFontMetrics fm = Metrics(this);
    // A text 30 wide gives a pane of 30 + 2 * (1 + 4) = 40. Arrange uses the same formula.
    const int width = fm.horizontalAdvance(QString::fromLocal8Bit(text.c_str())) + 2 * (kPaneEdge + kPanePadX);
    if (!pane->CreateEx(0, text.c_str(), WS_CHILD | WS_VISIBLE, RECT{0, 0, width, fm.height()}, this,
                        static_cast<UINT>(0xE000 + i)))
      return FALSE;
    // ids_, indicatorTexts_ and items_ run in parallel: one index means the same pane in all
    // three, so they must grow together.
    ids_.push_back(id);
    indicatorTexts_.push_back(text);
    items_.push_back(std::move(pane));
  }
  UpdateIndicators();
  Arrange();
  return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const char* text) {
  // The negative case is tested first, as the cast would turn it into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return FALSE;
  items_[static_cast<size_t>(index)]->SetWindowText(text != nullptr ? text : "");
  return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return {};
  return items_[static_cast<size_t>(index)]->GetWindowTextString();
}

int CStatusBar::CalcHeight() const { return Metrics(this).height() + 2 * (kPaneEdge + kBarEdge) + 2; }

void CStatusBar::Arrange() {
  RECT bar;
  GetClientRect(&bar);
  const int height = CalcHeight() - 2 * kBarEdge;
  // The indicators from the right edge, as wide as their texts; the
  // message pane takes what is left.
  int right = bar.right - kBarEdge;
  const QFontMetrics fm = Metrics(this);
  // From the last pane to the first, as each one is set against the right end still free. In a bar
  // 400 wide with indicators of 40 and 50, the last goes to x = 349, the other to x = 307, and the
  // message pane gets 1 to 305.
  for (size_t i = items_.size(); i-- > 0;) {
    if (ids_[i] == ID_SEPARATOR) continue;
    // Measured from the stored text, not the shown one, which is empty while the lock is off; the
    // panes would otherwise jump at each key press.
    const int width = fm.horizontalAdvance(QString::fromLocal8Bit(indicatorTexts_[i].c_str())) +
                      2 * (kPaneEdge + kPanePadX);
    items_[i]->MoveWindow(right - width, kBarEdge, width, height);
    right -= width + kPaneGap;
  }
  // Runs second because the free width is known only after all indicators are placed. It is held
  // at 0 when the bar is too narrow.
  for (size_t i = 0; i < items_.size(); ++i)
    if (ids_[i] == ID_SEPARATOR) items_[i]->MoveWindow(kBarEdge, kBarEdge, std::max(0, right - kBarEdge), height);
}

void CStatusBar::UpdateIndicators() {
  for (size_t i = 0; i < items_.size(); ++i) {
    // Stays 0 for the message pane and for indicators of no lock key, whose texts are left alone.
    int key = 0;
    if (ids_[i] == ID_INDICATOR_CAPS) key = Qt::Key_CapsLock;
    if (ids_[i] == ID_INDICATOR_NUM) key = Qt::Key_NumLock;
    if (ids_[i] == ID_INDICATOR_SCRL) key = Qt::Key_ScrollLock;
    if (key != 0) items_[i]->SetWindowText(g_locks[key] ? indicatorTexts_[i].c_str() : "");
  }
}
