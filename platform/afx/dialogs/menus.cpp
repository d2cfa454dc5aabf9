// Popup menus and their tracking; see menus.h.
#include "platform/afx/dialogs/menus.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/afx/input/keyboard.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/desktop/system_parameters.h"

namespace {

// Keeps menus in a table keyed by handle and runs them as popup windows. The handle functions and
// CMenu look a menu up in the table before they touch its items, so an unknown handle fails
// instead of being dereferenced. TrackPopupMenu opens a PopupMenuWindow, which lays the items out,
// then blocks in its own modal loop until a mouse or key handler calls Finish. A sub-menu is a
// nested window with a nested loop, linked to its parent so that one choice can end the whole
// chain. Highlight state lives in the items themselves and is cleared when tracking ends.
struct Item {
  UINT type = MFT_STRING;  // MFT_ bits
  UINT state = 0;          // MFS_ bits
  UINT id = 0;
  HMENU subMenu = nullptr;
  ULONG_PTR data = 0;
  std::string text;
};

struct Menu {
  std::vector<Item> items;
  // The attached CMenu, not owned. Attach sets it, Detach clears it, and owner-draw routing goes
  // through it.
  CMenu* object = nullptr;
};

// Owns the menus. Each is held by pointer, so its address, which is also its handle, stays the
// same when the table rehashes. The table is never destroyed, so a CMenu that lives until program
// exit can still look up its handle.
std::unordered_map<HMENU, std::unique_ptr<Menu>>& menus() {
  static auto* m = new std::unordered_map<HMENU, std::unique_ptr<Menu>>;
  return *m;
}

Menu* Find(HMENU handle) {
  auto it = menus().find(handle);
  return it == menus().end() ? nullptr : it->second.get();
}

// By id, the first match wins; separators and sub-menu items are skipped and sub-menus are not
// searched. The result points into the item vector, so an append to the same menu can invalidate
// it.
Item* ItemOf(HMENU handle, UINT item, bool byPosition) {
  Menu* m = Find(handle);
  if (m == nullptr) return nullptr;
  if (byPosition) return item < m->items.size() ? &m->items[item] : nullptr;
  for (Item& i : m->items)
    if (!(i.type & MFT_SEPARATOR) && i.subMenu == nullptr && i.id == item) return &i;
  return nullptr;
}

// The menu whose owner-drawn items are being measured (WM_MEASUREITEM does
// not name the menu).
HMENU g_measuring = nullptr;

}  // namespace

HMENU CreatePopupMenu() {
  auto menu = std::make_unique<Menu>();
  HMENU handle = reinterpret_cast<HMENU>(menu.get());
  menus()[handle] = std::move(menu);
  return handle;
}

BOOL DestroyMenu(HMENU handle) {
  Menu* m = Find(handle);
  if (m == nullptr) return FALSE;
  // Sub-menu handles are copied out first, because erasing the menu frees the items that hold
  // them.
  std::vector<HMENU> subs;
  for (const Item& i : m->items)
    if (i.subMenu != nullptr) subs.push_back(i.subMenu);
  // Clearing the object's handle keeps its destructor from destroying the menu a second time.
  if (m->object != nullptr) m->object->m_hMenu = nullptr;
  menus().erase(handle);
  for (HMENU sub : subs) DestroyMenu(sub);
  return TRUE;
}

BOOL IsMenu(HMENU handle) { return Find(handle) != nullptr ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = Find(handle);
  if (m == nullptr) return FALSE;
  Item item;
  // The MF_ and MFT_ constants share their bit values, so the type and state bits are taken from
  // the flags by masking alone.
  item.type = flags & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_MENUBREAK | MFT_MENUBARBREAK);
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  if (flags & MF_POPUP) {
    item.subMenu = reinterpret_cast<HMENU>(id);
    if (Find(item.subMenu) == nullptr) return FALSE;
    // A sub-menu item has no command id; GetMenuItemID reports the same -1 for it.
    item.id = static_cast<UINT>(-1);
  } else {
    item.id = static_cast<UINT>(id);
  }
  if (flags & MF_OWNERDRAW) {
    // For an owner-drawn item the text argument is opaque data: the pointer value is stored and
    // the characters are never read here.
    item.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (text != nullptr && !(flags & MF_SEPARATOR)) {
    item.text = text;
  }
  m->items.push_back(std::move(item));
  return TRUE;
}

int GetMenuItemCount(HMENU handle) {
  Menu* m = Find(handle);
  return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

// Fills just the fields that fMask asks for, and fails if cbSize is smaller than the structure.
BOOL GetMenuItemInfoA(HMENU handle, UINT item, BOOL byPosition, MENUITEMINFOA* info) {
  Item* i = ItemOf(handle, item, byPosition != FALSE);
  if (i == nullptr || info == nullptr || info->cbSize < sizeof(MENUITEMINFOA)) return FALSE;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = i->type;
  if (info->fMask & MIIM_STATE) info->fState = i->state;
  if (info->fMask & MIIM_ID) info->wID = i->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = i->subMenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = i->data;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData != nullptr && info->cch > 0) {
      // Copies at most cch - 1 characters plus a terminator, then reports the full length. For the
      // text "Options" and cch 4 the buffer gets "Opt" and cch becomes 7. A null buffer gets the
      // length alone, so a caller can size its buffer first.
      const size_t n = std::min<size_t>(i->text.size(), info->cch - 1);
      std::memcpy(info->dwTypeData, i->text.data(), n);
      info->dwTypeData[n] = '\0';
    }
    info->cch = static_cast<UINT>(i->text.size());
  }
  return TRUE;
}

HMENU GetSubMenu(HMENU handle, int position) {
  Item* i = position >= 0 ? ItemOf(handle, static_cast<UINT>(position), true) : nullptr;
  return i != nullptr ? i->subMenu : nullptr;
}

UINT GetMenuItemID(HMENU handle, int position) {
  Item* i = position >= 0 ? ItemOf(handle, static_cast<UINT>(position), true) : nullptr;
  return i != nullptr && i->subMenu == nullptr ? i->id : static_cast<UINT>(-1);
}

BOOL SetMenuDefaultItem(HMENU handle, UINT item, UINT byPosition) {
  Menu* m = Find(handle);
  if (m == nullptr) return FALSE;
  // At most one item is the default, so the old mark goes first. Item -1 stops there and leaves no
  // default; an item that is not found returns FALSE with the old mark already cleared.
  for (Item& i : m->items) i.state &= ~MFS_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  Item* chosen = ItemOf(handle, item, byPosition != 0);
  if (chosen == nullptr) return FALSE;
  chosen->state |= MFS_DEFAULT;
  return TRUE;
}

UINT EnableMenuItem(HMENU handle, UINT item, UINT flags) {
  Item* i = ItemOf(handle, item, (flags & MF_BYPOSITION) != 0);
  if (i == nullptr) return static_cast<UINT>(-1);
  // Both bits are replaced together. MF_ENABLED is 0, so passing it clears them. The old bits are
  // returned, or -1 when the item is not found.
  const UINT previous = i->state & (MF_GRAYED | MF_DISABLED);
  i->state = (i->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

DWORD CheckMenuItem(HMENU handle, UINT item, UINT flags) {
  Item* i = ItemOf(handle, item, (flags & MF_BYPOSITION) != 0);
  if (i == nullptr) return static_cast<DWORD>(-1);
  const DWORD previous = i->state & MF_CHECKED;
  i->state = (i->state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

// CMenu.

const CRuntimeClass CMenu::classCMenu = {"CMenu", nullptr};
const CRuntimeClass* CMenu::GetRuntimeClass() const { return RUNTIME_CLASS(CMenu); }

// The object destroys its menu with it; call Detach first to keep the menu alive.
CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandlePermanent(HMENU handle) {
  Menu* m = Find(handle);
  return m != nullptr ? m->object : nullptr;
}

BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

// Fails when this object already holds a menu or the handle is unknown. CreatePopupMenu relies on
// this to link the new menu to the object.
BOOL CMenu::Attach(HMENU handle) {
  Menu* m = Find(handle);
  if (m_hMenu != nullptr || m == nullptr) return FALSE;
  m_hMenu = handle;
  m->object = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU handle = m_hMenu;
  if (Menu* m = Find(handle)) m->object = nullptr;
  m_hMenu = nullptr;
  return handle;
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detaching first breaks both links, so the global function has no object left to update.
  HMENU handle = Detach();
  return ::DestroyMenu(handle);
}

// Tracking.

namespace {

constexpr int kBorder = 3;

// The place of one item in the window. Hit testing and highlighting use positions in laid_; index
// leads from there to the item in the menu.
struct Laid {
  RECT rect;
  size_t index;
};

// One open menu level. The object lives on the stack of the code that opened it, and Run returns
// after the level has been finished.
class PopupMenuWindow : public CWnd {
 public:
  PopupMenuWindow(HMENU menu, HWND owner, PopupMenuWindow* parent) : menu_(menu), owner_(owner), parent_(parent) {}

  // The chosen id, or 0 when the menu was dismissed.
  UINT Run(int x, int y);

  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnMouseMove(UINT, POINT p);
  void OnLButtonUp(UINT, POINT p);
  LRESULT OnKeyDown(WPARAM key, LPARAM);
  // WM_CLOSE ends the whole chain with nothing chosen.
  LRESULT OnDismiss(WPARAM, LPARAM) {
    Finish(0, true);
    return 0;
  }

 protected:
  QWidget* CreateWidget(QWidget*, DWORD, DWORD) override {
    auto* w = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    // Without tracking, Qt reports moves only while a button is down, and the highlight could not
    // follow the pointer.
    w->setMouseTracking(true);
    w->setFocusPolicy(Qt::StrongFocus);
    return w;
  }
  DECLARE_MESSAGE_MAP()

 private:
  void Layout(SIZE* size);
  int HitTest(POINT p) const;
  void Hilite(int index);
  void Choose(int index);
  void Finish(UINT id, bool all);
  UINT ItemState(const Item& item) const;

  HMENU menu_;
  HWND owner_;
  // The level that opened this sub-menu, or null for the outermost one.
  PopupMenuWindow* parent_;
  std::vector<Laid> laid_;
  int hilite_ = -1;
  UINT chosen_ = 0;
  bool done_ = false;
  // Set only while Run is in or about to enter its loop; Finish must check it.
  afx::ModalLoop* loop_ = nullptr;
};

// The open levels, outermost first, so the back is the innermost.
std::vector<PopupMenuWindow*> g_tracked;

BEGIN_MESSAGE_MAP(PopupMenuWindow, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(WM_KEYDOWN, OnKeyDown)
  ON_MESSAGE(WM_CLOSE, OnDismiss)
END_MESSAGE_MAP()

UINT PopupMenuWindow::ItemState(const Item& item) const {
  UINT state = 0;
  if (item.state & MF_GRAYED) state |= ODS_GRAYED;
  if (item.state & MF_DISABLED) state |= ODS_DISABLED;
  if (item.state & MF_CHECKED) state |= ODS_CHECKED;
  if (item.state & MFS_DEFAULT) state |= ODS_DEFAULT;
  if (item.state & MFS_HILITE) state |= ODS_SELECTED;
  return state;
}

// Stacks items downwards and starts a new column at a break item. The window is as wide as all
// columns together and as high as the tallest, plus the border on each side.
void PopupMenuWindow::Layout(SIZE* size) {
  Menu* m = Find(menu_);
  laid_.clear();
  int x = kBorder, y = kBorder, columnWidth = 0, height = 0;
  std::vector<size_t> column;
  // The width of a column is known only after its last item, so the right edges are set here. With
  // items 80 and 120 wide starting at x = 3, both become 120 wide and the next column starts at
  // 123.
  auto closeColumn = [&] {
    for (size_t k : column) laid_[k].rect.right = laid_[k].rect.left + columnWidth;
    x += columnWidth;
    column.clear();
    columnWidth = 0;
    y = kBorder;
  };
  CDC screen;
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  CFont menuFont;
  menuFont.CreateFontIndirect(&metrics.lfMenuFont);
  screen.SelectObject(&menuFont);
  for (size_t k = 0; k < m->items.size(); ++k) {
    const Item& item = m->items[k];
    if (k > 0 && (item.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) closeColumn();
    UINT w = 0, h = 0;
    if (item.type & MFT_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.data};
      // Set just around the synchronous send, so that RouteMenuOwnerDraw can find the CMenu being
      // measured.
      g_measuring = menu_;
      ::SendMessageA(owner_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      g_measuring = nullptr;
      // The check-mark width less one is added, in unsigned arithmetic.
      w = mis.itemWidth + static_cast<UINT>(GetSystemMetrics(SM_CXMENUCHECK) - 1);
      h = mis.itemHeight;
    } else if (item.type & MFT_SEPARATOR) {
      h = 9;
    } else {
      RECT r{0, 0, 0, 0};
      screen.DrawText(item.text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
      w = static_cast<UINT>(r.right + 2 * GetSystemMetrics(SM_CXMENUCHECK) + 8);
      h = static_cast<UINT>(std::max<LONG>(r.bottom + 4, GetSystemMetrics(SM_CYMENUCHECK) + 4));
    }
    // The cap is applied while the values are still unsigned. A size that wrapped below zero, such
    // as 4294967290, becomes 4000 instead of a negative width.
    const int iw = static_cast<int>(std::min<UINT>(w, 4000)), ih = static_cast<int>(std::min<UINT>(h, 4000));
    laid_.push_back({RECT{x, y, x + iw, y + ih}, k});
    column.push_back(laid_.size() - 1);
    columnWidth = std::max(columnWidth, iw);
    y += ih;
    height = std::max(height, y - kBorder);
  }
  // The last column has no break item after it, so it is closed here.
  closeColumn();
  *size = SIZE{x + kBorder, height + 2 * kBorder};
}

UINT PopupMenuWindow::Run(int x, int y) {
  SIZE size{0, 0};
  // The window starts at 1 by 1 and gets its real size after Layout. A failed creation returns 0,
  // the same as a dismissed menu.
  if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, WS_POPUP, RECT{0, 0, 1, 1}, nullptr, 0)) return 0;
  Layout(&size);
  // Within the screen of the point.
  QRect area(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (QScreen* s = QGuiApplication::screenAt(QPoint(x, y))) area = s->geometry();
  // A menu that would cross the right edge opens to the left of the point: on a screen 1920 wide,
  // x = 1900 with a width of 200 becomes 1700. The + 1 is there because QRect::right() is the last
  // pixel inside, here 1919.
  if (x + size.cx > area.right() + 1) x = std::max(area.left(), x - static_cast<int>(size.cx));
  if (y + size.cy > area.bottom() + 1) y = std::max(area.top(), y - static_cast<int>(size.cy));
  MoveWindow(x, y, size.cx, size.cy, FALSE);
  g_tracked.push_back(this);
  ShowWindow(SW_SHOW);
  SetFocus();
  afx::ModalLoop loop;
  loop_ = &loop;
  // Showing or focusing the window may already have led to Finish, before there was a loop to
  // exit; entering the loop then would wait for an end that has passed.
  if (!done_) loop.Run();
  loop_ = nullptr;
  g_tracked.erase(std::remove(g_tracked.begin(), g_tracked.end(), this), g_tracked.end());
  // The menu is looked up again because a handler may have destroyed it during the loop. The
  // highlight is stored in its items and would otherwise show at the next opening.
  if (Menu* m = Find(menu_))
    for (Item& i : m->items) i.state &= ~MFS_HILITE;
  DestroyWindow();
  return chosen_;
}

// Records the result and asks the loop to exit; the window itself is destroyed in Run. With all
// set, every ancestor gets the same id and ends too.
void PopupMenuWindow::Finish(UINT id, bool all) {
  chosen_ = id;
  done_ = true;
  if (loop_ != nullptr) loop_->Exit();
  if (all && parent_ != nullptr) parent_->Finish(id, true);
}

int PopupMenuWindow::HitTest(POINT p) const {
  for (size_t k = 0; k < laid_.size(); ++k)
    if (PtInRect(&laid_[k].rect, p)) return static_cast<int>(k);
  return -1;
}

void PopupMenuWindow::Hilite(int index) {
  Menu* m = Find(menu_);
  if (m == nullptr || index == hilite_) return;
  for (Item& i : m->items) i.state &= ~MFS_HILITE;
  hilite_ = index;
  if (index >= 0) {
    // A separator can be the current position, but it never gets the highlight bit.
    Item& item = m->items[laid_[static_cast<size_t>(index)].index];
    if (!(item.type & MFT_SEPARATOR)) item.state |= MFS_HILITE;
  }
  Invalidate(FALSE);
}

void PopupMenuWindow::Choose(int index) {
  Menu* m = Find(menu_);
  if (m == nullptr || index < 0) return;
  const Item& item = m->items[laid_[static_cast<size_t>(index)].index];
  // A click on a separator or an unavailable item is ignored and the menu stays open.
  if ((item.type & MFT_SEPARATOR) || (item.state & (MF_GRAYED | MF_DISABLED))) return;
  if (item.subMenu != nullptr) {
    RECT window;
    GetWindowRect(&window);
    const RECT& r = laid_[static_cast<size_t>(index)].rect;
    PopupMenuWindow sub(item.subMenu, owner_, this);
    // Moving up by the border lines the first sub-menu item up with the item that opened it, since
    // Layout starts items at y = kBorder.
    const UINT id = sub.Run(window.left + r.right, window.top + r.top - kBorder);
    // Escape in the sub-menu gives 0 and leaves done_ false, so this level stays open. If the
    // whole chain was dismissed, the sub-menu has already set done_ here.
    if (id != 0 || done_) Finish(id, false);
    return;
  }
  Finish(item.id, true);
}

void PopupMenuWindow::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  // The whole client area is filled here because OnEraseBkgnd leaves the background alone.
  dc.FillSolidRect(&client, GetSysColor(COLOR_MENU));
  RECT frame = client;
  dc.DrawEdge(&frame, EDGE_RAISED, BF_RECT);
  Menu* m = Find(menu_);
  if (m == nullptr) return;
  // Keeps item drawing, the owner's included, off the raised frame.
  dc.IntersectClipRect(kBorder, kBorder, client.right - kBorder, client.bottom - kBorder);
  for (const Laid& l : laid_) {
    const Item& item = m->items[l.index];
    if (item.type & MFT_OWNERDRAW) {
      // The menu handle travels in hwndItem, where RouteMenuOwnerDraw reads it back.
      DRAWITEMSTRUCT dis{ODT_MENU, 0, item.id, ODA_DRAWENTIRE, ItemState(item), reinterpret_cast<HWND>(menu_),
                         dc.m_hDC, l.rect, item.data};
      ::SendMessageA(owner_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    RECT r = l.rect;
    if (item.type & MFT_SEPARATOR) {
      // Centres the line: a separator 9 high at y = 50 draws it at 54.
      r.top += (r.bottom - r.top) / 2;
      dc.DrawEdge(&r, EDGE_ETCHED, BF_TOP);
      continue;
    }
    const bool selected = (item.state & MFS_HILITE) != 0;
    dc.FillSolidRect(&r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    dc.SetBkMode(TRANSPARENT);
    // Grey text takes precedence over the highlight colour.
    dc.SetTextColor(GetSysColor((item.state & MF_GRAYED) ? COLOR_GRAYTEXT
                                : selected               ? COLOR_HIGHLIGHTTEXT
                                                         : COLOR_MENUTEXT));
    r.left += GetSystemMetrics(SM_CXMENUCHECK) + 4;
    dc.DrawText(item.text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
  }
}

void PopupMenuWindow::OnMouseMove(UINT, POINT p) { Hilite(HitTest(p)); }

void PopupMenuWindow::OnLButtonUp(UINT, POINT p) {
  RECT client;
  GetClientRect(&client);
  // A release outside closes all levels. One on the border hits no item, and Choose ignores the
  // -1.
  if (!PtInRect(&client, p)) {
    Finish(0, true);
    return;
  }
  Choose(HitTest(p));
}

LRESULT PopupMenuWindow::OnKeyDown(WPARAM key, LPARAM) {
  Menu* m = Find(menu_);
  if (m == nullptr || laid_.empty()) return 0;
  const int n = static_cast<int>(laid_.size());
  auto selectable = [&](int k) { return !(m->items[laid_[static_cast<size_t>(k)].index].type & MFT_SEPARATOR); };
  switch (key) {
    case VK_ESCAPE:
      Finish(0, false);
      break;
    case VK_DOWN:
    case VK_UP: {
      const int step = key == VK_DOWN ? 1 : -1;
      int k = hilite_;
      for (int tries = 0; tries < n; ++tries) {
        // Steps with wrap-around. With 5 items and no highlight, Down gives (-1 + 1 + 5) % 5 = 0,
        // and Up first takes -1 as 0, giving (0 - 1 + 5) % 5 = 4. The limit of n tries ends the
        // search when all items are separators.
        k = ((k < 0 && step < 0 ? 0 : k) + step + n) % n;
        if (selectable(k)) break;
      }
      Hilite(k);
      break;
    }
    case VK_RETURN:
    case VK_RIGHT:
      Choose(hilite_);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (Find(handle) == nullptr || !afx::IsGuiThread()) return FALSE;
  // Sent, not posted, so the owner can enable or check items before they are measured and shown.
  SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), 0);
  PopupMenuWindow popup(handle, owner, nullptr);
  const UINT id = popup.Run(x, y);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  // Only the low 16 bits of the id fit in WM_COMMAND.
  if (id != 0 && !(flags & TPM_NONOTIFY)) PostMessageA(owner, WM_COMMAND, MAKELONG(static_cast<WORD>(id), 0), 0);
  return id != 0 ? TRUE : FALSE;
}

namespace afx {

CWnd* TrackedMenuWindow() { return g_tracked.empty() ? nullptr : g_tracked.back(); }

// WM_DRAWITEM names its menu in hwndItem; WM_MEASUREITEM does not, so it can be routed only while
// Layout is sending it.
bool RouteMenuOwnerDraw(UINT message, LPARAM lParam) {
  if (lParam == 0) return false;
  if (message == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (dis->CtlType != ODT_MENU) return false;
    CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(dis->hwndItem));
    if (menu == nullptr) return false;
    menu->DrawItem(dis);
    return true;
  }
  if (message == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (mis->CtlType != ODT_MENU) return false;
    CMenu* menu = CMenu::FromHandlePermanent(g_measuring);
    if (menu == nullptr) return false;
    menu->MeasureItem(mis);
    return true;
  }
  return false;
}

}  // namespace afx
