// The status page's network list: scanning (inline or on a worker), the
// merge of the library's NetworkEntry chain into one row per SSID, the
// sort, the cells the extended list control asks for, and the copy of the
// list for the other pages; see your_connection_dlg.h.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/win32/system/global_memory.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/list_pictures.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/status_page/your_connection_dlg.h"

// Turns the library's scan results into rows that the list control reads on demand. RequestScan
// claims m_bScanBusy and scans inline or on a worker; a worker sends its result to the window, so
// MergeNetworkList fills the rows there. SortAndReselect then orders them by NetworkSortKey, whose
// sign gives the direction, publishes a copy and restores the selection by BSSID. List index and
// row index are the same number, so the selection must be read before the rows change.
int NetworkSortKey = 1;

namespace {

constexpr COLORREF kGreyText = 0x999999;
// The item count changes without scrolling the list.
constexpr DWORD LVSICF_NOSCROLL = 0x2;
constexpr char kFace[] = "Tahoma";

constexpr UINT IDS_CONNECTION_ADVANCED = 2195;
constexpr UINT IDS_CONNECTION_PROFILE = 2196;
constexpr UINT IDS_TYPE_ADHOC = 2197;
constexpr UINT IDS_TYPE_INFRASTRUCTURE = 2198;

constexpr int kColumnCount = 8;
constexpr int kTypeColumn = 6;
constexpr int kBssidColumn = 7;

bool SameText(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The order for a positive key; a negative key reverses it.
bool Before(const NetworkRow& a, const NetworkRow& b, int key) {
  switch (key) {
    case 1: return strcasecmp(a.strSsid.c_str(), b.strSsid.c_str()) < 0;
    case 2: return strcasecmp(a.strProfileName.c_str(), b.strProfileName.c_str()) < 0;
    // Smaller magnitude first, so the strongest signal leads: -50 comes before -80.
    case 3: return std::abs(a.nRssi) < std::abs(b.nRssi);
    case 4: return a.nCipherSortKey < b.nCipherSortKey;
    // The cast makes the order independent of whether plain char is signed on the platform.
    case 5: return static_cast<signed char>(a.cChannel) < static_cast<signed char>(b.cChannel);
    case 6: return a.nNetworkType > b.nNetworkType;
    case 7: return strcasecmp(a.szBssid, b.szBssid) < 0;
    // An unknown key calls all rows equal, and the stable sort then leaves them in their existing
    // order.
    default: return false;
  }
}

// Uses the same bands as the status page's signal level: -75 gives 75, above 70 but not 80, so the
// second bar picture.
int SignalImage(int rssi) {
  const int v = std::abs(rssi);
  if (v > 80) return kImageFirstBar;
  if (v > 70) return kImageFirstBar + 1;
  if (v >= 67) return kImageFirstBar + 2;
  if (v >= 57) return kImageFirstBar + 3;
  return kImageFirstBar + 4;
}


CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

// Reverses by swapping the arguments rather than negating the answer: equal rows must compare
// false both ways, or the sort's ordering rule is broken.
bool CompareNetworkRows(const NetworkRow& a, const NetworkRow& b, int key) {
  return key < 0 ? Before(b, a, -key) : Before(a, b, key);
}

void CYourConnectionDlg::RequestScan() {
  if (!(FamilyFlagA || FamilyFlagB || FamilyFlagF)) {
    ScanNetworks();
    return;
  }
  // The flag is taken here, before the worker exists, so that two requests
  // in a row start one worker; the finished worker is joined first.
  if (m_bScanBusy.exchange(true)) return;
  // A cleared busy flag means the last worker is at its end, so this wait is short. It is
  // required, because assigning over a joinable thread terminates the program.
  if (m_scanWorker.joinable()) m_scanWorker.join();
  m_scanWorker = std::thread([this] { ScanClaimed(); });
}

void CYourConnectionDlg::ScanNetworks() {
  if (m_bScanBusy.exchange(true)) return;
  ScanClaimed();
}

// Expects the caller to have set m_bScanBusy and clears it at the end, after the result has been
// merged.
void CYourConnectionDlg::ScanClaimed() {
  if (m_bAdapterPresent && !m_bZeroConfig) {
    // The function is looked up until it is found once; after that the stored pointer is used.
    if (m_bLookUpFindNetworks && g_hAdapterLibrary != nullptr) {
      m_pfnFindNetworks = win32::ProcAddress<FindNetworksFn>(g_hAdapterLibrary, client_api::kFindNetworks);
      if (m_pfnFindNetworks != nullptr) m_bLookUpFindNetworks = false;
    }
    if (m_pfnFindNetworks != nullptr) {
      NetworkEntry* head = nullptr;
      const int count = m_pfnFindNetworks(g_hClientApi, &head);
      if (FamilyFlagA || FamilyFlagB || FamilyFlagF) {
        // Sent, not posted: the worker waits until OnScanResult has merged and freed the chain, so
        // the busy flag also covers the merge.
        SendMessage(WM_SCAN_RESULT, reinterpret_cast<WPARAM>(head), count);
      } else {
        MergeNetworkList(head, count);
        if (count > 0) CallClientApiVoid<FreeNetworkListFn>(client_api::kFreeNetworkList, g_hClientApi, head);
      }
    }
  } else {
    // Without an adapter, or under Zero Configuration, a scan means emptying the list and
    // publishing the empty copy.
    m_networkRows.clear();
    PublishNetworks();
    if (m_networkList.m_hWnd != nullptr) m_networkList.SetItemCount(0);
  }
  m_bScanBusy = false;
}

LRESULT CYourConnectionDlg::OnScanResult(WPARAM wParam, LPARAM lParam) {
  auto* head = reinterpret_cast<NetworkEntry*>(wParam);
  const int count = static_cast<int>(lParam);
  MergeNetworkList(head, count);
  // The rows hold copies of what they need, so the chain can go once merged. A count below 1
  // leaves it alone, as in the inline path.
  if (count > 0) CallClientApiVoid<FreeNetworkListFn>(client_api::kFreeNetworkList, g_hClientApi, head);
  return 0;
}

void CYourConnectionDlg::WaitForScan() {
  if (!m_scanWorker.joinable()) return;
  // The worker may be sending its result to this thread: keep dispatching.
  afx::PumpUntil([this] { return !m_bScanBusy.load(); }, -1);
  // The join is needed even after the busy flag has cleared, since the thread object stays
  // joinable until then.
  m_scanWorker.join();
}

// Returns the text rather than the index, because a sort or scan moves rows. Empty means no list,
// no selection or an index beyond the rows.
std::string CYourConnectionDlg::SelectedBssid() {
  if (m_networkList.m_hWnd == nullptr) return {};
  const int selected = m_networkList.GetNextItem(-1, LVNI_SELECTED);
  if (selected < 0 || selected >= static_cast<int>(m_networkRows.size())) return {};
  return m_networkRows[static_cast<size_t>(selected)].szBssid;
}

void CYourConnectionDlg::SortAndReselect(const std::string& bssid) {
  std::stable_sort(m_networkRows.begin(), m_networkRows.end(),
                   [](const NetworkRow& a, const NetworkRow& b) { return CompareNetworkRows(a, b, NetworkSortKey); });
  PublishNetworks();
  if (m_networkList.m_hWnd == nullptr) return;
  m_networkList.SetItemCountEx(static_cast<int>(m_networkRows.size()), LVSICF_NOSCROLL);
  // An empty text leaves the control's selection as it is.
  if (bssid.empty()) return;
  // The control keeps selection by index, which may now belong to another network, so it is
  // cleared before the matching row is selected.
  for (int i = 0; i < m_networkList.GetItemCount(); ++i) m_networkList.SetItemState(i, 0, LVIS_SELECTED);
  for (size_t i = 0; i < m_networkRows.size(); ++i) {
    if (bssid == m_networkRows[i].szBssid) {
      m_networkList.SetItemState(static_cast<int>(i), LVIS_SELECTED, LVIS_SELECTED);
      break;
    }
  }
  m_networkList.Invalidate(TRUE);
}

int CYourConnectionDlg::MergeNetworkList(NetworkEntry* head, int count) {
  // A scan that found nothing, or failed with a negative count, leaves the previous rows in place.
  if (count < 1) return 0;
  NetworkEntry* current = nullptr;
  const int connected = GetConnectionInfo(&current);
  char currentBssid[64] = {};
  if (connected && current != nullptr) std::snprintf(currentBssid, sizeof currentBssid, "%s", current->szBssid);
  const std::string selected = SelectedBssid();

  if (head != nullptr) {
    m_networkRows.clear();
    WirelessProfile* profiles = nullptr;
    const int profileCount =
        CallClientApi<GetProfilesFn>(client_api::kGetProfiles, 0, g_hClientApi, &profiles);
    const NetworkEntry* entry = head;
    for (int i = 0; i < count && entry != nullptr; ++i, entry = entry->pNext) {
      NetworkRow row;
      row.strSsid.assign(entry->szSsid, strnlen(entry->szSsid, sizeof entry->szSsid - 1));
      const size_t bssidLength = strnlen(entry->szBssid, sizeof row.szBssid - 1);
      std::memcpy(row.szBssid, entry->szBssid, bssidLength);
      row.nRssi = entry->nRssi;
      row.cChannel = static_cast<char>(entry->cChannel);
      row.nAuthMode = entry->nAuthMode;
      row.nNetworkType = entry->nNetworkType;
      // One value serves both the sort key and the display.
      row.nCipherSortKey = row.nEncryption = entry->nEncryption;
      const WirelessProfile* matched = nullptr;
      const WirelessProfile* profile = profiles;
      for (int p = 0; p < profileCount && profile != nullptr; ++p, profile = profile->pNext) {
        if (SameText(profile->szBssid, row.szBssid)) {
          matched = profile;
          row.strProfileName.assign(profile->szProfileName,
                                    strnlen(profile->szProfileName, sizeof profile->szProfileName - 1));
          break;
        }
      }
      if (connected && SameText(row.szBssid, currentBssid)) {
        row.bConnected = 1;
        // For the connected network the connection's own reading replaces the one from the scan.
        row.nRssi = current->nRssi;
        m_strConnectionKind =
            Text(matched != nullptr && matched->bAdvancedOpened ? IDS_CONNECTION_ADVANCED : IDS_CONNECTION_PROFILE);
      }
      // When everything is shown, access points that share an SSID each keep a row.
      if (g_bShowAll) {
        m_networkRows.push_back(row);
        continue;
      }
      // Otherwise one row stands for each SSID in any letter case, and the strongest entry wins: a
      // kept -70 is replaced by -55, while an equal reading keeps the earlier row.
      auto same = std::find_if(m_networkRows.begin(), m_networkRows.end(), [&](const NetworkRow& kept) {
        return SameText(kept.strSsid.c_str(), row.strSsid.c_str());
      });
      if (same == m_networkRows.end()) m_networkRows.push_back(row);
      else if (std::abs(row.nRssi) < std::abs(same->nRssi)) *same = row;
    }
    // The first call sorts and sets the item count without touching the selection; the second,
    // after the columns are switched, selects the remembered network again.
    SortAndReselect({});
    ShowNetworkColumns();
    SortAndReselect(selected);
    if (FamilyFlagD) CallClientApiVoid<FreeProfilesFn>(client_api::kFreeProfiles, g_hClientApi, profiles);
  }
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, current);
  return 0;
}

void CYourConnectionDlg::OnColumnClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
  if (column < 1 || column >= kColumnCount) return;
  // A second click on the same column reverses it: key 3 becomes -3, and the next click, 3 not
  // being equal to -3, makes it 3 again. Column 0 cannot be sorted.
  NetworkSortKey = column == NetworkSortKey ? -column : column;
  SortAndReselect(SelectedBssid());
}

void CYourConnectionDlg::ShowNetworkColumns() {
  if (m_networkList.m_hWnd == nullptr) return;
  CListCtrlExImpl& list = m_networkList.Impl();
  // The two columns take turns: BSSID when everything is shown, network type otherwise.
  list.ShowColumn(kBssidColumn, g_bShowAll ? TRUE : FALSE);
  list.ShowColumn(kTypeColumn, g_bShowAll ? FALSE : TRUE);
}

LRESULT CYourConnectionDlg::OnGetCellInfo(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<ListCellInfo*>(lParam);
  const int rowIndex = info->GetRow();
  // The control may ask for a row that a newer, shorter result no longer has; its cell stays as it
  // came.
  if (rowIndex < 0 || rowIndex >= static_cast<int>(m_networkRows.size())) return 0;
  const NetworkRow row = m_networkRows[static_cast<size_t>(rowIndex)];
  int column = info->GetColumn();
  if (column == kTypeColumn && g_bShowAll) column = kBssidColumn;  // the type column is out of view
  auto image = [&](int number) {
    info->m_nImage = number;
    info->m_bCenterImage = true;
    info->m_bImageNoHighlight = false;
  };
  switch (column) {
    case 0:
      // Rows that are not connected leave this cell without a picture.
      if (row.bConnected) image(kImageConnected);
      break;
    case 1:
      info->m_strText = row.strSsid.c_str();
      info->m_strFaceName = kFace;
      info->m_bBold = true;
      break;
    case 2:
      info->m_strText = row.strProfileName.empty() ? "-" : row.strProfileName.c_str();
      info->m_crText = kGreyText;
      info->m_bItalic = true;
      info->m_strFaceName = kFace;
      break;
    case 3:
      image(SignalImage(row.nRssi));
      break;
    case 4:
      // An open network gets a dash; others get a picture chosen from encryption and
      // authentication together.
      if (row.nEncryption == 0) info->m_strText = "-";
      else image(SecurityPicture(row.nEncryption, row.nAuthMode));
      break;
    case 5:
      info->m_strText.Format("%d", static_cast<int>(row.cChannel));
      info->m_crText = kGreyText;
      info->m_strFaceName = kFace;
      break;
    case kTypeColumn:
      info->m_strText = Text(row.nNetworkType == 1 ? IDS_TYPE_ADHOC : IDS_TYPE_INFRASTRUCTURE);
      info->m_nImage = row.nNetworkType == 1 ? kImageAdhoc : kImageInfrastructure;
      info->m_bImageNoHighlight = false;
      info->m_crText = kGreyText;
      info->m_strFaceName = kFace;
      break;
    case kBssidColumn:
      info->m_strText = row.szBssid;
      info->m_crText = kGreyText;
      info->m_strFaceName = kFace;
      break;
    default:
      break;
  }
  return 0;
}

void CYourConnectionDlg::PublishNetworks() {
  std::vector<NetworkEntry> entries;
  entries.reserve(m_networkRows.size());
  for (const NetworkRow& row : m_networkRows) {
    NetworkEntry entry;
    // Zeroing first leaves a null link and zeros in the fields that are not copied.
    std::memset(&entry, 0, sizeof entry);
    std::snprintf(entry.szSsid, sizeof entry.szSsid, "%s", row.strSsid.c_str());
    std::snprintf(entry.szBssid, sizeof entry.szBssid, "%s", row.szBssid);
    entry.nEncryption = row.nEncryption;
    // For an open network the authentication mode stays 0, whatever the scan reported.
    if (row.nEncryption != 0) entry.nAuthMode = row.nAuthMode;
    entry.nRssi = row.nRssi;
    // The network type is copied too (the channel stays 0): the profiles
    // made from the copy (tray menu, automatic connection) take their type
    // from it, and with a 0 there an ad hoc network would be stored and
    // joined as an infrastructure one, which it cannot be.
    entry.nNetworkType = row.nNetworkType;
    entries.push_back(entry);
  }
  m_networksInRange.Publish(std::move(entries));
}

int CYourConnectionDlg::CopyNetworkList(NetworkEntry** out) { return m_networksInRange.Copy(out); }

void CYourConnectionDlg::OnRefresh() {
  // Only arms the timer; the work happens in OnScanNowTimer. Setting a timer that is already
  // pending replaces it, so quick repeated requests lead to one run.
  if (m_bAdapterPresent && m_hWnd != nullptr) SetTimer(kScanNowTimer, 0);
}

void CYourConnectionDlg::OnRefreshButton() { OnRefresh(); }

void CYourConnectionDlg::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  CWnd* connect = GetDlgItem(IDC_CONNECT);
  if (connect == nullptr) return;
  const bool selected = m_networkList.GetNextItem(-1, LVNI_SELECTED) >= 0;
  // Connect needs a selected row and is kept disabled while Zero Configuration is active.
  connect->EnableWindow(!m_bZeroConfig && selected ? TRUE : FALSE);
}
