// IP Helper's interface list and the address lease calls: GetInterfaceInfo,
// IpReleaseAddress and IpRenewAddress, over the listed adapters of
// ip_helper.h.
//
// The machine has no DHCP client or server. A release of a DHCP adapter
// gives its lease up: its address and mask become "0.0.0.0" and its gateway
// none (the protocol side's DhcpIPAddress, DhcpSubnetMask and
// DhcpDefaultGateway), the lease kept as the interface's
// "ReleasedDhcpLease" (REG_MULTI_SZ: address, mask, gateway). A renewal
// takes that lease back, which is what a DHCP server that remembers its
// client answers; an adapter with its lease renews it as it stands. Nothing
// is sent on any network.
#pragma once

#include <cstddef>

#include "platform/win32/devices/device_files.h"  // ERROR_NOT_SUPPORTED
#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/iphelper/ip_interfaces.h"  // NO_ERROR
#include "platform/win32/base/wide_strings.h"

inline constexpr size_t MAX_ADAPTER_NAME = 128;

struct IP_ADAPTER_INDEX_MAP {
  ULONG Index;
  WCHAR Name[MAX_ADAPTER_NAME];  // "\DEVICE\TCPIP_<interface GUID>"
};
static_assert(sizeof(IP_ADAPTER_INDEX_MAP) == 260);
typedef IP_ADAPTER_INDEX_MAP* PIP_ADAPTER_INDEX_MAP;

struct IP_INTERFACE_INFO {
  LONG NumAdapters;
  IP_ADAPTER_INDEX_MAP Adapter[1];
};
static_assert(sizeof(IP_INTERFACE_INFO) == 264);
typedef IP_INTERFACE_INFO* PIP_INTERFACE_INFO;

// NO_ERROR with the listed adapters; ERROR_INSUFFICIENT_BUFFER with *size
// the size needed; ERROR_INVALID_PARAMETER without a size.
DWORD GetInterfaceInfo(PIP_INTERFACE_INFO table, PULONG size);
// NO_ERROR; ERROR_INVALID_PARAMETER for an adapter that is not listed
// (index and name), ERROR_NOT_SUPPORTED for one without DHCP.
DWORD IpReleaseAddress(PIP_ADAPTER_INDEX_MAP adapter);
DWORD IpRenewAddress(PIP_ADAPTER_INDEX_MAP adapter);
