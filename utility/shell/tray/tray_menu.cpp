// The tray icon's right-click menu: the header, the current (or lost)
// network, the networks in range in a sub-menu, the fixed commands, and
// the handlers of its commands.
#include <strings.h>

#include <cstring>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/input/cursors.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/system/global_memory.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/controls/menu_xp.h"
#include "utility/shell/main_dialog/network_entries.h"
#include "utility/shell/tray/tray_icons.h"
#include "utility/shell/main_dialog/utility_dlg.h"

namespace {

constexpr UINT IDS_NETWORKS = 2005;
constexpr UINT IDS_OPEN = 2208;
constexpr UINT IDS_DISCONNECT = 2209;
constexpr UINT IDS_RECONNECT = 2210;
constexpr UINT IDS_SHOW_ALL = 2211;
constexpr UINT IDS_DETAILS = 2212;
constexpr UINT IDS_HEADER = 2213;
constexpr UINT IDS_HEADER_LOST = 2214;
constexpr UINT IDS_EXIT = 2269;
constexpr UINT IDS_RADIO_OFF = 2306;
constexpr UINT IDS_RADIO_ON = 2307;
constexpr UINT kInactive = MF_GRAYED | MF_DISABLED;
// Both ends of the command range count, hence the + 1: a range from 100 to 109 would hold 10
// networks.
constexpr size_t kMenuNetworks = ID_TRAY_NETWORK_LAST - ID_TRAY_NETWORK_FIRST + 1;

// A network's name as a menu item shows it: the menu reads "&" as the
// mark of a mnemonic and a tab as the start of a right-aligned part, and a
// name heard over the air is neither, so each "&" is doubled and a tab
// shown as a space.
std::string MenuTextOf(const NetworkEntry& entry) {
  std::string text;
  for (const char c : SsidOf(entry)) {
    // "A&B" comes out as "A&&B", which the menu draws as "A&B" with no mnemonic.
    if (c == '&') text += '&';
    text += c == '\t' ? ' ' : c;
  }
  return text;
}

}  // namespace

// Besides building the menu, which the caller must delete, this refills m_trayNetworks and
// m_nTrayConnectedCommand. OnTrayNetwork reads both to turn a command id back into a network, so
// they have to change together with the item ids given out here.
CMenuXP* CUtilityDlg::BuildTrayMenu() {
  m_nTrayConnectedCommand = -1;
  NetworkEntry* connection = nullptr;
  const int result =
      CallClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo, -1, g_hClientApi, &connection);
  const bool connected = result >= 0 && connection != nullptr;
  std::string reference;
  const NetworkEntry* shown = nullptr;
  if (connected) {
    reference = connection->szBssid;
    // A live connection ends the lost state. This has to come before the header is chosen, since
    // the header text, the default item and the reconnect commands below all test the flag.
    m_bConnectionLost = false;
    shown = connection;
  } else if (m_bConnectionLost) {
    reference = m_storedConnection.szBssid;
    shown = &m_storedConnection;
  }

  auto* menu = new CMenuXP;
  menu->CreatePopupMenu();
  auto* networks = new CMenuXP;
  networks->CreatePopupMenu();
  menu->AppendItem(MF_GRAYED, new CTrayMenuItem(ID_TRAY_HEADER, LoadText(m_bConnectionLost ? IDS_HEADER_LOST : IDS_HEADER)));
  // This item shares its id with the first network of the sub-menu. It is greyed and disabled, so
  // only the sub-menu's item can send that command.
  if (shown != nullptr)
    menu->AppendItem(kInactive, new CTrayMenuItem(ID_TRAY_NETWORK_FIRST, MenuTextOf(*shown), AfxLoadIcon(TrayNetworkIconId(*shown))));

  NetworkEntry* list = nullptr;
  GetNetworkList(&list);
  m_trayNetworks.clear();
  for (NetworkEntry* entry = list; entry != nullptr; entry = entry->pNext) {
    // Commands beyond the last network command would reach no handler.
    if (m_trayNetworks.size() == kMenuNetworks) break;
    // The id is the first network command plus the entry's position in m_trayNetworks: with two
    // entries stored, the next gets first + 2. The push_back at the end of each pass keeps the two
    // in step.
    const UINT command = ID_TRAY_NETWORK_FIRST + static_cast<UINT>(m_trayNetworks.size());
    const bool isConnected = shown != nullptr && strcasecmp(entry->szBssid, reference.c_str()) == 0;
    // A lost network can match the reference too, but its command is not recorded, so choosing it
    // in the sub-menu still joins it.
    if (isConnected && connected) m_nTrayConnectedCommand = static_cast<int>(command);
    networks->AppendItem(m_bZeroConfigActive ? kInactive : 0,
                         new CTrayMenuItem(command, MenuTextOf(*entry), AfxLoadIcon(TrayNetworkIconId(*entry))));
    if (isConnected && !m_bConnectionLost) networks->SetDefaultItem(command);
    NetworkEntry copy = *entry;
    // The copies outlive the chain, which is freed below, so they must not keep a link into it.
    copy.pNext = nullptr;
    m_trayNetworks.push_back(copy);
  }

  uint8_t radio = 0;
  CallClientApi<IsRadioActiveFn>(client_api::kIsRadioActive, 0, g_hClientApi, &radio);
  // Nothing after this point may use shown, which can point at the entry freed here. The menu
  // items were built from it earlier for that reason.
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
  FreeNetworkChain(list);

  networks->AppendSeparator();
  networks->AppendItem(0, new CTrayMenuItem(ID_TRAY_SHOW_ALL, LoadText(IDS_SHOW_ALL)));
  menu->AppendSeparator();
  if (m_bConnectionLost) {
    menu->AppendItem(0, new CTrayMenuItem(ID_TRAY_RECONNECT, LoadText(IDS_RECONNECT)));
    menu->AppendItem(0, new CTrayMenuItem(ID_TRAY_DETAILS, LoadText(IDS_DETAILS)));
    menu->AppendSeparator();
  }
  if (m_bTrayDisconnect) {
    menu->AppendItem(0, new CTrayMenuItem(ID_TRAY_DISCONNECT, LoadText(IDS_DISCONNECT)));
    menu->AppendSeparator();
  }
  menu->AppendPopup(0, networks, new CTrayMenuItem(ID_TRAY_NETWORKS, LoadText(IDS_NETWORKS)));
  menu->AppendSeparator();
  menu->AppendItem(0, new CTrayMenuItem(ID_TRAY_OPEN, LoadText(IDS_OPEN)));
  menu->AppendSeparator();
  // The radio text names the action, not the state: a nonzero radio offers IDS_RADIO_OFF, and
  // zero, also the starting value before the query, offers IDS_RADIO_ON.
  if (!(m_b9x && FamilyFlagE))
    menu->AppendItem(0, new CTrayMenuItem(ID_TRAY_RADIO, LoadText(radio != 0 ? IDS_RADIO_OFF : IDS_RADIO_ON)));
  menu->AppendItem(0, new CTrayMenuItem(ID_TRAY_EXIT, LoadText(IDS_EXIT)));
  return menu;
}

void CUtilityDlg::ShowTrayMenu() {
  POINT at{0, 0};
  GetCursorPos(&at);
  CMenuXP* menu = BuildTrayMenu();
  // Windows closes a popup menu on a click elsewhere only if its owner is the foreground window,
  // so this has to precede TrackPopupMenu.
  SetForegroundWindow();
  menu->TrackPopupMenu(TPM_LEFTBUTTON, at.x, at.y, this);
  delete menu;
}

void CUtilityDlg::OnTrayShow() {
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
}

// The connection is queried only for the result code, so the entry is freed at once. A negative
// result skips the leave call and the notice, but the two flags at the end are set in every case.
void CUtilityDlg::OnTrayDisconnect() {
  NetworkEntry* connection = nullptr;
  const int result =
      CallClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo, -1, g_hClientApi, &connection);
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
  if (result >= 0) {
    WirelessProfile none;
    std::memset(&none, 0, sizeof none);
    if (CallClientApiVoid<LeaveNetworkFn>(client_api::kLeaveNetwork, g_hClientApi, &none))
      SendMessage(WM_CONNECTION_NOTICE, 2, 0);
  }
  m_bUserDisconnected = true;
  m_bTrayDisconnect = false;
}

// Looks up the stored connection's access point among the saved profiles and joins the match.
// Without a match only the lost flag changes.
void CUtilityDlg::OnTrayReconnect() {
  m_bConnectionLost = false;
  const std::string bssid = m_storedConnection.szBssid;
  WirelessProfile profile;
  if (FindProfile([&](const WirelessProfile& p) { return strcasecmp(p.szBssid, bssid.c_str()) == 0; }, &profile))
    m_statusPage.JoinProfile(&profile);
}

// Toggles the radio by reading its state and sending the opposite, 1 to 0 or 0 to 1, then
// refreshes the status page.
void CUtilityDlg::OnTrayRadio() {
  uint8_t radio = 0;
  CallClientApi<IsRadioActiveFn>(client_api::kIsRadioActive, 0, g_hClientApi, &radio);
  uint8_t wanted = radio != 0 ? 0 : 1;
  CallClientApi<SetRadioActiveFn>(client_api::kSetRadioActive, 0, g_hClientApi, &wanted);
  m_statusPage.OnRefresh();
}

void CUtilityDlg::OnTrayNetwork(UINT nID) {
  if (static_cast<int>(nID) == m_nTrayConnectedCommand) return;
  // The subtraction is unsigned, so an id below the first network command wraps to a huge index
  // and fails the range check as well.
  const size_t index = nID - ID_TRAY_NETWORK_FIRST;
  if (index >= m_trayNetworks.size()) return;
  // Held by value because the modal dialog below pumps messages, and a tray menu built meanwhile
  // would clear m_trayNetworks.
  const NetworkEntry entry = m_trayNetworks[index];
  WirelessProfile profile;
  // A saved profile for this access point is joined as it stands, without asking for a key.
  if (FindProfile([&](const WirelessProfile& p) { return strcasecmp(p.szBssid, entry.szBssid) == 0; }, &profile)) {
    m_statusPage.JoinProfile(&profile);
    return;
  }
  profile = NewProfileFor(entry);
  // A secured network's key comes from the encryption settings dialog;
  // cancelled, nothing is stored or joined.
  if (entry.nEncryption != 0) {
    CSettingEncDlg dialog(&profile, nullptr);
    dialog.nMode = kSettingEncNetworkMode;
    if (dialog.DoModal() != IDOK) return;
    CopyText(profile.szProfileName, dialog.strProfileName);
    CopyText(profile.szKey, dialog.strKey);
    profile.bAutoConnect = dialog.bAutoConnect != 0 ? 1 : 0;
  }
  CallClientApi<AddProfileFn>(client_api::kAddProfile, 0, g_hClientApi, &profile);
  m_statusPage.JoinProfile(&profile);
}

WirelessProfile CUtilityDlg::NewProfileFor(const NetworkEntry& entry) {
  WirelessProfile profile;
  // Fields not set below, the key among them, stay zero. OnTrayNetwork fills in the key after the
  // dialog.
  std::memset(&profile, 0, sizeof profile);
  profile.wVersion = kWirelessProfileVersion;
  const std::string ssid = SsidOf(entry);
  CopyText(profile.szSsid, ssid);
  profile.nEncryption = entry.nEncryption;
  profile.nAuthMode = security_codes::NewProfileAuthFor(entry.nAuthMode);
  profile.nNetworkType = entry.nNetworkType;
  profile.bInUse = 1;
  profile.bAutoConnect = 1;
  // strnlen stops at the array's size, so a BSSID that fills it without a terminator is not read
  // past its end.
  CopyText(profile.szBssid, std::string(entry.szBssid, strnlen(entry.szBssid, sizeof entry.szBssid)));
  CopyText(profile.szProfileName, m_statusPage.MakeUniqueProfileName(ssid));
  return profile;
}

// Copies the first profile that match accepts into *out and returns true. When none is accepted,
// *out is left untouched, so callers use it only after true.
bool CUtilityDlg::FindProfile(const std::function<bool(const WirelessProfile&)>& match, WirelessProfile* out) {
  WirelessProfile* first = nullptr;
  const int count = CallClientApi<GetProfilesFn>(client_api::kGetProfiles, 0, g_hClientApi, &first);
  bool found = false;
  int seen = 0;
  // The walk ends at the chain's end or after count entries, whichever comes first. A zero or
  // negative count visits nothing.
  for (WirelessProfile* p = first; p != nullptr && seen < count && !found; p = p->pNext, ++seen) {
    if (!match(*p)) continue;
    *out = *p;
    out->pNext = nullptr;
    found = true;
  }
  if (FamilyFlagD) CallClientApiVoid<FreeProfilesFn>(client_api::kFreeProfiles, g_hClientApi, first);
  return found;
}
