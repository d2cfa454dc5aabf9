// The adapter selection dialog; see adapter_select_dlg.h.
#include "supplicant/shell/adapter_select_dlg.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "supplicant/shell/tamsoguard_resources.h"

SelectedAdapter g_selectedAdapter;

BEGIN_MESSAGE_MAP(CAdapterSelectDlg, CDialog)
ON_LBN_DBLCLK(IDC_ADAPTER_LIST, OnListDblClk)
END_MESSAGE_MAP()

CAdapterSelectDlg::CAdapterSelectDlg(CWnd* parent)
    : CDialog(IDD_ADAPTER_SELECT, parent), list_(std::make_unique<AdapterRecordList>()) {
  RegisterTamsoguardResources();
}

CAdapterSelectDlg::~CAdapterSelectDlg() = default;

INT_PTR CAdapterSelectDlg::DoModal() {
  // The list must be filled before the window exists, because OnInitDialog builds its rows from
  // count_ and the records.
  count_ = enumerate_adapters(list_.get());
  if (count_ == 0) return IDCANCEL;
  return CDialog::DoModal();
}

INT_PTR CAdapterSelectDlg::ChooseFirst() {
  count_ = enumerate_adapters(list_.get());
  if (count_ == 0) return IDCANCEL;
  // This works without a window, since Choose reads only the record list and not the list box.
  Choose(0);
  return IDOK;
}

void CAdapterSelectDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ADAPTER_LIST, m_list);
}

BOOL CAdapterSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  std::map<std::string, int> seen;
  for (size_t i = 0; i < count_; ++i) {
    const std::string description = list_->records[i].description;
    // Three adapters all described as "Card" give the rows "Card", "Card #2" and "Card #3", as the
    // counter is kept per description.
    const int n = ++seen[description];
    if (n == 1) {
      m_list.AddString(description.c_str());
    } else {
      char numbered[sizeof list_->records[i].description + 16];
      std::snprintf(numbered, sizeof numbered, "%s #%d", description.c_str(), n);
      m_list.AddString(numbered);
    }
  }
  if (count_ > 0) m_list.SetCurSel(0);
  return TRUE;
}

void CAdapterSelectDlg::Choose(size_t index) {
  // An index out of range leaves the earlier selection as it was.
  if (index >= count_) return;
  const AdapterRecord& record = list_->records[index];
  g_selectedAdapter = {record.driverKey, record.exportPath, record.description, record.driverVersion,
                       record.netCfgInstanceId};
}

void CAdapterSelectDlg::OnOK() {
  const int selected = m_list.GetCurSel();
  if (selected < 0) return;  // nothing chosen yet: the dialog stays
  // The row number is used directly as the record index, so rows must stay in the order in which
  // OnInitDialog added them.
  Choose(static_cast<size_t>(selected));
  CDialog::OnOK();
}

// Going through OnOK keeps its check for a missing selection.
void CAdapterSelectDlg::OnListDblClk() { OnOK(); }
