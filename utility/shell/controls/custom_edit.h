// CCustomEdit: an edit control for typing a key as a row of one-character
// cells with light grey separators: its own caret on cell boundaries,
// letters and digits only, insertion, deletion and paste of its own, and a
// message to the parent when the key stops being hexadecimal. 26 cells
// while the key is all hexadecimal, 30 otherwise. The window text is the
// 30 cells, each followed by a space.
#pragma once

#include <string>

#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/gdi.h"

class CCustomEdit : public CEdit {
 public:
  CCustomEdit();
  static const CRuntimeClass classCCustomEdit;
  const CRuntimeClass* GetRuntimeClass() const override;

  static constexpr int kCells = 30;
  static constexpr int kHexCells = 26;
  static constexpr int kPitch = 14;
  // To the parent, wParam the control id: the key holds a character that
  // is not a hexadecimal digit.
  static constexpr UINT kNotHexMessage = 1126;

  void GetKey(std::string& key) const;
  // A key of exactly 10 or 26 hexadecimal digits.
  bool IsKeyLengthValid() const;
  void SetCellFont(int points, const char* faceName);

  bool m_bHexOnly = true;
  CFont m_font;
  int m_nCells = kCells;
  int m_nCaretCell = 0;
  std::string m_cells[kCells];
  int m_nCount = 0;
  int m_cellRanges[kCells][2];

  // The cell a character position of the window text falls in, at most
  // the count.
  int CellFromPosition(int position) const;
  // The caret's x for a cell (0 for a cell the mode does not show).
  int CaretX(int cell) const;

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  LRESULT OnPaste(WPARAM, LPARAM);
  void OnLButtonDown(UINT flags, POINT point);
  void OnRButtonUp(UINT, POINT) {}
  void OnMouseMove(UINT, POINT) {}
  void OnLButtonDblClk(UINT, POINT) {}
  void OnSetFocus(CWnd* old);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

 private:
  static bool Accepted(char c);
  void Retest();
  void Rebuild();
  void RemoveAt(int cell);
  void PlaceCaret();
  void NotifyIfNotHex(bool wasHex);
};
