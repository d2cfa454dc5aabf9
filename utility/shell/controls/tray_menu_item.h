// CTrayMenuItem: the item-data record of an entry of the tray icon's menus,
// measured and drawn by CMenuXP from what it holds. A record whose
// signature word is not kSignature is not one and is left alone.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

class CTrayMenuItem {
 public:
  static constexpr DWORD kSignature = 0x0505A0A0;

  CTrayMenuItem() = default;
  CTrayMenuItem(UINT commandId, const std::string& text, HICON icon = nullptr)
      : m_nCommandId(commandId), m_strText(text), m_hIcon(icon) {}
  virtual ~CTrayMenuItem() = default;

  // The separator entry: every flag clear but the separator flag, no text,
  // no icon.
  static CTrayMenuItem* NewSeparator() {
    auto* item = new CTrayMenuItem;
    item->m_bSeparator = true;
    return item;
  }

  DWORD m_dwSignature = kSignature;
  UINT m_nCommandId = 0;
  bool m_bSeparator = false;
  bool m_bSideBar = false;
  bool m_bIconOnly = false;
  std::string m_strText;
  HICON m_hIcon = nullptr;
  int m_nIconSize = 16;
};
