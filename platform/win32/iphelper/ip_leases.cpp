// The interface list and the lease calls; see ip_leases.h.
#include "platform/win32/iphelper/ip_leases.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/devices/device_files.h"
#include "platform/win32/iphelper/ip_adapter_state.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/setupapi/network_cards.h"
#include "platform/win32/registry/registry.h"

namespace {

using win32::detail::AdapterState;
using win32::detail::ListedAdapters;

constexpr char kDevicePrefix[] = "\\DEVICE\\TCPIP_";
constexpr char kReleasedLease[] = "ReleasedDhcpLease";
const char* const kLeaseValues[] = {"DhcpIPAddress", "DhcpSubnetMask", "DhcpDefaultGateway"};

std::u16string NameOf(const AdapterState& adapter) { return win32::Widen(kDevicePrefix + adapter.name); }

// The listed adapter the map names (its index and its name).
const AdapterState* Find(const std::vector<AdapterState>& adapters, const IP_ADAPTER_INDEX_MAP* map) {
  if (map == nullptr) return nullptr;
  for (const AdapterState& a : adapters) {
    // The name is built as GetInterfaceInfo builds it, so an entry copied from that table is found
    // again. The index alone is not enough: both must match.
    const std::u16string name = NameOf(a);
    // Comparing size() + 1 characters takes in the terminator, so a map name that merely starts
    // with the adapter's name does not match.
    if (a.index == map->Index && name.size() < MAX_ADAPTER_NAME &&
        std::char_traits<char16_t>::compare(name.data(), map->Name, name.size() + 1) == 0)
      return &a;
  }
  return nullptr;
}

// A value that cannot be read comes back empty, just like one that is empty.
std::string Text(HKEY key, const char* value) {
  char data[64] = {};
  DWORD size = sizeof data - 1, type = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) return {};
  return std::string(data, strnlen(data, size));
}

void SetText(HKEY key, const char* value, const std::string& text) {
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

enum class Lease { kRelease, kRenew };

// Both directions share the lookup and the key. The presence of ReleasedDhcpLease tells whether
// the lease is given up, so a second release, or a renewal with the lease still held, changes
// nothing and returns NO_ERROR.
DWORD ChangeLease(PIP_ADAPTER_INDEX_MAP map, Lease change) {
  const std::vector<AdapterState> adapters = ListedAdapters();
  // The result points into the vector, which therefore has to live as long as the adapter is used.
  const AdapterState* adapter = Find(adapters, map);
  if (adapter == nullptr) return ERROR_INVALID_PARAMETER;
  if (!adapter->dhcp) return ERROR_NOT_SUPPORTED;
  HKEY key = nullptr;
  const std::string path = std::string(win32::kTcpipInterfacesKey) + "\\" + adapter->name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return ERROR_INVALID_PARAMETER;
  char kept[256] = {};
  // Two bytes are held back so that the zeroed buffer still ends in terminators after a full read.
  DWORD size = sizeof kept - 2, type = 0;
  const bool released =
      RegQueryValueExA(key, kReleasedLease, nullptr, &type, reinterpret_cast<BYTE*>(kept), &size) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ;
  if (change == Lease::kRelease && !released) {
    std::string lease;
    for (const char* value : kLeaseValues) lease += Text(key, value) + '\0';
    lease += '\0';
    RegSetValueExA(key, kReleasedLease, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(lease.data()),
                   static_cast<DWORD>(lease.size()));
    SetText(key, "DhcpIPAddress", win32::detail::kNoAddress);
    SetText(key, "DhcpSubnetMask", win32::detail::kNoAddress);
    RegDeleteValueA(key, "DhcpDefaultGateway");
  } else if (change == Lease::kRenew && released) {
    const char* text = kept;
    for (const char* value : kLeaseValues) {
      const std::string part(text, strnlen(text, sizeof kept - static_cast<size_t>(text - kept)));
      // An empty part stands for a value the lease did not have, such as no gateway; it is deleted
      // rather than written as empty text.
      if (part.empty()) {
        RegDeleteValueA(key, value);
      } else {
        SetText(key, value, part);
      }
      text += part.size() + 1;
      if (text >= kept + size) break;
    }
    // Removed after the values are back; while it exists, a later release would not record the
    // lease anew.
    RegDeleteValueA(key, kReleasedLease);
  }
  RegCloseKey(key);
  return NO_ERROR;
}

}  // namespace

DWORD GetInterfaceInfo(PIP_INTERFACE_INFO table, PULONG size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  const std::vector<AdapterState> adapters = ListedAdapters();
  const size_t count = adapters.size();
  // Room for at least one entry is asked for even with no adapters: 4 + 260 = 264 bytes for none
  // or one, 524 for two.
  const ULONG needed = static_cast<ULONG>(offsetof(IP_INTERFACE_INFO, Adapter) +
                                          std::max<size_t>(count, 1) * sizeof(IP_ADAPTER_INDEX_MAP));
  if (table == nullptr || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::memset(table, 0, needed);
  table->NumAdapters = static_cast<LONG>(count);
  for (size_t i = 0; i < count; ++i) {
    table->Adapter[i].Index = adapters[i].index;
    // Cut to 127 characters, so the zeroed buffer supplies the terminator.
    const std::u16string name = NameOf(adapters[i]).substr(0, MAX_ADAPTER_NAME - 1);
    std::memcpy(table->Adapter[i].Name, name.data(), name.size() * sizeof(WCHAR));
  }
  return NO_ERROR;
}

DWORD IpReleaseAddress(PIP_ADAPTER_INDEX_MAP adapter) { return ChangeLease(adapter, Lease::kRelease); }
DWORD IpRenewAddress(PIP_ADAPTER_INDEX_MAP adapter) { return ChangeLease(adapter, Lease::kRenew); }
