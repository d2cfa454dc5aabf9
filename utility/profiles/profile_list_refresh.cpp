// The profile list's refresh from the library's profile store, the order
// file's use, and the best-profile choice; see my_connections.h.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/win32/files/files.h"
#include "platform/win32/system/global_memory.h"
#include "platform/win32/objects/kernel_objects.h"
#include "utility/profiles/best_profile.h"
#include "utility/profiles/my_connections.h"
#include "utility/profiles/profile_order_file.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// A bounded copy of a text field: the store is outside input and need not
// hold its terminating NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::string CMyConnections::OrderFilePath() {
  char path[MAX_PATH * 2] = {};
  std::snprintf(path, sizeof path, "%s\\%s", g_strProgramFolder.c_str(), profile_order::kFileName);
  return win32::LocalPath(path);
}

int CMyConnections::FindRowByName(const std::string& name) const {
  // Compared exactly, letter case included. The store keeps names that
  // differ only in case as two profiles; a match without regard to case
  // would put the second of them over the first one's row at every later
  // refresh, so that one profile vanished from the list and the other
  // showed twice.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].strProfileName == name) return static_cast<int>(i);
  return -1;
}

void CMyConnections::RemoveStaleRows(const std::vector<std::string>& names) {
  std::erase_if(rows, [&](const ConnectionRow& row) {
    return std::find(names.begin(), names.end(), row.strProfileName) == names.end();
  });
}

ConnectionRow CMyConnections::MakeRow(const WirelessProfile& record, const char* currentBssid,
                                      const NetworkEntry* nets, int count) const {
  ConnectionRow row;
  row.profile = record;
  row.profile.pNext = nullptr;
  row.nNetworkType = record.nNetworkType;
  row.nAuthMode = record.nAuthMode;
  row.nEncryption = record.nEncryption;
  row.strSsid = FieldText(record.szSsid);
  row.strProfileName = FieldText(record.szProfileName);
  row.bAutoConnect = record.bAutoConnect;
  row.tLastConnected = LocalCalendarTime(record.stLastConnected);
  row.nSignal = kNotInRange;
  // The row's field is shorter than the record's: the copy is bounded.
  const std::string bssid = FieldText(record.szBssid);
  std::snprintf(row.szBssid, sizeof row.szBssid, "%s", bssid.c_str());
  row.bConnected = row.szBssid[0] != '\0' && std::strcmp(currentBssid, row.szBssid) == 0 ? 1 : 0;
  const NetworkEntry* entry = nets;
  for (int i = 0; i < count && entry != nullptr && row.szBssid[0] != '\0'; ++i, entry = entry->pNext) {
    if (strcasecmp(FieldText(entry->szBssid).c_str(), row.szBssid) == 0) row.nSignal = entry->nRssi;
  }
  return row;
}

void CMyConnections::PlaceRow(ConnectionRow row, bool firstLoad) {
  const bool top = !strTopProfileName.empty() && row.strProfileName == strTopProfileName;
  auto putFirst = [&] {
    rows.push_back(rows.front());
    rows.front() = std::move(row);
  };
  if (firstLoad) {
    if (top && !rows.empty()) putFirst();
    else rows.push_back(std::move(row));
    return;
  }
  const int i = FindRowByName(row.strProfileName);
  if (i >= 0 && top) {
    strTopProfileName.clear();
    if (i != 0) rows[static_cast<size_t>(i)] = rows.front();
    rows.front() = std::move(row);
  } else if (i >= 0) {
    rows[static_cast<size_t>(i)] = std::move(row);
  } else if (top) {
    strTopProfileName.clear();
    if (!rows.empty()) putFirst();
    else rows.push_back(std::move(row));
  } else {
    rows.push_back(std::move(row));
  }
}

void CMyConnections::ApplyOrderFile() {
  std::vector<std::string> fileNames;
  if (g_strProgramFolder.empty() || !profile_order::ReadOrderFile(OrderFilePath(), &fileNames)) return;
  std::vector<std::string> rowNames;
  for (const ConnectionRow& row : rows) rowNames.push_back(row.strProfileName);
  std::vector<ConnectionRow> ordered;
  for (size_t index : profile_order::ApplyOrder(rowNames, fileNames, strTopProfileName))
    ordered.push_back(std::move(rows[index]));
  rows = std::move(ordered);
}

void CMyConnections::RefreshProfileList() {
  NetworkEntry* entry = nullptr;
  bConnected = GetConnectionState(&entry);
  char currentBssid[sizeof entry->szBssid] = {};
  if (bConnected && entry != nullptr) std::snprintf(currentBssid, sizeof currentBssid, "%s", FieldText(entry->szBssid).c_str());
  FreeConnection(entry);

  // The order file is written only from rows that a load of the store gave:
  // a failed load (the library not open) or one not yet made must not
  // overwrite the user's saved order.
  bool rowsFromStore = !bFirstLoad;
  if (auto getProfiles = LookUpClientApi<GetProfilesFn>(client_api::kGetProfiles)) {
    WirelessProfile* list = nullptr;
    const int n = getProfiles(g_hClientApi, &list);
    NetworkEntry* nets = nullptr;
    int count = 0;
    const bool fromMainDialog = !FamilyFlagD && bInitialised && pMainDlg != nullptr && pNetworksInRange != nullptr;
    if (fromMainDialog) {
      count = pNetworksInRange->Copy(&nets);
    } else if (auto find = LookUpClientApi<FindNetworksFn>(client_api::kFindNetworks)) {
      count = find(g_hClientApi, &nets);
    }
    const NetworkEntry* readable = count >= 1 ? nets : nullptr;

    // A first load that fails stays a first load: the next one applies the file.
    const bool firstLoad = bFirstLoad && n >= 0;
    if (firstLoad) bFirstLoad = 0;
    rowsFromStore = n >= 0;
    std::vector<std::string> names;
    const WirelessProfile* record = list;
    for (int i = 0; i < n && record != nullptr; ++i, record = record->pNext) {
      if (!record->bInUse) continue;
      ConnectionRow row = MakeRow(*record, currentBssid, readable, count);
      names.push_back(row.strProfileName);
      PlaceRow(std::move(row), firstLoad);
    }
    if (firstLoad) {
      ApplyOrderFile();
      strTopProfileName.clear();
    } else if (!bFirstLoad) {
      RemoveStaleRows(names);
      // The rows are gone with a failed load; the next load that succeeds
      // puts them back in the order the file kept.
      if (n < 0) bFirstLoad = 1;
    }
    if (count >= 1) {
      if (fromMainDialog) {
        while (nets != nullptr) {
          NetworkEntry* next = nets->pNext;
          GlobalFree(nets);
          nets = next;
        }
      } else {
        CallClientApiVoid<FreeNetworkListFn>(client_api::kFreeNetworkList, g_hClientApi, nets);
      }
    }
    if (FamilyFlagD) CallClientApiVoid<FreeProfilesFn>(client_api::kFreeProfiles, g_hClientApi, list);
  }
  if (bInitialised) m_list.SetItemCount(static_cast<int>(rows.size()));
  if (rowsFromStore) SaveOrderFile();
}

void CMyConnections::SaveOrderFile() {
  // Without the program folder of a start-up there is no place for the file.
  if (g_strProgramFolder.empty()) return;
  std::vector<std::string> names;
  for (const ConnectionRow& row : rows) names.push_back(row.strProfileName);
  profile_order::WriteOrderFile(OrderFilePath(), names);
}

BOOL CMyConnections::FindProfileNotOnSsid(WirelessProfile* out, BOOL autoConnectOnly, const CString& ssid) {
  RefreshProfileList();
  Sleep(kBestProfileWaitMs);
  std::vector<best_profile::Candidate> candidates;
  for (const ConnectionRow& row : rows) candidates.push_back({row.bAutoConnect != 0, row.strSsid, row.nSignal});
  const int best = best_profile::Choose(candidates, autoConnectOnly != FALSE, ssid.str());
  if (best < 0) return FALSE;
  *out = rows[static_cast<size_t>(best)].profile;
  return TRUE;
}
