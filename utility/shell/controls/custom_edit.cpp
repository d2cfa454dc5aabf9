// CCustomEdit; see custom_edit.h.
#include "utility/shell/controls/custom_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <algorithm>

#include "platform/afx/input/keyboard.h"

// Keeps a typed key as a row of one-character cells and paints those cells itself instead of
// letting the edit control draw its text. Typing, deletion and paste change m_cells and m_nCount,
// then call Retest, which sets the hexadecimal mode and with it the number of usable cells, and
// Rebuild, which copies the cells to the window text. Handlers save m_bHexOnly before a change so
// that NotifyIfNotHex can tell the parent when the mode is lost. The caret is a cell index, drawn
// by OnPaint, so moving it means invalidating the window.
const CRuntimeClass CCustomEdit::classCCustomEdit = {"CCustomEdit", RUNTIME_CLASS(CWnd)};
const CRuntimeClass* CCustomEdit::GetRuntimeClass() const { return RUNTIME_CLASS(CCustomEdit); }

BEGIN_MESSAGE_MAP(CCustomEdit, CEdit)
  ON_WM_CHAR()
  ON_WM_KEYDOWN()
  ON_MESSAGE(WM_PASTE, OnPaste)
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_SETFOCUS()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CCustomEdit::CCustomEdit() {
  // A single space marks an empty cell, which keeps the window text at two characters a cell. Cell
  // 4 therefore owns text positions 8 and 9.
  for (int i = 0; i < kCells; ++i) {
    m_cells[i] = " ";
    m_cellRanges[i][0] = 2 * i;
    m_cellRanges[i][1] = 2 * i + 1;
  }
}

// Strong focus lets the widget take the keyboard by both Tab and click.
QWidget* CCustomEdit::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  QWidget* w = CWnd::CreateWidget(parent, style, exStyle);
  w->setFocusPolicy(Qt::StrongFocus);
  return w;
}

bool CCustomEdit::Accepted(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reading stops at the first blank cell or at the mode's limit, so a hexadecimal key never comes
// out longer than 26 characters.
void CCustomEdit::GetKey(std::string& key) const {
  key.clear();
  const int limit = m_bHexOnly ? kHexCells : kCells;
  for (int i = 0; i < limit && m_cells[i] != " "; ++i) key += m_cells[i];
}

bool CCustomEdit::IsKeyLengthValid() const {
  std::string key;
  GetKey(key);
  return (key.size() == 10 || key.size() == 26) && m_bHexOnly;
}

void CCustomEdit::SetCellFont(int points, const char* faceName) {
  LOGFONTA lf{};
  // A negative height asks for a character height rather than a cell height; 9 points at 96 dots
  // per inch give -12.
  lf.lfHeight = -MulDiv(points, 96, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", faceName != nullptr ? faceName : "");
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
  SetFont(&m_font, TRUE);
  Invalidate(TRUE);
}

// Only the letters G to Z end the hexadecimal mode; digits and blanks leave it on, so an empty key
// counts as hexadecimal. Deleting the last such letter brings the mode back.
void CCustomEdit::Retest() {
  m_bHexOnly = true;
  for (int i = 0; i < kCells; ++i) {
    const char c = m_cells[i][0];
    if ((c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z')) m_bHexOnly = false;
  }
  m_nCells = m_bHexOnly ? kHexCells : kCells;
}

void CCustomEdit::NotifyIfNotHex(bool wasHex) {
  // Fires only on the change from hexadecimal to not, so further letters do not repeat the
  // message.
  if (wasHex && !m_bHexOnly && GetParent() != nullptr)
    GetParent()->SendMessage(kNotHexMessage, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CCustomEdit::Rebuild() {
  std::string text;
  for (const std::string& cell : m_cells) text += cell + " ";
  SetWindowText(text.c_str());
  Invalidate(FALSE);
}

// Closes the gap by moving the later cells one to the left; the last cell then has to be blanked
// or its character would appear twice.
void CCustomEdit::RemoveAt(int cell) {
  for (int i = cell; i + 1 < kCells; ++i) m_cells[i] = m_cells[i + 1];
  m_cells[kCells - 1] = " ";
  m_nCount = std::max(0, m_nCount - 1);
}

// Cell 3 gives 1 + 14 * 3 = 43, the left edge OnPaint uses for that cell.
int CCustomEdit::CaretX(int cell) const {
  if (cell <= 25 || !m_bHexOnly) return 1 + kPitch * cell;
  return 0;
}

void CCustomEdit::PlaceCaret() { Invalidate(FALSE); }

void CCustomEdit::OnChar(UINT ch, UINT, UINT) {
  const bool wasHex = m_bHexOnly;
  if (ch == 22) {  // Ctrl+V: the edit control's paste
    SendMessage(WM_PASTE);
    return;
  }
  // The limit is that of the present mode, so a full row of 26 hexadecimal digits takes no further
  // character.
  if (m_nCount >= (m_bHexOnly ? kHexCells : kCells)) return;
  const char c = static_cast<char>(ch);
  // The range test on ch comes first because the cast drops high bits: 0x141 would otherwise pass
  // as 'A'.
  if (ch < 0x80 && Accepted(c)) {
    // Runs from the end down so that each cell is copied before it is overwritten.
    for (int i = kCells - 1; i > m_nCaretCell; --i) m_cells[i] = m_cells[i - 1];
    m_cells[m_nCaretCell] = std::string(1, c);
    ++m_nCount;
    // The key is tested after every change, so that it is known to be
    // hexadecimal or not whatever its length.
    Retest();
    // Uses the mode Retest has just set: the caret stops at cell 25 for a hexadecimal key and at
    // 29 otherwise.
    if (m_nCaretCell < (m_bHexOnly ? kHexCells - 1 : kCells - 1)) ++m_nCaretCell;
    Rebuild();
    NotifyIfNotHex(wasHex);
  }
  PlaceCaret();
}

void CCustomEdit::OnKeyDown(UINT key, UINT, UINT) {
  const bool wasHex = m_bHexOnly;
  switch (key) {
    case VK_BACK:
      if (m_nCaretCell > 0) {
        --m_nCaretCell;
        RemoveAt(m_nCaretCell);
        Retest();
        Rebuild();
      }
      break;
    case VK_SPACE:
    case VK_UP:
    case VK_RIGHT:
      // The caret may stand on the first blank cell but not beyond it, so the key has no gaps:
      // with three characters it stops at cell 3. Space only moves the caret, since OnChar does
      // not accept it.
      m_nCaretCell = std::min({m_nCaretCell + 1, kCells - 1, m_nCount});
      break;
    case VK_LEFT:
    case VK_DOWN:
      m_nCaretCell = std::max(0, m_nCaretCell - 1);
      break;
    case VK_DELETE:
      if (m_nCaretCell < m_nCount) {
        RemoveAt(m_nCaretCell);
        Retest();
        Rebuild();
      }
      break;
    default:
      break;
  }
  NotifyIfNotHex(wasHex);
  PlaceCaret();
}

LRESULT CCustomEdit::OnPaste(WPARAM, LPARAM) {
  const QClipboard* clipboard = QApplication::clipboard();
  if (clipboard == nullptr) return 0;
  const QString offered = clipboard->text();
  if (offered.isNull()) return 0;
  const bool wasHex = m_bHexOnly;
  const std::string text = offered.toLocal8Bit().toStdString();
  if (text.empty()) {
    for (int i = 0; i < kHexCells; ++i) m_cells[i] = " ";
  }
  // The pasted characters replace the key from the caret on; nothing of
  // the old key stays after them.
  int cell = m_nCaretCell;
  // Rejected characters count towards this limit too. With ABCDE in the cells and the caret at 2,
  // pasting 12-3 skips the dash and leaves AB123.
  const size_t limit = std::min<size_t>(text.size(), kCells);
  for (size_t k = 0; k < limit && cell < kCells; ++k)
    if (Accepted(text[k])) m_cells[cell++] = std::string(1, text[k]);
  for (int i = cell; i < kCells; ++i) m_cells[i] = " ";
  m_nCount = 0;
  while (m_nCount < kCells && m_cells[m_nCount] != " ") ++m_nCount;
  Retest();
  NotifyIfNotHex(wasHex);
  Rebuild();
  return 0;
}

int CCustomEdit::CellFromPosition(int position) const {
  int cell = 0;
  if (position <= 1) {
    cell = 0;
  } else if (position >= 59) {
    cell = kCells - 1;
  } else {
    for (int i = 0; i < kCells; ++i)
      if (position == m_cellRanges[i][0] || position == m_cellRanges[i][1]) cell = i;
  }
  return std::min(cell, m_nCount);
}

void CCustomEdit::OnLButtonDown(UINT, POINT point) {
  Default();
  // Focus has to be taken before the caret is set, because OnSetFocus moves the caret to cell 0.
  SetFocus();
  // The character position under the point: each character and the space
  // after it take half a cell.
  const int position = std::max(0, (point.x - 1) / (kPitch / 2));
  // A click at x = 30 gives position 29 / 7 = 4, hence cell 2; with only one character typed, the
  // caret goes to cell 1 instead.
  m_nCaretCell = CellFromPosition(position);
  PlaceCaret();
}

void CCustomEdit::OnSetFocus(CWnd*) {
  Default();
  m_nCaretCell = 0;
  Invalidate(FALSE);
}

void CCustomEdit::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  // OnEraseBkgnd paints nothing, so the whole background has to be filled here.
  dc.FillSolidRect(&client, GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
  // The cells' characters, each centred in its cell.
  CFont* font = m_font.m_hObject != nullptr ? &m_font : GetFont();
  CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  for (int i = 0; i < kCells; ++i) {
    RECT cell{1 + kPitch * i, 0, 1 + kPitch * i + kPitch / 2, client.bottom};
    dc.DrawText(m_cells[i], &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (old != nullptr) dc.SelectObject(old);
  CPen pen(PS_SOLID, 1, 0xAFAFAF);
  CPen* oldPen = dc.SelectObject(&pen);
  auto separator = [&](int x) {
    dc.MoveTo(x, -1);
    dc.LineTo(x, client.bottom + 1);
  };
  separator(10);
  // These lines run from x = 25 to 347, the last one between cells 24 and 25; the other mode adds
  // four more for cells 26 to 29.
  for (int k = 0; k <= 23; ++k) separator(25 + kPitch * k);
  if (!m_bHexOnly)
    for (int x : {361, 375, 389, 403}) separator(x);
  // The pen must be out of the device context before it is destroyed at the end of the function.
  dc.SelectObject(oldPen);
  // The caret, one pixel wide from y = 1, while the control has the focus.
  if (CWnd::GetFocus() == this) {
    const int x = CaretX(m_nCaretCell);
    dc.FillSolidRect(x, 1, 1, std::max<LONG>(1, client.bottom - 2), GetSysColor(COLOR_WINDOWTEXT));
  }
}
