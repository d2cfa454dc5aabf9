// Finding the card: the present adapters of the network class that are
// bound to an SDK port, whose lower range is Ethernet and whose hardware
// id is the brand card's, recorded as AdapterRecords; one of them becomes
// the selected adapter (SelectedAdapter).
#pragma once

#include <string>
#include <vector>

#include "adapterlib/selected_adapter.h"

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

class CAdapterSelectDlg {
 public:
  explicit CAdapterSelectDlg(bool prompt = false) : m_prompt(prompt) {}
  // Fills the record array; the count.
  int EnumerateAdapters();
  // 1 when an adapter was selected, 2 when there is none, otherwise the
  // dialog's result (1 a choice, 2 cancel).
  int DoModal();
  // The list's labels: each record's description, "%s #%d" for a repeat.
  std::vector<std::string> Labels();
  // The double-click on the list: the record at `index` becomes the selection.
  void OnDblclkList(int index);

  int Count() const { return m_count; }
  const AdapterRecord& Record(int i) const { return m_records[i]; }

 private:
  // The modal dialog "Select Adapter" over the records.
  int RunDialog();

  bool m_prompt;
  int m_count = 0;
  AdapterRecord m_records[kMaxAdapterRecords] = {};
  int m_duplicates[kMaxAdapterRecords] = {};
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
