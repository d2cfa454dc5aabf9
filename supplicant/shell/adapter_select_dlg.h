// The adapter selection dialog (dialog 140, "Adapter Select"): the brand
// adapters found, by description in the order found, a repeated
// description numbered "%s #%d" from 2 on. A double click on one, or OK
// with one selected, chooses it: its record's texts become the program's
// selected adapter (g_selectedAdapter) and the dialog ends with IDOK.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/controls/list_controls.h"
#include "platform/afx/dialogs/dialog.h"
#include "supplicant/shell/adapter_enumeration.h"

struct SelectedAdapter {
  std::string driverKey;
  std::string exportPath;
  std::string description;
  std::string driverVersion;
  std::string netCfgInstanceId;
};
// The adapter chosen last (empty texts before any choice).
extern SelectedAdapter g_selectedAdapter;

class CAdapterSelectDlg : public CDialog {
 public:
  explicit CAdapterSelectDlg(CWnd* parent = nullptr);
  ~CAdapterSelectDlg() override;

  // Refills the list and shows the dialog; IDCANCEL at once, with nothing
  // shown, when no adapter is found.
  INT_PTR DoModal() override;
  // Refills the list without showing the dialog: IDCANCEL when it is
  // empty, else IDOK with the first adapter chosen.
  INT_PTR ChooseFirst();

  BOOL OnInitDialog() override;
  size_t Count() const { return count_; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnListDblClk();
  DECLARE_MESSAGE_MAP()

 private:
  void Choose(size_t index);

  std::unique_ptr<AdapterRecordList> list_;
  size_t count_ = 0;
  CListBox m_list;
};
