// The driver's event ring read the way user mode reads it: a query of the
// event-log vendor OID into a buffer of the size the adapter library uses,
// the reply header checked against what was written, and each 132-byte
// record taken apart.
#pragma once

#include "machine/host/host_run.h"
#include "platform/kernel/ndis/ndis_types.h"

namespace machine {

// The buffer the adapter library reads the event log into.
inline constexpr ULONG kEventLogQueryBytes = 20000;

// Queries the miniport (an instance whose initialise succeeded).
HostEventLog QueryEventLog(NDIS_HANDLE miniport);

}  // namespace machine
