// Menu resources, as a resource script gives them: a menu bar's items, each
// a sub-menu of command items and separators. The program registers its
// menus by id; LoadMenu builds a fresh menu bar from one (destroyed with
// DestroyMenu, sub-menus included).
#pragma once

#include <string>
#include <vector>

#include "platform/afx/dialogs/menus.h"

namespace afx {

struct MenuTemplateItem {
  std::string text;  // empty for a separator
  UINT id = 0;       // the command; 0 for a sub-menu or a separator
  std::vector<MenuTemplateItem> items;  // a sub-menu's items
  UINT flags = 0;    // MF_GRAYED, MF_CHECKED
};

inline MenuTemplateItem MenuCommand(const char* text, UINT id) { return {text, id, {}, 0}; }
inline MenuTemplateItem MenuSeparator() { return {"", 0, {}, 0}; }
inline MenuTemplateItem MenuPopup(const char* text, std::vector<MenuTemplateItem> items) {
  return {text, 0, std::move(items), 0};
}

struct MenuTemplate {
  UINT id;
  std::vector<MenuTemplateItem> items;
};

void RegisterMenuTemplate(const MenuTemplate& menuTemplate);
const MenuTemplate* FindMenuTemplate(UINT id);

}  // namespace afx

// A menu bar: a menu whose items open sub-menus.
HMENU CreateMenu();
// The registered menu of the id; nullptr when none is registered.
HMENU LoadMenuA(HINSTANCE instance, UINT id);
#define LoadMenu LoadMenuA
