// IP Helper: the system's list of network adapters TCP/IP is bound to
// (GetAdaptersInfo), over the machine's network state.
//
// An adapter is listed when the system's NetworkCards list names it
// (network_cards.h: its interface GUID and description) and its device
// instance, found through the card's connection key
// (Control\Network\{4D36E972-...}\<GUID>\Connection "PnpInstanceID"), is in
// the machine and started (device_tree.h). So an adapter whose device was
// removed, or whose driver stopped, drops out of the list, as it leaves the
// protocol's bindings on Windows. Its link-layer address and its IP
// configuration are the protocol side's, under HKLM
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\<GUID>:
//   PhysicalAddress  REG_BINARY  the station address (up to 8 bytes)
//   InterfaceIndex   REG_DWORD   the interface index
//   EnableDHCP       REG_DWORD   1: the Dhcp* values hold the configuration
//   IPAddress, SubnetMask, DefaultGateway         REG_MULTI_SZ (fixed)
//   DhcpIPAddress, DhcpSubnetMask, DhcpDefaultGateway, DhcpServer  REG_SZ
//   MediaConnected   REG_DWORD   1 while the card reports its link up
//   LinkSpeed        REG_DWORD   the card's link speed in 100 bit/s
// The machine's host writes the station address, the index and the link
// values from each card it runs (machine/host/interface_feed.h); an adapter
// without them has no address ("0.0.0.0"), the index of its place in the
// list and no link. The interface table and its change notification are in
// ip_interfaces.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/win32/base/win_types.h"

inline constexpr size_t MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

inline constexpr DWORD ERROR_NO_DATA = 232;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;

// Windows' ULONG is 32 bits wide; the same typedef as cfgmgr.h's.
typedef uint32_t ULONG;
typedef ULONG* PULONG;

struct IP_ADDRESS_STRING {
  char String[16];
};
typedef IP_ADDRESS_STRING IP_MASK_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};
typedef IP_ADDR_STRING* PIP_ADDR_STRING;

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  PIP_ADDR_STRING CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  time_t LeaseObtained;
  time_t LeaseExpires;
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;
static_assert(offsetof(IP_ADAPTER_INFO, ComboIndex) == sizeof(void*));
static_assert(offsetof(IP_ADAPTER_INFO, AdapterName) == sizeof(void*) + 4);
static_assert(offsetof(IP_ADAPTER_INFO, Description) == sizeof(void*) + 4 + 260);
static_assert(offsetof(IP_ADAPTER_INFO, AddressLength) == sizeof(void*) + 4 + 260 + 132);
static_assert(sizeof(IP_ADDR_STRING::IpAddress) == 16 && sizeof(IP_ADDR_STRING::IpMask) == 16);

// The adapters in the NetworkCards list's order, each entry linked to the
// next through Next (null in the last), all within the caller's buffer of
// *size bytes. ERROR_INVALID_PARAMETER without size, ERROR_NO_DATA when no
// adapter is listed, ERROR_BUFFER_OVERFLOW (with *size set to what is
// needed) when the buffer is missing or too small, else ERROR_SUCCESS.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapterInfo, PULONG size);

namespace win32 {

inline constexpr char kTcpipInterfacesKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
inline constexpr char kNetworkConnectionsKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

}  // namespace win32
