// The technical-support dialog; see tech_support_dlg.h.
#include "utility/support/help/tech_support_dlg.h"

#include <cstring>

#include "platform/afx/resources/cstring.h"

// Fills the technical-support dialog from string resources and gives the title and the text their
// own fonts through MakeFont. The fonts are members because they must last as long as the controls
// that draw with them.
IMPLEMENT_DYNAMIC(CTechSupportDlg, CDialog)

namespace {

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A font from the control's own, with face "Tahoma" and what `change` sets.
template <typename Change>
void MakeFont(CWnd* control, CFont& font, Change change) {
  // Zeroed, so the copied face name stays terminated and a control without a font leaves default
  // attributes.
  LOGFONTA logFont{};
  if (CFont* current = control->GetFont()) current->GetLogFont(&logFont);
  std::strncpy(logFont.lfFaceName, "Tahoma", sizeof logFont.lfFaceName - 1);
  change(logFont);
  font.DeleteObject();
  font.CreateFontIndirect(&logFont);
  control->SetFont(&font);
}

}  // namespace

CTechSupportDlg::CTechSupportDlg() : CDialog(IDD) { RegisterHelpResources(); }

BOOL CTechSupportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(2304));
  CWnd* title = GetDlgItem(1245);
  title->SetWindowText(Text(2303));
  MakeFont(title, m_titleFont, [](LOGFONTA& f) {
    f.lfWeight = FW_BOLD;
    f.lfHeight = -12;
  });
  CWnd* text = GetDlgItem(1183);
  text->SetWindowText(Text(2302));
  // The empty change keeps the control's own size and weight; only the face is replaced.
  MakeFont(text, m_textFont, [](LOGFONTA&) {});
  GetDlgItem(IDOK)->SetWindowText(Text(2104));
  return TRUE;
}
