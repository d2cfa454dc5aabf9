// The radio layer's waits: the microsecond delay and the I/O-bus delay unit.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Below 50 us one stall. Longer waits sleep at passive level (asked only
// when Environment is 1) and otherwise stall in steps of 50 us, the
// remainder dropped.
void HalDelay(AdapterContext* Adapter, ULONG Microseconds);
// Units of one dummy read of I/O 0x51 each.
void HalBusDelay(AdapterContext* Adapter, UINT Units);
