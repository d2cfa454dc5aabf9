// The profile list page's commands: Connect, New, Edit, Disconnect, Delete,
// the moves, the auto-connect check box, and the joins and connection look-
// ups they share; see my_connections.h.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/win32/system/global_memory.h"
#include "utility/profiles/confirm_dlgs.h"
#include "utility/profiles/client_certificate.h"
#include "utility/profiles/my_connections.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"

namespace {

constexpr UINT IDS_CONNECT = 2006;
constexpr UINT IDS_DELETE = 2035;
constexpr UINT IDS_EDIT_COMMAND = 2224;
constexpr UINT IDS_SELECT_FIRST = 2205;
// wParam of WM_CONNECTION_NOTICE and WM_NETWORK_JOINED from this page.
constexpr WPARAM kNoticeFromProfiles = 2;

// Takes the size from the array type, so it works on real array fields and not on pointers. Longer
// text is cut and still terminated: 40 characters into a 32-byte field leave 31 and the zero.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

// Releases the chain that CNetworksInRange::Copy handed out. The link is read before its node is
// freed; a null chain does nothing.
void FreeNetworkCopy(NetworkEntry* first) {
  while (first != nullptr) {
    NetworkEntry* next = first->pNext;
    GlobalFree(first);
    first = next;
  }
}

}  // namespace

// The entry is nulled before anything can fail, so callers may hand it to FreeConnection whatever
// the result. TRUE does not promise an entry: callers still test it for null.
BOOL CMyConnections::GetConnectionState(NetworkEntry** entry) {
  *entry = nullptr;
  auto info = LookUpClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo);
  if (info == nullptr) return FALSE;
  return info(g_hClientApi, entry) >= 0 ? TRUE : FALSE;
}

void CMyConnections::FreeConnection(NetworkEntry* entry) {
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, entry);
}

void CMyConnections::ShowNoSelectionBox(UINT commandText) {
  CString command, text, format;
  command.LoadString(commandText);
  format.LoadString(IDS_SELECT_FIRST);
  // The command's name serves both as the box's caption and as the argument of the sentence. If
  // the formatting fails, the unformatted sentence is shown instead.
  if (!text.Format(format, command.str())) text = format;
  MessageBox(m_hWnd, text, command, MB_OK);
}

// The pointer must be to the caller's own copy, not into the rows, because the refresh at the end
// rebuilds them while the record may still be in use.
void CMyConnections::JoinProfile(WirelessProfile* p) {
  // Each Connect the user presses tells a missing client certificate once
  // and joins nothing.
  if (ClientCertificateMissing(*p)) {
    ShowClientCertificateMissing(m_hWnd);
    return;
  }
  NetworkEntry* entry = nullptr;
  // Asked before the join, so that the notice below can tell whether there already was a
  // connection. Only the state matters here, hence the entry is given back at once.
  bConnected = GetConnectionState(&entry);
  FreeConnection(entry);
  auto join = LookUpClientApi<JoinNetworkFn>(client_api::kJoinNetwork);
  if (join == nullptr) return;
  join(g_hClientApi, p);
  // Set before the message goes out: SendMessage returns only after the main dialog has handled
  // it, so the handler already sees the new value.
  g_bJoinedAdhoc = p->nNetworkType == 1;
  // wParam is 2 when a connection existed before this join, otherwise 0. The name is passed as a
  // pointer into the caller's record, which is valid only during the call, so this cannot become a
  // posted message.
  if (pMainDlg != nullptr)
    pMainDlg->SendMessage(WM_NETWORK_JOINED, bConnected ? kNoticeFromProfiles : 0,
                          reinterpret_cast<LPARAM>(p->szProfileName));
  RefreshProfileList();
  UpdateConnectButtons();
}

// Works on a private copy of the network list, since the dialog's message loop can let the shared
// one change. Without a main dialog or a list the loop has nothing to visit: *found stays false
// and the join may go on.
BOOL CMyConnections::MatchNetworkSecurity(WirelessProfile* p, bool fromConnect, bool* found) {
  *found = false;
  BOOL proceed = TRUE;
  NetworkEntry* nets = nullptr;
  if (pMainDlg != nullptr && pNetworksInRange != nullptr) pNetworksInRange->Copy(&nets);
  for (const NetworkEntry* entry = nets; entry != nullptr; entry = entry->pNext) {
    // The comparison is exact, letter case included. The first entry with the SSID decides, as the
    // loop is left after it.
    if (std::strcmp(entry->szSsid, p->szSsid) != 0) continue;
    *found = true;
    if (fromConnect && p->szBssid[0] != '\0') break;
    // Kept from before any change, because EditProfile is given both the new record and the
    // previous one.
    const WirelessProfile old = *p;
    // When the security fits, only the access point's BSSID is taken over and the user is asked
    // nothing.
    if (security_codes::FitsNetwork(p->nAuthMode, p->nEncryption, entry->nAuthMode, entry->nEncryption)) {
      CopyText(p->szBssid, entry->szBssid);
    } else {
      // The network's classes go into the profile before the dialog is built on it, so the dialog
      // starts from what the network requires.
      p->nAuthMode = security_codes::NewProfileAuthFor(entry->nAuthMode);
      p->nEncryption = entry->nEncryption;
      CSettingEncDlg dialog(p, this);
      dialog.nMode = kSettingEncNetworkMode;
      if (dialog.DoModal() == IDOK) {
        CopyText(p->szBssid, entry->szBssid);
        // A new profile keeps the choice made on the new connection dialog's first page.
        if (fromConnect) p->bAutoConnect = dialog.bAutoConnect;
        if (dialog.bNameChanged) CopyText(p->szProfileName, dialog.strProfileName);
        if (dialog.bKeyChanged) CopyText(p->szKey, dialog.strKey);
      } else {
        proceed = FALSE;
      }
    }
    // Connect stores the profile as it now is (the network's classes also
    // after a cancel); New stores it with AddProfile afterwards.
    if (fromConnect) {
      WirelessProfile previous = old;
      CallClientApi<EditProfileFn>(client_api::kEditProfile, 0, g_hClientApi, p, &previous);
    }
    break;
  }
  FreeNetworkCopy(nets);
  return proceed;
}

void CMyConnections::OnConnect() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) {
    ShowNoSelectionBox(IDS_CONNECT);
    return;
  }
  // The page's own copy: the rows may be rebuilt while a dialog is up.
  WirelessProfile p = rows[static_cast<size_t>(selected.front())].profile;
  // The copied link would otherwise still point into the list the record came from; the library
  // gets a single record.
  p.pNext = nullptr;
  bool found = false;
  // FALSE means the user cancelled the encryption settings, so nothing is joined.
  if (!MatchNetworkSecurity(&p, true, &found)) return;
  JoinProfile(&p);
  if (!found && pMainDlg != nullptr) pMainDlg->SendMessage(WM_REFRESH_STATUS_PAGE, 0, 0);
}

void CMyConnections::OnNewProfile() {
  WirelessProfile r;
  std::memset(&r, 0, sizeof r);
  CNewConnectionDlg dialog(&r, this);
  const INT_PTR result = dialog.DoModal();
  // Anything but OK or Connect leaves without storing.
  if (result != IDOK && result != kNewConnectionConnect) return;
  r.wVersion = kWirelessProfileVersion;
  // The first page's values arrive through the dialog's members; the advanced sheet has already
  // written its own into r, so r must not be cleared again here.
  CopyText(r.szSsid, dialog.strSsid);
  CopyText(r.szProfileName, dialog.strProfileName);
  CopyText(r.szKey, dialog.strKey);
  r.bAutoConnect = dialog.bAutoConnect;
  r.bInUse = 1;
  bool join = false, found = false;
  // Runs before AddProfile so that the BSSID, classes and key it settles are stored with the
  // profile. If the user cancels there, the profile is still added, only not joined.
  if (result == kNewConnectionConnect) join = MatchNetworkSecurity(&r, false, &found) != FALSE;
  if (auto add = LookUpClientApi<AddProfileFn>(client_api::kAddProfile)) {
    add(g_hClientApi, &r);
    if (join) {
      JoinProfile(&r);
      if (!found && pMainDlg != nullptr) pMainDlg->SendMessage(WM_REFRESH_STATUS_PAGE, 0, 0);
    }
  }
  // Needed even after JoinProfile, which returns before its own refresh when the client
  // certificate is missing; the new row would not show otherwise.
  RefreshProfileList();
}

void CMyConnections::OnEditProfile() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) {
    ShowNoSelectionBox(IDS_EDIT_COMMAND);
    return;
  }
  WirelessProfile p = rows[static_cast<size_t>(selected.front())].profile;
  p.pNext = nullptr;
  // Saved before the dialog opens; the row is later looked up by this name, not by its index, as a
  // refresh in between may have moved or removed it.
  const std::string oldName = p.szProfileName;
  CSettingEncDlg dialog(&p, this);
  dialog.nMode = kSettingEncProfileMode;
  if (dialog.DoModal() != IDOK) return;
  // Taken now: it holds what the dialog wrote into the profile but the old name.
  WirelessProfile old = p;
  p.bAutoConnect = dialog.bAutoConnect;
  if (dialog.bNameChanged) {
    CopyText(p.szProfileName, dialog.strProfileName);
    // The row keeps its place under the new name at the next refresh.
    const int row = FindRowByName(oldName);
    if (row >= 0) rows[static_cast<size_t>(row)].strProfileName = p.szProfileName;
  }
  if (dialog.bKeyChanged) CopyText(p.szKey, dialog.strKey);
  auto edit = LookUpClientApi<EditProfileFn>(client_api::kEditProfile);
  if (edit == nullptr) return;
  edit(g_hClientApi, &p, &old);
  RefreshProfileList();
  UpdateConnectButtons();
}

void CMyConnections::OnDisconnect() {
  NetworkEntry* entry = nullptr;
  bConnected = GetConnectionState(&entry);
  if (!bConnected) {
    FreeConnection(entry);
    return;
  }
  // sizeof does not evaluate its operand, so a null entry is harmless here. The buffer then stays
  // empty and the search below is skipped.
  char bssid[sizeof entry->szBssid] = {};
  if (entry != nullptr) CopyText(bssid, entry->szBssid);
  // Leaves the network and, only if that succeeds, notifies the main dialog and refreshes. A
  // negative result changes nothing on the page.
  auto leave = [this](WirelessProfile* record) {
    auto leaveNetwork = LookUpClientApi<LeaveNetworkFn>(client_api::kLeaveNetwork);
    if (leaveNetwork == nullptr || leaveNetwork(g_hClientApi, record) < 0) return;
    if (pMainDlg != nullptr) pMainDlg->SendMessage(WM_CONNECTION_NOTICE, kNoticeFromProfiles, 0);
    RefreshProfileList();
    UpdateConnectButtons();
  };
  // The stored profile of the current access point, copied out of the
  // library's table before the confirmation's loop can refresh it.
  bool matched = false;
  WirelessProfile record;
  std::memset(&record, 0, sizeof record);
  auto getProfiles = LookUpClientApi<GetProfilesFn>(client_api::kGetProfiles);
  const bool listed = getProfiles != nullptr;
  if (listed) {
    WirelessProfile* list = nullptr;
    const int n = getProfiles(g_hClientApi, &list);
    const WirelessProfile* p = list;
    // Both the count and the links bound the walk. An empty BSSID must not enter it, since it
    // would match the first stored profile that has none.
    for (int i = 0; i < n && p != nullptr && bssid[0] != '\0'; ++i, p = p->pNext) {
      // Letter case is ignored: "00:1a" matches "00:1A". OnDeleteProfiles compares exactly.
      if (strcasecmp(p->szBssid, bssid) == 0) {
        record = *p;
        record.pNext = nullptr;
        matched = true;
        break;
      }
    }
  }
  // With the list and no stored profile of the current access point,
  // nothing else happens; without the list the adapter is simply left.
  if (matched) {
    CDisconnectDlg dialog(record.szProfileName, record.bAutoConnect, this);
    if (dialog.DoModal() == IDOK) {
      // The profile is stored again only after a click on the check box, and before leaving, so
      // that LeaveNetwork receives the updated record.
      if (dialog.m_bChanged) {
        WirelessProfile old = record;
        record.bAutoConnect = dialog.m_bAutoConnect;
        CallClientApi<EditProfileFn>(client_api::kEditProfile, 0, g_hClientApi, &record, &old);
      }
      leave(&record);
    }
  } else if (!listed) {
    leave(&record);
  }
  FreeConnection(entry);
}

void CMyConnections::OnDeleteProfiles() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) {
    ShowNoSelectionBox(IDS_DELETE);
    return;
  }
  // The selected rows as they are now: the confirmation's loop may refresh.
  std::vector<ConnectionRow> doomed;
  for (int index : selected) doomed.push_back(rows[static_cast<size_t>(index)]);
  // Taken before the confirmation, so the rows are compared with the connection as it was when the
  // user pressed Delete.
  NetworkEntry* entry = nullptr;
  bConnected = GetConnectionState(&entry);
  CDeleteDlg dialog(doomed.front().strProfileName, this);
  dialog.m_bSeveral = doomed.size() > 1 ? 1 : 0;
  if (dialog.DoModal() != IDOK) {
    FreeConnection(entry);
    return;
  }
  WirelessProfile* first = nullptr;
  // Points at the link to fill next: first `first`, then the pNext of the last node. Rows A and B
  // give first to A to B, in list order, with no special case for the first node.
  WirelessProfile** link = &first;
  for (ConnectionRow& row : doomed) {
    auto* node = static_cast<WirelessProfile*>(GlobalAlloc(GPTR, sizeof(WirelessProfile)));
    if (node == nullptr) break;
    *node = row.profile;
    node->pNext = nullptr;
    *link = node;
    link = &node->pNext;
    // Only the row shown as the connected one (its BSSID text the same,
    // letter case included) takes the connection with it.
    if (bConnected && entry != nullptr && row.szBssid[0] != '\0' &&
        std::strncmp(row.szBssid, entry->szBssid, sizeof row.szBssid) == 0) {
      const int left = CallClientApi<LeaveNetworkFn>(client_api::kLeaveNetwork, -1, g_hClientApi, &row.profile);
      if (left >= 0 && pMainDlg != nullptr) pMainDlg->SendMessage(WM_CONNECTION_NOTICE, kNoticeFromProfiles, 0);
    }
  }
  // All doomed profiles go to the library in one call. The nodes were allocated here and are freed
  // here, after the call has read them.
  if (first != nullptr) CallClientApi<RemoveProfileListFn>(client_api::kRemoveProfileList, 0, g_hClientApi, first);
  while (first != nullptr) {
    WirelessProfile* next = first->pNext;
    GlobalFree(first);
    first = next;
  }
  FreeConnection(entry);
  RefreshProfileList();
}

// step is -1 or +1. Nothing happens unless exactly one row is selected, or when the target is
// outside the list: with 5 rows, moving row 4 down gives 5 and returns.
void CMyConnections::MoveSelectedRow(int step) {
  const std::vector<int> selected = SelectedRows();
  if (selected.size() != 1 || m_list.GetSelectedCount() != 1) return;
  const int from = selected.front();
  const int to = from + step;
  if (to < 0 || to >= static_cast<int>(rows.size())) return;
  std::swap(rows[static_cast<size_t>(from)], rows[static_cast<size_t>(to)]);
  m_list.SetItemCount(static_cast<int>(rows.size()));
  // Selection belongs to a position, not to the row's data, so it is carried to the new position
  // by hand; repeated presses then keep moving the same profile.
  m_list.SetItemState(to, LVIS_SELECTED, LVIS_SELECTED);
  m_list.SetItemState(from, 0, LVIS_SELECTED);
  SaveOrderFile();
}

void CMyConnections::OnMoveUp() { MoveSelectedRow(-1); }

void CMyConnections::OnMoveDown() { MoveSelectedRow(+1); }

void CMyConnections::StoreAutoConnect(size_t row, uint8_t value) {
  // Copied before the flag changes, as EditProfile needs the previous record too. The caller must
  // pass a valid row index.
  WirelessProfile old = rows[row].profile;
  rows[row].profile.bAutoConnect = value;
  // The library works on a copy, so the record held in the rows is not exposed to it.
  WirelessProfile updated = rows[row].profile;
  CallClientApi<EditProfileFn>(client_api::kEditProfile, 0, g_hClientApi, &updated, &old);
}
