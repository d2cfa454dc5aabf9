// CAdapterNetInfo: the options, the search of the IP Helper list and the
// address record; see adapter_net_info.h. The two reachability tests are in
// internet_heartbeat.cpp.
#include "utility/support/diagnostics/adapter_net_info.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/iphelper/network_params.h"
#include "platform/win32/registry/registry.h"
#include "utility/shell/app/utility_options.h"
#include "utility/support/diagnostics/adapter_entry.h"

namespace {

// Finds the adapter named by the user's options in the IP Helper list and reports its addresses
// and interface index. The constructor loads the options and the Windows version, which together
// decide the name FindCurrentAdapter compares. That search copies the matching entry out of its
// temporary block, and GetAddressInfo and GetInterfaceIndex work from the copy. Options and index
// are cached in the object after a success, while a failure is not cached and the next call tries
// again.
constexpr DWORD kGatewayListPauseMs = 1000;

// An option of at most 259 characters; false when it cannot be read.
bool ReadOption(HKEY key, const char* name, std::string* text) {
  char buffer[260] = {};
  // One byte less than the buffer is offered, so the last zero remains as terminator even if the
  // stored value has none. A longer value makes the query fail.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return false;
  }
  *text = std::string(buffer, strnlen(buffer, sizeof buffer));
  return true;
}

void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

}  // namespace

CAdapterNetInfo::CAdapterNetInfo() {
  LoadCurrentCard();
  // GetVersionExA fails unless the structure's size is filled in first.
  m_osVersion.dwOSVersionInfoSize = sizeof m_osVersion;
  GetVersionExA(&m_osVersion);
}

BOOL CAdapterNetInfo::LoadCurrentCard() {
  if (m_bCardLoaded) return TRUE;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  std::string curCard;
  if (!ReadOption(key, "CurCard", &curCard)) {
    RegCloseKey(key);
    return FALSE;
  }
  std::string deviceDesc;
  // The result is ignored on purpose: a missing DeviceDesc leaves an empty string, whereas a
  // missing CurCard fails the load.
  ReadOption(key, "DeviceDesc", &deviceDesc);
  RegCloseKey(key);
  m_strCurCard = curCard;
  m_strDeviceDesc = deviceDesc;
  m_bCardLoaded = 1;
  return TRUE;
}

bool CAdapterNetInfo::FindCurrentAdapter(bool byPlatform, bool pause, AdapterEntry* found) {
  ULONG size = 0;
  // A null buffer makes ERROR_BUFFER_OVERFLOW the expected answer, with the needed size in `size`.
  // Any other result, such as no adapters at all, ends the search.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return false;
  if (!LoadCurrentCard()) return false;
  if (pause) Sleep(kGatewayListPauseMs);
  std::vector<BYTE> block(size, 0);
  if (GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(block.data()), &size) != NO_ERROR) return false;
  // The two tests differ on NT 4, whose major version is 4 but whose platform is not the 9x one:
  // byPlatform compares the adapter name there, otherwise the description is compared. Windows
  // 2000, major version 5, uses the name either way.
  const bool byDescription = byPlatform ? m_osVersion.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS
                                        : m_osVersion.dwMajorVersion == 4;
  const std::string& wanted = byDescription ? m_strDeviceDesc : m_strCurCard;
  for (auto* entry = reinterpret_cast<PIP_ADAPTER_INFO>(block.data()); entry != nullptr; entry = entry->Next) {
    const char* name = byDescription ? entry->Description : entry->AdapterName;
    // Whole-string and case-blind; an empty option names no adapter.
    if (wanted.empty() || strcasecmp(name, wanted.c_str()) != 0) continue;
    // The entry points into `block`, which is freed on return, so it is copied and its links are
    // cut.
    found->Take(*entry);
    return true;
  }
  return false;
}

BOOL CAdapterNetInfo::GetAddressInfo(AdapterAddressInfo* info) {
  AdapterEntry entry;
  if (info == nullptr || !FindCurrentAdapter(false, false, &entry)) return FALSE;
  MIB_IFROW row{};
  row.dwIndex = entry.info.Index;
  const bool haveRow = GetIfEntry(&row) == NO_ERROR;
  // With no interface row, or a non-operational one, the address fields stay as the caller set
  // them; the MAC address and adapter name are still filled in and the result is TRUE.
  if (haveRow && row.dwOperStatus != MIB_IF_OPER_STATUS_NON_OPERATIONAL) {
    ULONG size = sizeof(FIXED_INFO);
    std::vector<BYTE> params(size, 0);
    DWORD result = GetNetworkParams(reinterpret_cast<PFIXED_INFO>(params.data()), &size);
    // One FIXED_INFO has room for a single DNS server; when more are configured the call reports
    // the size it needs and is repeated once.
    if (result == ERROR_BUFFER_OVERFLOW) {
      params.assign(size, 0);
      result = GetNetworkParams(reinterpret_cast<PFIXED_INFO>(params.data()), &size);
    }
    if (result == ERROR_SUCCESS) {
      CopyText(info->szDnsServer, sizeof info->szDnsServer,
               reinterpret_cast<PFIXED_INFO>(params.data())->DnsServerList.IpAddress.String);
    }
    CopyText(info->szIpAddress, sizeof info->szIpAddress, entry.info.IpAddressList.IpAddress.String);
    CopyText(info->szSubnetMask, sizeof info->szSubnetMask, entry.info.IpAddressList.IpMask.String);
    CopyText(info->szGateway, sizeof info->szGateway, entry.info.GatewayList.IpAddress.String);
    info->bDhcpEnabled = entry.info.DhcpEnabled != 0 ? 1 : 0;
    CopyText(info->szWinsServer, sizeof info->szWinsServer,
             entry.info.HaveWins ? entry.info.PrimaryWinsServer.IpAddress.String : "");
  }
  const BYTE* mac = entry.info.Address;
  std::snprintf(info->szMacAddress, sizeof info->szMacAddress, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                mac[2], mac[3], mac[4], mac[5]);
  CopyText(info->szAdapterName, sizeof info->szAdapterName, entry.info.AdapterName);
  return TRUE;
}

int CAdapterNetInfo::GetInterfaceIndex() {
  // A found index is kept for the object's lifetime; -1 is not cached, so a later call searches
  // again.
  if (m_bIndexCached) return m_nIndex;
  AdapterEntry entry;
  if (!FindCurrentAdapter(false, false, &entry)) return -1;
  m_nIndex = static_cast<int>(entry.info.Index);
  m_bIndexCached = 1;
  return m_nIndex;
}
