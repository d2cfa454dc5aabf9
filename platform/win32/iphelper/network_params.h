// IP Helper's network parameters of the host (GetNetworkParams): its DNS
// servers, from the protocol's registry record under HKLM
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters: "NameServer" (fixed
// servers, REG_SZ, separated by blanks or commas), else the listed
// adapters' "NameServer" then "DhcpNameServer" under Interfaces\<GUID>, in
// the adapter list's order (ip_helper.h).
#pragma once

#include <cstddef>

#include "platform/win32/iphelper/ip_helper.h"

inline constexpr size_t MAX_HOSTNAME_LEN = 128;
inline constexpr size_t MAX_DOMAIN_NAME_LEN = 128;
inline constexpr size_t MAX_SCOPE_ID_LEN = 256;

struct FIXED_INFO {
  char HostName[MAX_HOSTNAME_LEN + 4];
  char DomainName[MAX_DOMAIN_NAME_LEN + 4];
  PIP_ADDR_STRING CurrentDnsServer;
  IP_ADDR_STRING DnsServerList;
  UINT NodeType;
  char ScopeId[MAX_SCOPE_ID_LEN + 4];
  UINT EnableRouting;
  UINT EnableProxy;
  UINT EnableDns;
};
typedef FIXED_INFO* PFIXED_INFO;
static_assert(offsetof(FIXED_INFO, CurrentDnsServer) == 264);
static_assert(offsetof(FIXED_INFO, DnsServerList) == 264 + sizeof(void*));
static_assert(sizeof(void*) != 4 || sizeof(FIXED_INFO) == 584);

// The DNS servers chained from DnsServerList within the caller's buffer
// (an empty first entry when there is none): ERROR_SUCCESS;
// ERROR_INVALID_PARAMETER without size; ERROR_BUFFER_OVERFLOW with *size
// set when the buffer is missing or too small.
DWORD GetNetworkParams(PFIXED_INFO info, PULONG size);
