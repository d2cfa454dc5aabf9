// The main dialog's connection check and the automatic connection: while
// not connected, a profile marked to connect automatically is joined; with
// the "auto" option on, the best stored profile, else an open network in
// range (a new profile for it when none is stored).
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/win32/system/global_memory.h"
#include "platform/win32/registry/registry.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/network_entries.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"

namespace {

constexpr int kNotInRangeMagnitude = 91;

// The "auto" option as it stands now; a registry failure counts as off.
bool AutoConnectOn() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, size = sizeof value, type = 0;
  const bool read = RegQueryValueExA(key, kOptionAuto, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                    ERROR_SUCCESS;
  RegCloseKey(key);
  return read && type == REG_DWORD && value == 1;
}

}  // namespace

void CUtilityDlg::CheckConnection() {
  NetworkEntry* entry = nullptr;
  const int result =
      CallClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo, -1, g_hClientApi, &entry);
  if (result >= 0 && entry != nullptr) {
    // A connection seen ends a lost one (the tray then offers no
    // Reconnect); while none is, the lost one stays for the tray to offer.
    m_bConnectionLost = false;
    m_bUserDisconnected = false;
    m_storedConnection = *entry;
    m_storedConnection.pNext = nullptr;
    m_strCurrentNetworkName = SsidOf(*entry);
  } else {
    auto joinChosen = [&](BOOL autoConnectOnly) {
      if (g_bJoinedAdhoc) return false;
      WirelessProfile chosen;
      if (!m_profilesPage.FindProfileNotOnSsid(&chosen, autoConnectOnly, CString(m_strCurrentNetworkName.c_str())))
        return false;
      m_statusPage.JoinProfile(&chosen, false);
      m_profilesPage.UpdateConnectButtons();
      m_profilesPage.RefreshProfileList();
      m_bTrayDisconnect = false;
      return true;
    };
    if (!joinChosen(TRUE) && AutoConnectOn() && !joinChosen(FALSE) && !g_bJoinedAdhoc) ConnectOpenNetwork();
  }
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, entry);
}

void CUtilityDlg::ConnectOpenNetwork() {
  NetworkEntry* list = nullptr;
  GetNetworkList(&list);
  const NetworkEntry* taken = nullptr;
  for (const NetworkEntry* e = list; e != nullptr && taken == nullptr; e = e->pNext) {
    const std::string ssid = SsidOf(*e);
    if (!ssid.empty() && std::abs(e->nRssi) < kNotInRangeMagnitude && e->nEncryption == 0 && ssid != m_strCurrentNetworkName)
      taken = e;
  }
  if (taken != nullptr) {
    const std::string bssid = taken->szBssid;
    WirelessProfile profile;
    if (FindProfile([&](const WirelessProfile& p) { return strcasecmp(p.szBssid, bssid.c_str()) == 0; }, &profile)) {
      m_statusPage.JoinProfile(&profile, false);
      m_bTrayDisconnect = false;
      StartRepairWorker();
    } else {
      profile = NewProfileFor(*taken);
      if (CallClientApiVoid<AddProfileFn>(client_api::kAddProfile, g_hClientApi, &profile)) {
        m_statusPage.JoinProfile(&profile, false);
        m_bTrayDisconnect = false;
      }
    }
  }
  FreeNetworkChain(list);
}
