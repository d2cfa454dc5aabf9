// GetNetworkParams over the protocol's registry record; see network_params.h.
#include "platform/win32/iphelper/network_params.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/iphelper/ip_adapter_state.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr char kTcpipParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// A missing key, a missing value and a type other than REG_SZ all give empty text, which lets
// DnsServers go on to its next source.
std::string ReadText(const std::string& key, const char* value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
  char text[1024] = {};
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_SZ) return {};
  return std::string(text, strnlen(text, size));
}

// The addresses of a server list text, at most 15 characters each.
std::vector<std::string> SplitServers(const std::string& text) {
  std::vector<std::string> servers;
  std::string current;
  for (char c : text + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      // Separators in a row leave nothing to store, and a piece too long for the field is dropped,
      // not cut.
      if (!current.empty() && current.size() < sizeof(IP_ADDRESS_STRING::String)) servers.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return servers;
}

// The first source that yields a server wins and lists are not merged, so an earlier adapter's
// DhcpNameServer goes before a later adapter's NameServer.
std::vector<std::string> DnsServers() {
  std::vector<std::string> servers = SplitServers(ReadText(kTcpipParametersKey, "NameServer"));
  if (!servers.empty()) return servers;
  for (const win32::detail::AdapterState& adapter : win32::detail::ListedAdapters()) {
    const std::string key = std::string(win32::kTcpipInterfacesKey) + "\\" + adapter.name;
    for (const char* value : {"NameServer", "DhcpNameServer"}) {
      servers = SplitServers(ReadText(key, value));
      if (!servers.empty()) return servers;
    }
  }
  return servers;
}

}  // namespace

DWORD GetNetworkParams(PFIXED_INFO info, PULONG size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  const std::vector<std::string> servers = DnsServers();
  // The first server sits inside FIXED_INFO, so three servers need two further records behind it.
  const size_t extra = servers.size() > 1 ? servers.size() - 1 : 0;
  const size_t needed = sizeof(FIXED_INFO) + extra * sizeof(IP_ADDR_STRING);
  // The servers are read afresh on each call, so a size obtained earlier can be too small if the
  // list has grown since.
  if (info == nullptr || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  // The zeroes end the strings and the chain, and make the first entry empty when there is no
  // server.
  std::memset(info, 0, needed);
  gethostname(info->HostName, MAX_HOSTNAME_LEN);
  info->NodeType = 1;
  auto* more = reinterpret_cast<IP_ADDR_STRING*>(info + 1);
  IP_ADDR_STRING* entry = &info->DnsServerList;
  for (size_t i = 0; i < servers.size(); ++i) {
    if (i > 0) {
      // Server 1 goes to more[0], server 2 to more[1]. These links point into the caller's buffer,
      // so a byte copy of it still refers to the original.
      entry->Next = &more[i - 1];
      entry = entry->Next;
    }
    std::strncpy(entry->IpAddress.String, servers[i].c_str(), sizeof entry->IpAddress.String - 1);
  }
  info->CurrentDnsServer = servers.empty() ? nullptr : &info->DnsServerList;
  return ERROR_SUCCESS;
}
