// The radio layer's timer records in the adapter's timer table.
#pragma once

#include "driver/miniport/core/adapter.h"

inline PNDIS_MINIPORT_TIMER HalTimer(AdapterContext* Adapter, TimerId Id) {
  return &Adapter->Timers[static_cast<size_t>(Id)];
}
