// The NIC start's fields of AdapterContext: the device power states it
// sets, the RX configuration word kept for the packet filter's rewrites,
// the transmit configuration mode, the basic rates (the current rate set's
// bit map and the value a reset saves), the last polled radio switch and
// the radio-switch state.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

// Device power state D0.
inline constexpr ULONG kDevicePowerD0 = 1;

struct NicState {
  ULONG DevicePowerState;
  ULONG QueriedPowerState;
  ULONG RxConfigWord;
  ULONG TxConfigMode;
  USHORT SavedBasicRates;  // RegBasicRates as a reset saved it
  UCHAR LastSwitchState;
  // The radio switch's state: the software radio-off request (the vendor
  // OID), 1 while the radio is switched off, and the NIC restarts
  // scheduled by the hardware switch and not yet run (interlocked).
  UCHAR RadioOffRequest;
  ULONG RadioOffState;
  LONG NicRestartsPending;
};
