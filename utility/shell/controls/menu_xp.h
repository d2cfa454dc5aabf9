// CMenuXP: the program's owner-drawn popup menu. Every item is measured and
// drawn by the menu from its CTrayMenuItem: the system menu font and
// colours, an icon column at the left (the icon, or a drawn check mark),
// bold text for the default item, text after a tab right-aligned, etched
// separators, and an optional side bar with a colour gradient and text
// turned to read upwards. The menu owns its item records and its CMenuXP
// sub-menus and deletes them with itself.
#pragma once

#include <string>

#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/dialogs/menus.h"
#include "utility/shell/controls/tray_menu_item.h"

class CMenuXP : public CMenu {
 public:
  CMenuXP();
  ~CMenuXP() override;

  static const CRuntimeClass classCMenuXP;
  const CRuntimeClass* GetRuntimeClass() const override;

  BOOL AppendItem(UINT flags, CTrayMenuItem* item);
  BOOL AppendSeparator();
  BOOL AppendPopup(UINT flags, CMenuXP* subMenu, CTrayMenuItem* item);
  BOOL AppendSideBar(CTrayMenuItem* item);
  void BreakNext() { m_bBreakNext = TRUE; }
  void BarBreakNext() { m_bBarBreakNext = TRUE; }
  void SetMenuFont(const LOGFONTA& font);
  void SetBackgroundBitmap(HBITMAP bitmap);
  CMenu* FindMenu(UINT commandId);
  // WM_MENUCHAR for the owner: the item whose "&" mnemonic is the
  // character (MNC_EXECUTE), the next of several (MNC_SELECT), or 0.
  static LRESULT OnMenuChar(UINT character, UINT flags, CMenu* menu);

  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  // The gradient of the side bar: step i of 256 is each channel of from
  // plus MulDiv(to - from, i, 255); row j counted from the bottom of a bar
  // of height h takes step MulDiv(256, j, h), at most 255.
  static COLORREF GradientStep(COLORREF from, COLORREF to, int step);
  static int GradientRowStep(int rowFromBottom, int height);

  CFont m_font;
  COLORREF m_crBackground;
  COLORREF m_crSelectedBack;
  COLORREF m_crText;
  COLORREF m_crSelectedText;
  COLORREF m_crDisabledText;
  COLORREF m_crSideBarStart = 0xC00000;
  COLORREF m_crSideBarEnd = 0x000000;
  COLORREF m_crIconColumn;
  BOOL m_bBreakNext = FALSE;
  BOOL m_bBarBreakNext = FALSE;
  HBITMAP m_hBackBitmap = nullptr;
  CDC m_dcBack;
  int m_nStyle = 0;

 protected:
  virtual void DrawBackground(CDC* dc, RECT r, BOOL selected, BOOL disabled);
  virtual void DrawButton(CDC* dc, RECT r, BOOL selected, BOOL disabled, BOOL checked);
  virtual void DrawIcon(CDC* dc, RECT r, HICON icon, BOOL selected, BOOL disabled, BOOL checked);
  virtual void DrawSideBar(CDC* dc, RECT r, HICON icon, const std::string& text);
  virtual void DrawItemText(CDC* dc, RECT r, const std::string& text, BOOL selected, BOOL disabled, BOOL bold);
  virtual void DrawCheckMark(CDC* dc, RECT r, BOOL selected);
  virtual void DrawMenuText(CDC* dc, RECT r, const std::string& text, COLORREF colour);
  virtual void DrawIconColumn(CDC* dc, RECT r, BOOL selected, BOOL disabled, BOOL checked);

 private:
  UINT BreakFlags();
  static CTrayMenuItem* ItemOf(ULONG_PTR data);
  bool backDcMade_ = false;
};
