// GetAdaptersInfo over the machine's network state; see ip_helper.h.
#include "platform/win32/iphelper/ip_helper.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/setupapi/network_cards.h"
#include "platform/win32/iphelper/ip_adapter_state.h"
#include "platform/win32/registry/registry.h"

namespace {

using win32::detail::AdapterState;
using win32::detail::kNoAddress;

// The first text of a REG_SZ or REG_MULTI_SZ value; empty when absent.
std::string FirstText(HKEY key, const char* value) {
  // The buffer starts zeroed and the query is offered two bytes less than its size, so the data is
  // followed by zeros even when the stored text lacks its terminator.
  char data[512] = {};
  DWORD size = sizeof data - 2, type = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ))
    return {};
  return std::string(data, strnlen(data, size));
}

// The instance of the card's connection key is in the machine and started.
bool DeviceStarted(const std::string& interfaceId) {
  HKEY key = nullptr;
  const std::string path = std::string(win32::kNetworkConnectionsKey) + "\\" + interfaceId + "\\Connection";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const std::string instanceId = FirstText(key, "PnpInstanceID");
  RegCloseKey(key);
  // Without an instance there is no device to look up, and the adapter counts as not started.
  if (instanceId.empty()) return false;
  const auto device = win32::ReadDeviceInstance(instanceId);
  return device && device->present && (device->statusFlags & DN_STARTED) != 0;
}

// The protocol side's record of the interface, where there is one.
void ReadInterface(AdapterState& adapter) {
  HKEY key = nullptr;
  const std::string path = std::string(win32::kTcpipInterfacesKey) + "\\" + adapter.name;
  // Leaves the defaults of AdapterState and the index that ListedAdapters has already set.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  BYTE address[MAX_ADAPTER_ADDRESS_LENGTH] = {};
  DWORD size = sizeof address, type = 0;
  // The query is offered 8 bytes, so the stored address never exceeds the Address array that
  // GetAdaptersInfo copies it into.
  if (RegQueryValueExA(key, "PhysicalAddress", nullptr, &type, address, &size) == ERROR_SUCCESS && type == REG_BINARY)
    adapter.address.assign(address, address + size);
  DWORD number = 0;
  // The size goes in as the room and comes back as the length, so it is set again before each
  // query.
  size = sizeof number;
  if (RegQueryValueExA(key, "InterfaceIndex", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD)
    adapter.index = number;
  number = 0;
  size = sizeof number;
  // Read before the addresses, because it decides which set of value names is used below. A
  // missing value or one of another type means a fixed configuration.
  adapter.dhcp = RegQueryValueExA(key, "EnableDHCP", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
                     ERROR_SUCCESS &&
                 type == REG_DWORD && number != 0;
  auto take = [&](std::string& field, const char* value) {
    const std::string text = FirstText(key, value);
    if (!text.empty() && text.size() < sizeof(IP_ADDRESS_STRING::String)) field = text;
  };
  take(adapter.ip, adapter.dhcp ? "DhcpIPAddress" : "IPAddress");
  take(adapter.mask, adapter.dhcp ? "DhcpSubnetMask" : "SubnetMask");
  take(adapter.gateway, adapter.dhcp ? "DhcpDefaultGateway" : "DefaultGateway");
  if (adapter.dhcp) take(adapter.dhcpServer, "DhcpServer");
  number = 0;
  size = sizeof number;
  // Unlike EnableDHCP, where any nonzero number counts, just the value 1 means that the link is
  // up.
  adapter.mediaConnected = RegQueryValueExA(key, "MediaConnected", nullptr, &type, reinterpret_cast<BYTE*>(&number),
                                            &size) == ERROR_SUCCESS &&
                           type == REG_DWORD && number == 1;
  number = 0;
  size = sizeof number;
  if (RegQueryValueExA(key, "LinkSpeed", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) == ERROR_SUCCESS &&
      type == REG_DWORD)
    adapter.linkSpeed = number;
  RegCloseKey(key);
}

}  // namespace

namespace win32::detail {

std::vector<AdapterState> ListedAdapters() {
  std::vector<AdapterState> adapters;
  for (const win32::NetworkCard& card : win32::NetworkCards()) {
    // Skipped cards take no place in the numbering, since the fallback index counts the adapters
    // already accepted.
    if (card.serviceName.empty() || !DeviceStarted(card.serviceName)) continue;
    AdapterState adapter;
    // Cut to 256 characters while the AdapterName array has 260, and the description to 128 of
    // 132, so the zeroed rest ends both texts.
    adapter.name = card.serviceName.substr(0, MAX_ADAPTER_NAME_LENGTH);
    adapter.description = card.description.substr(0, MAX_ADAPTER_DESCRIPTION_LENGTH);
    // Set before ReadInterface, which replaces it when the registry holds an InterfaceIndex; the
    // second listed adapter is otherwise 2.
    adapter.index = static_cast<DWORD>(adapters.size() + 1);
    ReadInterface(adapter);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace win32::detail

namespace {

using win32::detail::ListedAdapters;

// Both texts must be shorter than 16 characters. Clearing the entry first supplies their
// terminators and a null Next, which makes each address list exactly one entry long.
void SetAddress(IP_ADDR_STRING& entry, const std::string& ip, const std::string& mask) {
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.IpAddress.String, ip.c_str(), ip.size());
  std::memcpy(entry.IpMask.String, mask.c_str(), mask.size());
}

}  // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  // Read anew on every call, so the list can grow between a call that asks for the size and the
  // one that fills the buffer; the second may then also return ERROR_BUFFER_OVERFLOW.
  const std::vector<AdapterState> adapters = ListedAdapters();
  if (adapters.empty()) return ERROR_NO_DATA;
  const ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (adapterInfo == nullptr || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  // The copies below leave out terminators and several fields are not set at all, such as
  // CurrentIpAddress and the lease times; they are zero because of this.
  std::memset(adapterInfo, 0, needed);
  for (size_t i = 0; i < adapters.size(); ++i) {
    const AdapterState& a = adapters[i];
    IP_ADAPTER_INFO& entry = adapterInfo[i];
    // Links point into the caller's own buffer, so they hold only while the array stays where it
    // is; a copy made elsewhere would still point back here.
    entry.Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
    entry.ComboIndex = a.index;
    std::memcpy(entry.AdapterName, a.name.c_str(), a.name.size());
    std::memcpy(entry.Description, a.description.c_str(), a.description.size());
    entry.AddressLength = static_cast<UINT>(a.address.size());
    if (!a.address.empty()) std::memcpy(entry.Address, a.address.data(), a.address.size());
    entry.Index = a.index;
    entry.Type = MIB_IF_TYPE_ETHERNET;
    entry.DhcpEnabled = a.dhcp ? 1 : 0;
    SetAddress(entry.IpAddressList, a.ip, a.mask);
    SetAddress(entry.GatewayList, a.gateway, kNoAddress);
    SetAddress(entry.DhcpServer, a.dhcpServer, kNoAddress);
    SetAddress(entry.PrimaryWinsServer, kNoAddress, kNoAddress);
    SetAddress(entry.SecondaryWinsServer, kNoAddress, kNoAddress);
  }
  return ERROR_SUCCESS;
}
