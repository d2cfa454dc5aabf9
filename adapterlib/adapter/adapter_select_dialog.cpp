// The dialog "Select Adapter": its template, the list of the adapters'
// labels and the choice by double click.
#include "adapterlib/adapter/adapter_enumeration.h"

#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/controls/list_controls.h"

namespace tamsolib {
namespace {

// The list box: border, vertical scroll bar, notify style, no integral
// height, not sorted.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

void RegisterTemplate() {
  afx::RegisterDialogTemplate({IDD_SELECT_ADAPTER, 0, 0, 245, 50,
                               DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0,
                               "Select Adapter", "Tahoma", 8,
                               {{afx::kListBoxClass, IDC_ADAPTER_LIST, "", 7, 7, 231, 36, kListStyle}}});
}

}  // namespace

BEGIN_MESSAGE_MAP(CAdapterSelectDlg, CDialog)
  ON_CONTROL(LBN_DBLCLK, IDC_ADAPTER_LIST, OnDblclkList)
END_MESSAGE_MAP()

CAdapterSelectDlg::CAdapterSelectDlg(bool prompt) : CDialog(IDD_SELECT_ADAPTER), m_prompt(prompt) {
  RegisterTemplate();
}

void CAdapterSelectDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ADAPTER_LIST, m_list);
}

BOOL CAdapterSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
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
