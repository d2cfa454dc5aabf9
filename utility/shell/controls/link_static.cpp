// CLinkStatic; see link_static.h.
#include "utility/shell/controls/link_static.h"

#include <cstring>

#include "platform/afx/input/cursors.h"
#include "utility/shell/controls/theme_library.h"

BEGIN_MESSAGE_MAP(CLinkStatic, CStatic)
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_CAPTURECHANGED()
  ON_CONTROL_REFLECT(STN_CLICKED, OnClicked)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

void CLinkStatic::PreSubclassWindow() {
  // Clicks reach the static's notification only with SS_NOTIFY.
  ModifyStyle(0, SS_NOTIFY);
  LOGFONTA lf{};
  if (CFont* font = GetFont()) font->GetLogFont(&lf);
  std::strcpy(lf.lfFaceName, "Tahoma");
  lf.lfUnderline = TRUE;
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
  SetFont(&m_font, TRUE);
  // The system's hand cursor; every system this runs on has it.
  m_hCursor = LoadCursor(nullptr, IDC_HAND);
}

void CLinkStatic::OnMouseMove(UINT, POINT point) {
  Default();
  RECT client;
  GetClientRect(&client);
  if (!m_bHover) {
    m_bHover = true;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetCapture();
  } else if (!PtInRect(&client, point)) {
    m_bHover = false;
    ReleaseCapture();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void CLinkStatic::OnCaptureChanged(CWnd*) {
  // The capture taken away (a box opened by the click, another window):
  // the mouse is no longer known to be over the link.
  if (!m_bHover) return;
  m_bHover = false;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CLinkStatic::OnSetCursor(CWnd*, UINT, UINT) {
  if (m_hCursor != nullptr) ::SetCursor(m_hCursor);
  return TRUE;
}

void CLinkStatic::OnClicked() {
  if (m_bNotifyParent && GetParent() != nullptr)
    GetParent()->SendMessage(WM_LINK_CLICKED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
  m_bVisited = true;
  Invalidate(TRUE);
}

HBRUSH CLinkStatic::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(m_bVisited ? m_crVisited : m_bHover ? m_crHover : m_crNormal);
  CThemeLibrary theme;
  theme.Open(m_hWnd);
  dc->SetBkColor(GetSysColor(theme.m_bThemed && GetDlgCtrlID() != kAboutLinkId ? COLOR_WINDOW : COLOR_BTNFACE));
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}
