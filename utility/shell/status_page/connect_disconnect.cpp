// The status page's Connect (button and double click in the list) and
// Disconnect: a network is tied to a stored profile by its BSSID text;
// Connect joins that profile, or stores a new one for the network (asking
// for its key first when it is encrypted) and joins it; Disconnect asks,
// for a connection with a stored profile, whether it should keep
// connecting automatically, and leaves the network. See
// your_connection_dlg.h.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/message_box.h"
#include "utility/profiles/client_certificate.h"
#include "platform/afx/messages/private_messages.h"
#include "utility/profiles/confirm_dlgs.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/status_page/your_connection_dlg.h"

namespace {

constexpr UINT IDS_CONNECT = 2006;
constexpr UINT IDS_SELECT_ROW_FIRST = 2205;
constexpr size_t kNameWidth = sizeof(WirelessProfile::szProfileName) - 1;  // 32
constexpr size_t kKeyWidth = sizeof(WirelessProfile::szKey) - 1;          // 127

void CopyField(char* field, size_t width, const std::string& text) {
  const size_t length = text.size() < width ? text.size() : width;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The first stored profile whose BSSID text equals `bssid` in any letter case.
WirelessProfile* ProfileOfBssid(WirelessProfile* first, int count, const char* bssid) {
  WirelessProfile* profile = first;
  for (int i = 0; i < count && profile != nullptr; ++i, profile = profile->pNext)
    if (strcasecmp(profile->szBssid, bssid) == 0) return profile;
  return nullptr;
}

void FreeProfiles(WirelessProfile* list) {
  if (FamilyFlagD) CallClientApiVoid<FreeProfilesFn>(client_api::kFreeProfiles, g_hClientApi, list);
}

}  // namespace

BOOL CYourConnectionDlg::IsProfileNameFree(const std::string& name) {
  WirelessProfile* list = nullptr;
  const int count = CallClientApi<GetProfilesFn>(client_api::kGetProfiles, 0, g_hClientApi, &list);
  BOOL free = TRUE;
  const WirelessProfile* profile = list;
  for (int i = 0; i < count && profile != nullptr; ++i, profile = profile->pNext) {
    if (strcasecmp(profile->szProfileName, name.c_str()) == 0) {
      free = FALSE;
      break;
    }
  }
  FreeProfiles(list);
  return free;
}

// The name is tested as it will be stored: the base is shortened so that
// it and its "-n" fit the 32 characters of a profile name.
std::string CYourConnectionDlg::MakeUniqueProfileName(const std::string& name) {
  const std::string base = name.substr(0, kNameWidth);
  std::string candidate = base;
  for (int n = 1; !IsProfileNameFree(candidate); ++n) {
    const std::string suffix = "-" + std::to_string(n);
    candidate = base.substr(0, kNameWidth - suffix.size()) + suffix;
  }
  return candidate;
}

void CYourConnectionDlg::JoinProfile(WirelessProfile* profile, bool byUser) {
  if (g_hAdapterLibrary == nullptr) return;
  if (ClientCertificateMissing(*profile)) {
    if (byUser) ShowClientCertificateMissing(m_hWnd);
    return;
  }
  auto join = win32::ProcAddress<JoinNetworkFn>(g_hAdapterLibrary, client_api::kJoinNetwork);
  if (join == nullptr) return;
  join(g_hClientApi, profile);
  SendToMain(WM_NETWORK_JOINED, m_bConnected ? 2 : 0, reinterpret_cast<LPARAM>(profile->szProfileName));
}

void CYourConnectionDlg::OnConnect() {
  const int selected = m_networkList.m_hWnd != nullptr ? m_networkList.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (selected < 0 || selected >= static_cast<int>(m_networkRows.size())) {
    CString caption, text, button;
    caption.LoadString(IDS_CONNECT);
    button.LoadString(IDS_CONNECT);
    CString format;
    format.LoadString(IDS_SELECT_ROW_FIRST);
    text.Format(format, button.str());
    ::MessageBox(m_hWnd, text, caption, MB_OK);
    return;
  }
  const NetworkRow row = m_networkRows[static_cast<size_t>(selected)];
  WirelessProfile* list = nullptr;
  const int count = CallClientApi<GetProfilesFn>(client_api::kGetProfiles, 0, g_hClientApi, &list);
  if (WirelessProfile* stored = ProfileOfBssid(list, count, row.szBssid)) {
    JoinProfile(stored);
    FreeProfiles(list);
    return;
  }
  WirelessProfile profile;
  std::memset(&profile, 0, sizeof profile);
  profile.wVersion = kWirelessProfileVersion;
  CopyField(profile.szSsid, sizeof profile.szSsid - 1, row.strSsid);
  profile.nEncryption = row.nEncryption;
  profile.nAuthMode = security_codes::NewProfileAuthFor(row.nAuthMode);
  profile.nNetworkType = row.nNetworkType;
  profile.bInUse = 1;
  profile.bAutoConnect = 1;
  CopyField(profile.szBssid, sizeof profile.szBssid - 1, row.szBssid);
  CopyField(profile.szProfileName, kNameWidth, MakeUniqueProfileName(row.strSsid));
  bool store = true;
  if (row.nEncryption != 0) {
    CSettingEncDlg dialog(&profile, nullptr);
    dialog.nMode = kSettingEncNetworkMode;
    store = dialog.DoModal() == IDOK;
    if (store) {
      if (dialog.bNameChanged) CopyField(profile.szProfileName, kNameWidth, dialog.strProfileName);
      if (dialog.bKeyChanged) CopyField(profile.szKey, kKeyWidth, dialog.strKey);
      profile.bAutoConnect = dialog.bAutoConnect ? 1 : 0;
    }
  }
  if (store) {
    CallClientApi<AddProfileFn>(client_api::kAddProfile, 0, g_hClientApi, &profile);
    JoinProfile(&profile);
  }
  FreeProfiles(list);
}

void CYourConnectionDlg::OnListDblClk(NMHDR*, LRESULT* result) {
  *result = 0;
  OnConnect();
}

void CYourConnectionDlg::OnDisconnectButton() {
  NetworkEntry* connection = nullptr;
  if (!GetConnectionInfo(&connection)) {
    CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
    return;
  }
  char bssid[sizeof connection->szBssid] = {};
  std::memcpy(bssid, connection->szBssid, sizeof bssid - 1);
  WirelessProfile* list = nullptr;
  const int count = CallClientApi<GetProfilesFn>(client_api::kGetProfiles, 0, g_hClientApi, &list);
  auto leave = [](WirelessProfile* record) {
    if (g_hAdapterLibrary == nullptr) return false;
    auto fn = win32::ProcAddress<LeaveNetworkFn>(g_hAdapterLibrary, client_api::kLeaveNetwork);
    if (fn == nullptr) return false;
    fn(g_hClientApi, record);
    return true;
  };
  if (WirelessProfile* stored = ProfileOfBssid(list, count, bssid)) {
    CDisconnectDlg dialog(stored->szProfileName, stored->bAutoConnect, nullptr);
    if (dialog.DoModal() == IDOK) {
      if (dialog.m_bChanged) {
        // The edit gets two records of its own: the old one as stored, the
        // new one with the changed choice.
        WirelessProfile old = *stored, changed = *stored;
        changed.bAutoConnect = dialog.m_bAutoConnect ? 1 : 0;
        stored->bAutoConnect = changed.bAutoConnect;
        CallClientApi<EditProfileFn>(client_api::kEditProfile, 0, g_hClientApi, &changed, &old);
      }
      if (leave(stored)) SendToMain(WM_CONNECTION_NOTICE, 2, 0);
    }
  } else {
    WirelessProfile empty;
    std::memset(&empty, 0, sizeof empty);
    if (leave(&empty)) SendToMain(WM_CONNECTION_NOTICE, 2, 0);
  }
  FreeProfiles(list);
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
}
