// The dialog "Select Adapter": its template, the list of the adapters'
// labels and the choice by double click.
#include "adapterlib/adapter_enumeration.h"

#include "platform/afx/dialog_template.h"

namespace tamsolib {
namespace {

// The list box's place in the template, in dialog units.
constexpr RECT kListUnits = {7, 7, 7 + 231, 7 + 36};
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

void RegisterTemplate() {
  // The list box is made by the dialog at its initialisation: the
  // framework's templates hold statics, buttons and edits only.
  afx::RegisterDialogTemplate({IDD_SELECT_ADAPTER, 0, 0, 245, 50,
                               DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0,
                               "Select Adapter", "Tahoma", 8, {}});
}

}  // namespace

BEGIN_MESSAGE_MAP(CAdapterSelectDlg, CDialog)
  ON_CONTROL(LBN_DBLCLK, IDC_ADAPTER_LIST, OnDblclkList)
END_MESSAGE_MAP()

CAdapterSelectDlg::CAdapterSelectDlg(bool prompt) : CDialog(IDD_SELECT_ADAPTER), m_prompt(prompt) {
  RegisterTemplate();
}

BOOL CAdapterSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  RECT rect = kListUnits;
  MapDialogRect(&rect);
  if (!m_list.Create(kListStyle, rect, this, IDC_ADAPTER_LIST)) return TRUE;
  // The label's index in the list is its record's index.
  for (const std::string& label : Labels()) m_list.AddString(label.c_str());
  return TRUE;
}

void CAdapterSelectDlg::OnDblclkList() {
  const int index = m_list.GetCurSel();
  if (index < 0 || index >= m_count) return;
  SelectAdapterRecord(m_records[index]);
  EndDialog(IDOK);
}

void CAdapterSelectDlg::OnOK() { OnDblclkList(); }

}  // namespace tamsolib
