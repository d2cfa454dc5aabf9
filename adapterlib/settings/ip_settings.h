// The adapter's TCP/IP settings and its DHCP lease: the interface's values
// under the TCP/IP service's key with the DHCP client told of the change,
// and the lease renewed through the 802.1X SDK's IP calls.
#pragma once

#include <cstdint>

#include "platform/win32/base/win_types.h"

namespace tamsolib {

// The action of DhcpNotifyConfigChange.
inline constexpr int kDhcpEnable = 1, kDhcpDisable = 2;
// DhcpNotifyConfigChange of the DHCP client module "dhcpcsvc.dll": server
// (null), the adapter's identifier as a UTF-16 text, whether the address is
// new, the address's index, the IPv4 address and mask (network byte order)
// and the action; 0 on success.
using DhcpNotifyConfigChangeFn = DWORD (*)(const char16_t* server, const char16_t* adapter, BOOL newAddress,
                                           DWORD index, DWORD address, DWORD mask, int action);

// "{" 8-4-4-4-12 hexadecimal digits "}": the only form of an interface
// identifier, so that the text names one key below the interfaces.
bool IsInterfaceId(const char* id);
// A dotted IPv4 address text.
bool IsIpv4(const char* text);
// Empty, or IPv4 texts separated by commas or spaces.
bool IsNameServerList(const char* text);

// Writes "EnableDHCP", "IPAddress", "SubnetMask", "DefaultGateway" and
// "NameServer" of the interface `id` (with DHCP the address and mask
// "0.0.0.0" and no gateway), then tells the DHCP client. 1 when the client
// took the change; 0 when the key cannot be written, the client module or
// its function is missing or the call fails. An identifier that is not an
// interface GUID's text, or addresses that are not IPv4 texts, give 0 with
// nothing written.
int ZX_SetNicTcpipAddr(const char* id, int dhcp, const char* address, const char* mask, const char* gateway,
                       const char* nameServer);

// Starts the renewal of the selected port's lease on a worker and waits
// for it at most 500 ms: 0 when it finished in that time, 1 when it still
// runs. The worker goes on to its end (its steps take about ten seconds at
// most while the interface has no connectivity); a call while one runs
// starts no second one and waits for it as above.
int ZX_ReNewIPAddress();
// Waits up to `milliseconds` for a renewal worker; 1 when none runs (any
// more).
int WaitForIpRenewal(DWORD milliseconds);
// Asks a running worker to take no further step and waits for it to end.
void StopIpRenewal();

}  // namespace tamsolib
