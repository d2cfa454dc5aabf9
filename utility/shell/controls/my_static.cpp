// CMyStatic; see my_static.h.
#include "utility/shell/controls/my_static.h"

IMPLEMENT_DYNAMIC(CMyStatic, CWnd)

BEGIN_MESSAGE_MAP(CMyStatic, CStatic)
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

UINT CMyStatic::FormatFor(int controlId) {
  switch (controlId) {
    case 1238:  // profile list page
    case 1239:  // status page
      return DT_CENTER | DT_WORDBREAK;
    case 1050:  // status page
      return DT_RIGHT;
    default:
      return DT_WORDBREAK;
  }
}

void CMyStatic::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  const std::string text = GetWindowTextString();
  CFont* font = GetFont();
  CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
  dc.SetTextColor(m_crText);
  dc.SetBkMode(TRANSPARENT);
  dc.DrawTextEx(text.c_str(), static_cast<int>(text.size()), &client, FormatFor(GetDlgCtrlID()), nullptr);
  if (old != nullptr) dc.SelectObject(old);
}

LRESULT CMyStatic::OnSetText(WPARAM, LPARAM) {
  // Hidden while the text changes, so that the parent repaints the area
  // under the old text before the new one is painted.
  ShowWindow(SW_HIDE);
  Default();
  ShowWindow(SW_SHOW);
  Invalidate(TRUE);
  return 0;
}
