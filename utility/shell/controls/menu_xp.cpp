// CMenuXP; see menu_xp.h.
#include "utility/shell/controls/menu_xp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/afx/desktop/system_parameters.h"

// Builds popup menus whose entries carry a pointer to a CTrayMenuItem as item data, and answers
// the system's measure and draw requests from that record. The Append methods hand the pointer to
// the system; MeasureItem and DrawItem later get it back through ItemOf, which rejects data
// without the signature. DrawItem then calls the virtual Draw helpers in layers: background, icon
// column, button, icon or check mark, text. They share m_font, the colour fields, the background
// bitmap and m_nStyle, of which 0 and 2 have looks of their own. Records and sub-menus must come
// from new, since the destructor deletes them.
const CRuntimeClass CMenuXP::classCMenuXP = {"CMenuXP", RUNTIME_CLASS(CMenu)};
const CRuntimeClass* CMenuXP::GetRuntimeClass() const { return RUNTIME_CLASS(CMenuXP); }

namespace {

// A font of the device context for the life of the object.
struct FontIn {
  CDC* dc;
  CFont* old;
  FontIn(CDC* d, CFont* font) : dc(d), old(d->SelectObject(font)) {}
  // Declared after the CFont it selects, this object is destroyed first, so the font has left the
  // device context before it is deleted. A failed selection leaves old null and nothing to put
  // back.
  ~FontIn() {
    if (old != nullptr) dc->SelectObject(old);
  }
};

// Changes only the weight, so the bold face keeps the height and name of the given font. The
// caller passes an empty CFont and owns the result.
void MakeBold(const CFont& font, CFont* bold) {
  LOGFONTA lf{};
  font.GetLogFont(&lf);
  lf.lfWeight = FW_BOLD;
  bold->CreateFontIndirect(&lf);
}

}  // namespace

// The system colours are copied once, so a later change of the desktop colours shows only if the
// fields are set again.
CMenuXP::CMenuXP()
    : m_crBackground(GetSysColor(COLOR_MENU)),
      m_crSelectedBack(GetSysColor(COLOR_HIGHLIGHT)),
      m_crText(GetSysColor(COLOR_MENUTEXT)),
      m_crSelectedText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_crDisabledText(GetSysColor(COLOR_GRAYTEXT)),
      m_crIconColumn(GetSysColor(COLOR_MENU)) {
  NONCLIENTMETRICSA metrics{};
  // The call reads cbSize to learn which layout of the structure to fill, so it must be set first.
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  m_font.CreateFontIndirect(&metrics.lfMenuFont);
}

// Needs m_hMenu to be still valid, because the records and sub-menus are found only through the
// menu's own entries.
CMenuXP::~CMenuXP() {
  if (m_hBackBitmap != nullptr) DeleteObject(m_hBackBitmap);
  m_hBackBitmap = nullptr;
  if (m_hMenu != nullptr) {
    const int count = ::GetMenuItemCount(m_hMenu);
    for (int i = 0; i < count; ++i) {
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU;
      if (!::GetMenuItemInfoA(m_hMenu, static_cast<UINT>(i), TRUE, &info)) continue;
      if ((info.fType & MFT_OWNERDRAW) && ItemOf(info.dwItemData) != nullptr)
        delete reinterpret_cast<CTrayMenuItem*>(info.dwItemData);
      // A popup entry has both a record and a sub-menu, so one pass may free two objects. The
      // deleted sub-menu repeats this walk for its own entries, and so a whole tree goes with its
      // root. Sub-menus of another class are left alone.
      CMenu* sub = CMenu::FromHandlePermanent(info.hSubMenu);
      if (sub != nullptr && sub->IsKindOf(RUNTIME_CLASS(CMenuXP))) delete sub;
    }
  }
}

// Gives null for null data and for a foreign signature alike, so callers need a single test. Other
// data must point to readable memory, since the signature is read through it.
CTrayMenuItem* CMenuXP::ItemOf(ULONG_PTR data) {
  auto* item = reinterpret_cast<CTrayMenuItem*>(data);
  return item != nullptr && item->m_dwSignature == CTrayMenuItem::kSignature ? item : nullptr;
}

// Reads and clears the pending breaks together, so that one BreakNext or BarBreakNext call affects
// one entry.
UINT CMenuXP::BreakFlags() {
  UINT flags = 0;
  if (m_bBreakNext) flags |= MF_MENUBREAK;
  if (m_bBarBreakNext) flags |= MF_MENUBARBREAK;
  m_bBreakNext = FALSE;
  m_bBarBreakNext = FALSE;
  return flags;
}

BOOL CMenuXP::AppendItem(UINT flags, CTrayMenuItem* item) {
  // Tested before BreakFlags runs, so a refused call leaves a pending break for the next item.
  if (item == nullptr) return FALSE;
  // With MF_OWNERDRAW the system keeps the last argument as item data and does not read it as a
  // string.
  return AppendMenu(flags | MF_OWNERDRAW | BreakFlags(), item->m_nCommandId, reinterpret_cast<LPCSTR>(item));
}

BOOL CMenuXP::AppendSeparator() {
  // A separator drops a pending break without using it, so BreakNext has to be called after the
  // separator, not before.
  m_bBreakNext = FALSE;
  m_bBarBreakNext = FALSE;
  return AppendMenu(MF_SEPARATOR | MF_OWNERDRAW, 0, reinterpret_cast<LPCSTR>(CTrayMenuItem::NewSeparator()));
}

BOOL CMenuXP::AppendPopup(UINT flags, CMenuXP* subMenu, CTrayMenuItem* item) {
  if (subMenu == nullptr || item == nullptr) return FALSE;
  // With MF_POPUP the identifier argument carries the sub-menu's handle. The sub-menu object must
  // stay attached to that handle, because FindMenu and the destructor look it up from there.
  return AppendMenu(flags | MF_POPUP | MF_OWNERDRAW | BreakFlags(), reinterpret_cast<UINT_PTR>(subMenu->m_hMenu),
                    reinterpret_cast<LPCSTR>(item));
}

BOOL CMenuXP::AppendSideBar(CTrayMenuItem* item) {
  if (item == nullptr) return FALSE;
  // The bar is a separator, so it cannot be chosen. The break set here is used by the next
  // AppendItem or AppendPopup, which starts a new column beside the bar; an AppendSeparator in
  // between would clear it.
  m_bBreakNext = TRUE;
  m_bBarBreakNext = FALSE;
  return AppendMenu(MF_SEPARATOR | MF_OWNERDRAW, 0, reinterpret_cast<LPCSTR>(item));
}

void CMenuXP::SetMenuFont(const LOGFONTA& font) {
  // The wrapper has to give up its old font before it takes a new handle.
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&font);
}

// The bitmap stays selected in m_dcBack for DrawBackground to copy from, so the caller must not
// delete it or select it elsewhere. Null removes it and brings the plain background colour back.
void CMenuXP::SetBackgroundBitmap(HBITMAP bitmap) {
  if (bitmap != nullptr) {
    if (!backDcMade_) {
      m_dcBack.CreateCompatibleDC(nullptr);
      backDcMade_ = true;
    }
    m_hBackBitmap = bitmap;
    m_dcBack.SelectObject(bitmap);
  } else if (m_hBackBitmap != nullptr) {
    // The device context goes first, because GDI does not delete a bitmap that is still selected
    // into one.
    m_dcBack.DeleteDC();
    backDcMade_ = false;
    DeleteObject(m_hBackBitmap);
    m_hBackBitmap = nullptr;
  }
}

// Looks through this menu's own commands before entering any sub-menu, so an identifier found here
// wins over the same one deeper down. The result is the menu that holds the command, not the
// command's position.
CMenu* CMenuXP::FindMenu(UINT commandId) {
  const int count = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < count; ++i)
    if (::GetSubMenu(m_hMenu, i) == nullptr && GetMenuItemID(i) == commandId) return this;
  for (int i = 0; i < count; ++i) {
    CMenu* sub = CMenu::FromHandlePermanent(::GetSubMenu(m_hMenu, i));
    // Plain commands have no sub-menu and are skipped here. Commands inside sub-menus of another
    // class are not found.
    if (sub == nullptr || !sub->IsKindOf(RUNTIME_CLASS(CMenuXP))) continue;
    if (CMenu* found = static_cast<CMenuXP*>(sub)->FindMenu(commandId)) return found;
  }
  return nullptr;
}

// The reply holds the item's position in the low word and the action in the high word; 0 tells the
// system that no item took the key. Case is ignored.
LRESULT CMenuXP::OnMenuChar(UINT character, UINT, CMenu* menu) {
  if (menu == nullptr) return 0;
  const int wanted = std::tolower(static_cast<unsigned char>(character));
  std::vector<int> matches;
  int hilite = -1;
  const int count = ::GetMenuItemCount(menu->m_hMenu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
    if (!menu->GetMenuItemInfo(static_cast<UINT>(i), &info, TRUE)) continue;
    // Noted before the record is checked, since the choice among several matches starts from this
    // position whatever the entry is.
    if (info.fState & MFS_HILITE) hilite = i;
    CTrayMenuItem* item = (info.fType & MFT_OWNERDRAW) ? ItemOf(info.dwItemData) : nullptr;
    if (item == nullptr) continue;
    const std::string& text = item->m_strText;
    // Written as k + 1 < size because size - 1 would wrap round for an empty text.
    for (size_t k = 0; k + 1 < text.size(); ++k)
      if (text[k] == '&' && std::tolower(static_cast<unsigned char>(text[k + 1])) == wanted) {
        matches.push_back(i);
        break;
      }
  }
  if (matches.empty()) return 0;
  if (matches.size() == 1) return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(matches[0]), MNC_EXECUTE));
  // Takes the first match below the highlighted item, else wraps to the top one. With matches 1, 4
  // and 6, a highlight on 4 gives 6, and a highlight on 6 or none at all gives 1.
  int chosen = matches[0];
  for (int m : matches)
    if (m > hilite) {
      chosen = m;
      break;
    }
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(chosen), MNC_SELECT));
}

void CMenuXP::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (mis == nullptr || mis->CtlType != ODT_MENU) return;
  CTrayMenuItem* item = ItemOf(mis->itemData);
  if (item == nullptr) return;
  const int size = item->m_nIconSize;
  if (item->m_bSideBar) {
    // The icon size doubles as the bar's width. Height 0 keeps the bar from stretching the menu;
    // DrawItem takes the real height from the clip box.
    mis->itemWidth = static_cast<UINT>(size);
    mis->itemHeight = 0;
  } else if (item->m_bSeparator) {
    mis->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENUCHECK) / 2);
    mis->itemWidth = 0;
  } else {
    // Every item is measured in bold, so the default item fits as well.
    CFont bold;
    MakeBold(m_font, &bold);
    CDC screen;
    FontIn font(&screen, &bold);
    RECT r{0, 0, 0, 0};
    screen.DrawText(item->m_strText.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    // With icon size 16 and a text of 80 by 15, the height is max(20, 15) = 20 and the width 80 +
    // 32 + 12 = 124, before the check-mark correction below.
    const int height = std::max<int>(size + 4, r.bottom - r.top);
    mis->itemHeight = static_cast<UINT>(height);
    mis->itemWidth = static_cast<UINT>(item->m_bIconOnly ? height : (r.right - r.left) + 2 * size + 12);
  }
  // The system adds the check-mark width to owner-drawn items.
  mis->itemWidth += static_cast<UINT>(1 - GetSystemMetrics(SM_CXMENUCHECK));
}

void CMenuXP::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (dis == nullptr || dis->CtlType != ODT_MENU) return;
  CTrayMenuItem* item = ItemOf(dis->itemData);
  if (item == nullptr) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  const RECT R = dis->rcItem;
  const int h = R.bottom - R.top;
  const int size = item->m_nIconSize;
  if (item->m_bSideBar) {
    RECT clip;
    dc->GetClipBox(&clip);
    DrawSideBar(dc, RECT{R.left, clip.top, R.right, clip.bottom}, item->m_hIcon, item->m_strText);
    return;
  }
  if (item->m_bSeparator) {
    DrawBackground(dc, R, FALSE, FALSE);
    RECT line = R;
    line.top += h / 2;
    dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    if (m_nStyle == 2) DrawIconColumn(dc, RECT{R.left, R.top, R.left + size + 4, R.top + size + 4}, FALSE, FALSE, FALSE);
    return;
  }
  const BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
  const BOOL disabled = (dis->itemState & ODS_GRAYED) != 0;
  const BOOL checked = (dis->itemState & ODS_CHECKED) != 0;
  DrawBackground(dc, R, selected, disabled);
  // The square is as wide as the row is high. A row is measured at least size + 4 high, so the
  // inset of 2 on each side leaves room for the icon: 20 gives 16. A taller row enlarges the icon.
  const RECT square{R.left, R.top, R.left + h, R.top + h};
  if (m_nStyle == 2) DrawIconColumn(dc, square, selected, disabled, checked);
  const RECT iconArea = item->m_bIconOnly ? R : square;
  if (item->m_hIcon != nullptr || checked) DrawButton(dc, iconArea, selected, disabled, checked);
  RECT inner = iconArea;
  InflateRect(&inner, -2, -2);
  if (item->m_hIcon != nullptr) {
    DrawIcon(dc, inner, item->m_hIcon, selected, disabled, checked);
  } else if (checked) {
    DrawCheckMark(dc, inner, selected);
  }
  if (!item->m_bIconOnly) {
    // In a row from 0 to 200 that is 20 high, with icon size 16, the text runs from 22 to 184.
    const RECT text{R.left + (iconArea.right - iconArea.left) + 2, R.top, R.right - size, R.bottom};
    DrawItemText(dc, text, item->m_strText, selected, disabled, (dis->itemState & ODS_DEFAULT) != 0);
  }
}

// A selected, enabled item gets the plain highlight even when there is a bitmap. In style 2 a
// selected but disabled item looks unselected, and a selected, enabled one also gets a black
// frame.
void CMenuXP::DrawBackground(CDC* dc, RECT r, BOOL selected, BOOL disabled) {
  if (m_hBackBitmap == nullptr || (selected && !disabled)) {
    COLORREF colour = selected ? m_crSelectedBack : m_crBackground;
    if (m_nStyle == 2 && selected && disabled) colour = m_crBackground;
    CBrush brush(colour);
    dc->FillRect(&r, &brush);
  } else {
    // The source row equals the target row, so neighbouring items show one continuous picture, not
    // the top of the bitmap again and again.
    dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &m_dcBack, 0, r.top, SRCCOPY);
  }
  if (m_nStyle == 2 && selected && !disabled) {
    HGDIOBJ pen = dc->SelectStockObject(BLACK_PEN);
    HGDIOBJ brush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&r);
    dc->SelectObject(pen);
    dc->SelectObject(brush);
  }
}

// Style 0 fills the icon area even in a selected row, so the highlight begins to the right of it.
// Style 2 marks a checked, unselected item by painting its icon area as if selected; a selected
// row already has that look.
void CMenuXP::DrawButton(CDC* dc, RECT r, BOOL selected, BOOL disabled, BOOL checked) {
  if (m_nStyle == 0) {
    CBrush brush(checked && !selected ? GetSysColor(COLOR_BTNHIGHLIGHT) : m_crBackground);
    dc->FillRect(&r, &brush);
  } else if (m_nStyle == 2) {
    if (!selected && checked && !disabled) DrawBackground(dc, r, TRUE, FALSE);
  }
}

void CMenuXP::DrawIcon(CDC* dc, RECT r, HICON icon, BOOL selected, BOOL, BOOL checked) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (m_nStyle == 2 && selected && !checked) {
    // The icon's dark silhouette: the icon on white in a monochrome bitmap,
    // laid through a shadow brush where the icon has pixels.
    CDC mono;
    mono.CreateCompatibleDC(dc);
    CBitmap bits;
    bits.CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = mono.SelectObject(bits.m_hObject);
    mono.PatBlt(0, 0, w, h, WHITENESS);
    mono.DrawIconEx(0, 0, icon, w, h, DI_NORMAL);
    // Set bits of a monochrome bitmap take the target's background colour when copied, so it must
    // be white for the empty parts of the icon to count as empty.
    const COLORREF bk = dc->SetBkColor(0xFFFFFF);
    CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
    CBrush* oldBrush = dc->SelectObject(&shadow);
    // The silhouette is laid down twice, one pixel apart, and the icon itself is then drawn one
    // pixel up and left, so that it seems to float above its shadow.
    dc->BitBlt(r.left + 1, r.top + 1, w, h, &mono, 0, 0, 0xB8074A);
    dc->BitBlt(r.left, r.top, w, h, &mono, 0, 0, 0xB8074A);
    dc->SelectObject(oldBrush);
    dc->SetBkColor(bk);
    // The bitmap is destroyed before the device context, so it has to be deselected by hand.
    mono.SelectObject(old);
    OffsetRect(&r, -1, -1);
  }
  dc->DrawIconEx(r.left, r.top, icon, w, h, DI_NORMAL);
}

void CMenuXP::DrawCheckMark(CDC* dc, RECT r, BOOL) {
  CPen pen(PS_SOLID, 1, 0x000000);
  CPen* old = dc->SelectObject(&pen);
  // Centres an 8 by 8 mark; three lines, each a pixel lower, make it thick. In a 16 by 16 area at
  // (2, 2) the first goes from (6, 9) through (8, 11) towards (13, 6).
  const int x = r.left + (r.right - r.left - 8) / 2, y = r.top + (r.bottom - r.top - 8) / 2;
  for (int down = 0; down < 3; ++down) {
    const POINT mark[3] = {{x + 0, y + 3 + down}, {x + 2, y + 5 + down}, {x + 7, y + 0 + down}};
    dc->Polyline(mark, 3);
  }
  dc->SelectObject(old);
}

void CMenuXP::DrawItemText(CDC* dc, RECT r, const std::string& text, BOOL selected, BOOL disabled, BOOL bold) {
  CFont boldFont;
  if (bold) MakeBold(m_font, &boldFont);
  FontIn font(dc, bold ? &boldFont : &m_font);
  const int mode = dc->SetBkMode(TRANSPARENT);
  // A light copy one pixel down and right makes disabled text look engraved. It is left out on a
  // highlighted row, but style 2 does not highlight disabled items and so keeps it.
  if (disabled && (!selected || m_nStyle == 2)) {
    RECT raised = r;
    OffsetRect(&raised, 1, 1);
    DrawMenuText(dc, raised, text, m_crSelectedText);
  }
  DrawMenuText(dc, r, text, disabled ? m_crDisabledText : selected ? m_crSelectedText : m_crText);
  dc->SetBkMode(mode);
}

void CMenuXP::DrawMenuText(CDC* dc, RECT r, const std::string& text, COLORREF colour) {
  const size_t tab = text.find('\t');
  dc->SetTextColor(colour);
  RECT left = r;
  // Without a tab, find gives npos and substr returns the whole text. Only the first tab splits; a
  // later one stays in the right part.
  dc->DrawText(text.substr(0, tab), &left, DT_SINGLELINE | DT_VCENTER);
  if (tab != std::string::npos) {
    RECT right = r;
    dc->DrawText(text.substr(tab + 1), &right, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
}

void CMenuXP::DrawIconColumn(CDC* dc, RECT r, BOOL selected, BOOL disabled, BOOL) {
  // A selected, enabled row keeps its highlight across the whole width, so the column must not
  // cover it.
  if (m_nStyle != 2 || (selected && !disabled)) return;
  CBrush brush(m_crIconColumn);
  dc->FillRect(&r, &brush);
}

// MulDiv rounds to the nearest, and steps 0 and 255 give exactly the two colours. From 192 to 0,
// step 128 gives 192 - 96 = 96.
COLORREF CMenuXP::GradientStep(COLORREF a, COLORREF b, int i) {
  auto channel = [i](int from, int to) { return static_cast<BYTE>(from + MulDiv(to - from, i, 255)); };
  return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
             channel(GetBValue(a), GetBValue(b)));
}

// In a bar 100 high, row 50 takes step 128 and row 99 step 253. In one 600 high, row 599 rounds to
// 256, which the limit brings back to 255. The height must not be 0.
int CMenuXP::GradientRowStep(int j, int height) { return std::min(255, MulDiv(256, j, height)); }

void CMenuXP::DrawSideBar(CDC* dc, RECT r, HICON, const std::string& text) {
  r.right += 3;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w > 0 && h > 0) {
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap gradient;
    // If the bitmap cannot be made, the gradient is left out but the text is still drawn.
    if (gradient.CreateBitmap(w, h, 1, 32, nullptr)) {
      HGDIOBJ old = memory.SelectObject(gradient.m_hObject);
      for (int j = 0; j < h; ++j)  // j counted from the bottom
        memory.FillSolidRect(0, h - 1 - j, w, 1, GradientStep(m_crSideBarStart, m_crSideBarEnd, GradientRowStep(j, h)));
      dc->BitBlt(r.left, r.top, w, h, &memory, 0, 0, SRCCOPY);
      memory.SelectObject(old);
    }
  }
  LOGFONTA lf{};
  lf.lfHeight = 16;
  // Angles are in tenths of a degree, counter-clockwise, so 900 turns the text to run upwards.
  // That is why TextOut below starts near the bottom edge.
  lf.lfEscapement = 900;
  lf.lfOrientation = 900;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  CFont turned;
  turned.CreateFontIndirect(&lf);
  FontIn font(dc, &turned);
  const COLORREF colour = dc->SetTextColor(0xFFFFFF);
  const int mode = dc->SetBkMode(TRANSPARENT);
  dc->TextOut(r.left + 2, r.bottom - 4, text.c_str(), static_cast<int>(text.size()));
  dc->SetBkMode(mode);
  dc->SetTextColor(colour);
}
