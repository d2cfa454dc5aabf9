// What the OID cases of the general, 802.3 and PnP families keep in
// AdapterContext: the receive filter (packet filter, lookahead, multicast
// list and its hash image), the values NDIS sets that are only stored,
// the host's IPv4 address learned from an ARP wake pattern, the wake-up
// enable word, and the two vendor mode flags the dispatch reads (set by the
// vendor configuration OIDs); the security, association and vendor mode
// cases' state are its bases.
#pragma once

#include "driver/miniport/oid/oid_association_state.h"
#include "driver/miniport/oid/oid_diagnostics_state.h"
#include "driver/miniport/oid/oid_security_state.h"
#include "driver/miniport/oid/oid_vendor_state.h"
#include "platform/kernel/ndis/ndis_types.h"

inline constexpr ULONG kMulticastListMax = 32;
inline constexpr ULONG kMulticastHashBytes = 8;
inline constexpr ULONG kNetworkLayerAddressBytes = 32;
inline constexpr ULONG kMachineNameMaxCharacters = 128;
// The packet filter after initialisation: directed and multicast.
inline constexpr ULONG kInitialPacketFilter = 3;

struct OidState : SecurityOidState, AssociationOidState, DiagnosticsOidState, VendorOidState {
  // Receive filter.
  ULONG PacketFilter;
  ULONG CurrentLookahead;  // 0 until first asked or set
  ULONG MulticastCount;
  UCHAR MulticastList[kMulticastListMax][6];
  UCHAR MulticastHash[kMulticastHashBytes];

  // Stored only.
  UCHAR NetworkLayerAddresses[kNetworkLayerAddressBytes];
  ULONG TransportHeaderOffset;
  char MachineName[kMachineNameMaxCharacters + 1];
  ULONG MachineNameLength;  // characters

  // Taken from an ARP wake-up pattern (0 until known); read by the
  // association request builder.
  UCHAR HostIpAddress[4];
  // Last set through OID_PNP_ENABLE_WAKE_UP.
  ULONG WakeUpEnable;

  // The sniffer flag: while on, the packet-filter set only succeeds.
  UCHAR SnifferMode;
  // The vendor priority window: while on, the operating system's security
  // sets are accepted and ignored.
  UCHAR VendorPriorityFlag;
};
