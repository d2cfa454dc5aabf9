// Interim power-management back ends, until the power and Wake-on-LAN code
// replaces this file: a power set only records the new device state (the
// chip, radio and timers are left as they are), the wake-pattern slots and
// wake-up events are not programmed, and the queried power state is D3.
#include "driver/miniport/power/power_management.h"

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/ndis_oids.h"

void MpSetPowerState(AdapterContext* Adapter, const ULONG* NewState) {
  Adapter->DevicePowerState = *NewState & 0xFF;
}

NDIS_STATUS MpAddWakePattern(AdapterContext* Adapter, const UCHAR* Pattern) {
  return NDIS_STATUS_SUCCESS;
}

void MpRemoveWakePattern(AdapterContext* Adapter, const UCHAR* Pattern) {}

void MpEnableWakeUp(AdapterContext* Adapter, const ULONG* Flags) {}

void MpSetQueriedPowerState(AdapterContext* Adapter) { Adapter->QueriedPowerState = NdisDeviceStateD3; }
