// The packet and error counters of an interface row (GetIfEntry): the
// statistics the card's driver answers, asked of the host that runs the
// machine over its request socket, as the system's network stack reads
// them from NDIS. The host numbers each card's interface 2 + the card's
// PCI slot (the protocol side's record, machine/host/interface_feed.h).
// Without a host serving the machine, or for a statistic the driver does
// not answer, the counter stays 0.
#pragma once

#include "platform/win32/iphelper/ip_interfaces.h"

namespace win32::detail {

// Fills the counters of `row` for its dwIndex; the rest of the row is left.
void PutCardCounters(MIB_IFROW& row);

}  // namespace win32::detail
