// Menu resources; see menu_templates.h.
#include "platform/afx/dialogs/menu_templates.h"

#include <map>
#include <mutex>

namespace afx {

namespace {

// Stores menu templates by id and turns one into a live menu. Loading looks the id up, creates an
// empty menu and appends the items depth first. Registration and lookup both take the lock.
std::mutex g_lock;

std::map<UINT, MenuTemplate>& templates() {
  static auto* t = new std::map<UINT, MenuTemplate>;
  return *t;
}

void AppendItems(HMENU menu, const std::vector<MenuTemplateItem>& items) {
  for (const MenuTemplateItem& item : items) {
    if (!item.items.empty()) {
      // The sub-menu must exist before the append below, as AppendMenuA refuses MF_POPUP with an
      // unknown handle.
      HMENU sub = CreatePopupMenu();
      AppendItems(sub, item.items);
      AppendMenuA(menu, MF_POPUP | item.flags, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
    } else if (item.text.empty()) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING | item.flags, item.id, item.text.c_str());
    }
  }
}

}  // namespace

void RegisterMenuTemplate(const MenuTemplate& menuTemplate) {
  std::lock_guard lock(g_lock);
  // Map nodes stay in place, so a pointer from FindMenuTemplate survives later insertions;
  // registering the same id again overwrites what it points to.
  templates()[menuTemplate.id] = menuTemplate;
}

const MenuTemplate* FindMenuTemplate(UINT id) {
  std::lock_guard lock(g_lock);
  auto it = templates().find(id);
  return it == templates().end() ? nullptr : &it->second;
}

}  // namespace afx

HMENU CreateMenu() { return CreatePopupMenu(); }

HMENU LoadMenuA(HINSTANCE, UINT id) {
  const afx::MenuTemplate* found = afx::FindMenuTemplate(id);
  if (found == nullptr) return nullptr;
  HMENU menu = CreateMenu();
  afx::AppendItems(menu, found->items);
  return menu;
}
