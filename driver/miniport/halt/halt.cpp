// MpHalt, the halt handler: the survey and the queued join and band-switch
// work are let go, the 802.11 activity stops, the chip is reset with the
// radio off, the transmit side is emptied, the interrupt is disconnected,
// every timer is cancelled and its running callbacks flushed, and once
// every reference is back the shutdown handler registered under NDIS 5.0
// is given back and the record is freed with all it holds.
#include <atomic>

#include "driver/miniport/core/adapter_flags.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/rx/rx_caches.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/core/references.h"
#include "driver/miniport/core/timers.h"

namespace {

// Each work gate is waited for at most this many times this long.
constexpr unsigned kWorkGateWaits = 5;
constexpr UINT kWorkGateWaitMs = 1000;

constexpr ULONG kResetSettleUs = 1000;
constexpr ULONG kHaltSettleUs = 200000;
constexpr UCHAR kNetworkTypeNoLink = 0;

// Lowers the gate by the halt's own count; when work is still queued or
// running, waits for the gate's idle event (at most kWorkGateWaits times).
// The halt goes on after that: queued work holds a reference on the
// adapter, so the reference wait still covers it.
void WaitForWorkGate(NDIS_SPIN_LOCK* Lock, UCHAR* Pending, NDIS_EVENT* Idle) {
  NdisAcquireSpinLock(Lock);
  *Pending = static_cast<UCHAR>(*Pending - 1);
  const bool idle = *Pending == 0;
  NdisReleaseSpinLock(Lock);
  if (idle) return;
  for (unsigned i = 0; i < kWorkGateWaits; ++i) {
    if (NdisWaitEvent(Idle, kWorkGateWaitMs)) return;
  }
}

}  // namespace

void MpHalt(NDIS_HANDLE MiniportAdapterContext) {
  auto* adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  AdapterContext& a = *adapter;

  if (a.SurveyRunning != 0) MacRequestSurveyStop(adapter);
  WaitForWorkGate(&a.JoinWorkLock, &a.JoinWorkPending, &a.JoinWorkIdleEvent);
  // Only the dual-band RF chip runs the band-switch machine.
  if (a.RfChipType == RfZpx6B02) {
    WaitForWorkGate(&a.BandSwitchLock, &a.BandSwitchPending, &a.BandSwitchIdleEvent);
  }

  MpSetFlag(adapter->Halting);
  MacStop(adapter);
  MpHandleInterrupt(adapter);  // what the chip still had pending
  MpSetFlag(adapter->Halting);

  MpDisableInterrupt(adapter);
  HalWrite8(adapter, RegCommand, kCommandSoftReset);
  NdisMSleep(kResetSettleUs);
  HalWrite8(adapter, RegNetworkType, kNetworkTypeNoLink);
  if (a.CustomLEDConfig != 0) MacSetLeds(adapter, 0);
  HalWrite8(adapter, RegEepromCommand, kEepromModeHalt);
  NdisMSleep(kHaltSettleUs);
  HalSetRfPowerState(adapter, RfOff);

  NdisAcquireSpinLock(&a.AdapterLock);
  MpFlushWaitingSends(adapter);
  MpFlushTxRings(adapter);
  NdisReleaseSpinLock(&a.AdapterLock);

  if ((a.ResourceFlags & kResourceInterrupt) != 0) {
    NdisMDeregisterInterrupt(&a.Interrupt);
    a.ResourceFlags &= ~kResourceInterrupt;
  }

  // With Halting set no callback re-arms its timer: cancel all of them and
  // wait for the callbacks already running.
  MpCancelTimers(adapter);
  MpFlushTimers();

  // Every reference must be back before the record goes, whatever the
  // Environment setting says: an indicated packet still held by a protocol
  // or a queued work item would otherwise reach freed memory.
  MpDropAdapterReference(adapter);
  MpWaitForReferences(adapter);

  // Under 5.0 the initialisation registered the shutdown handler with the
  // record as its context: the system must not call it once the record is
  // freed.
  if (NdisVersionIs51 == 0) NdisMDeregisterAdapterShutdownHandler(a.MiniportHandle);
  MpFreeRxCaches(adapter);
  MpFreeAdapter(adapter);
}
