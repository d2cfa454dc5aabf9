// Finding the card: the present adapters of the network class that are
// bound to an SDK port, whose lower range is Ethernet and whose hardware
// id is the brand card's, recorded as AdapterRecords; one of them becomes
// the selected adapter (SelectedAdapter).
#pragma once

#include <string>
#include <vector>

#include "platform/afx/controls/list_controls.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/afx/dialogs/dialog.h"

namespace tamsolib {

struct AdapterRecord {
  char description[200];
  char driverKey[300];
  char exportPath[300];
  char driverVersion[50];
  char interfaceId[50];
};
static_assert(sizeof(AdapterRecord) == 900);

inline constexpr int kMaxAdapterRecords = 100;

// -1: none; set by ZX_SetDefaultAdapterIndex.
extern int g_DefaultAdapterIndex;

// The dialog "Select Adapter" (template 2000, 245 by 50 dialog units,
// Tahoma 8): one list box, control 2001, of the adapters' labels; a double
// click on a row selects its adapter and ends the dialog with IDOK.
inline constexpr UINT IDD_SELECT_ADAPTER = 2000;
inline constexpr UINT IDC_ADAPTER_LIST = 2001;

class CAdapterSelectDlg : public CDialog {
 public:
  explicit CAdapterSelectDlg(bool prompt = false);
  // Fills the record array; the count.
  int EnumerateAdapters();
  // 1 when an adapter was selected, 2 when there is none, otherwise the
  // dialog's result (1 a choice, 2 cancel).
  INT_PTR DoModal() override;
  // The list's labels: each record's description, "%s #%d" for a repeat.
  std::vector<std::string> Labels();

  int Count() const { return m_count; }
  const AdapterRecord& Record(int i) const { return m_records[i]; }
  // The dialog's list while it runs.
  CListBox& List() { return m_list; }

  BOOL OnInitDialog() override;
  // Enter chooses the selected row as a double click does; with no row
  // selected it does nothing.
  void OnOK() override;

 protected:
  // The template's list box bound to m_list.
  void DoDataExchange(CDataExchange* pDX) override;
  // The double click on the list: the selected record becomes the
  // selection and the dialog ends with IDOK.
  void OnDblclkList();
  DECLARE_MESSAGE_MAP()

 private:
  bool m_prompt;
  int m_count = 0;
  AdapterRecord m_records[kMaxAdapterRecords] = {};
  int m_duplicates[kMaxAdapterRecords] = {};
  CListBox m_list;
};

// Copies a record's five texts into SelectedAdapter (bounded to its fields).
void SelectAdapterRecord(const AdapterRecord& record);

// (Re)initialises the SDK (acExit and ReinitSdk when it was initialised
// before, InitSdk otherwise; never while a driver session uses the SDK)
// and lists its port names, at most 10.
std::vector<std::string> ListSdkPortNames();
// ZX_RefreshAdapter's count: the SDK's ports; 0 without the "Net" class.
int CountSdkPorts();

}  // namespace tamsolib
