// MpReset, the reset handler NDIS calls (normally after the hang check
// reported a hang), and MpResetHardware, the same reset run by the resume
// timer after a return to full power. Both reset the chip and start it
// again with the station address, the default keys, the basic rates and
// the network type it had: every packet waiting or on the transmit rings
// is completed first, the rings and the receive ring are laid out afresh.
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/led_setup.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/rx/rx_ring.h"
#include "platform/kernel/ndis/ndis.h"

namespace {

constexpr ULONG kRegBasicRates = 0x2C;
constexpr ULONG kResumeResetStallUs = 250;
constexpr USHORT kAcknowledgeAll = 0xFFFF;

// The periodic timers of a started adapter (ms).
constexpr UINT kContentionWindowPeriodMs = 2000;
constexpr UINT kAntennaDiversityPeriodMs = 1000;
constexpr UINT kPreAuthenticationPeriodMs = 20000;

// The chip reset and start shared by both resets, AdapterLock held:
// whatever the chip still owed is completed (the flushes let the lock go
// around each completion), the transmit rings and the receive ring start
// empty, and the NIC start puts back the saved basic rates because
// ResetActive is set.
NDIS_STATUS RestartChip(AdapterContext* Adapter, ULONG StallUs) {
  Adapter->SavedBasicRates = HalRead16(Adapter, kRegBasicRates);
  MpResetChip(Adapter);
  if (StallUs != 0) NdisStallExecution(StallUs);
  HalWrite16(Adapter, RegInterruptStatus, kAcknowledgeAll);

  MpFlushWaitingSends(Adapter);
  MpFlushTxRings(Adapter);
  TxQueue& low = Adapter->TxLowQueue;
  if (low.Tcbs != nullptr) NdisZeroMemory(low.Tcbs, low.NumTcbs * sizeof(Tcb));
  MpInitTransmitRings(Adapter);
  MpResetReceiveRing(Adapter);
  const NDIS_STATUS status = MpStartNic(Adapter);
  Adapter->TxPath.LinkCheckFailures = 0;
  // The first packet of a rate period may have gone with the rings: the
  // next packet sent starts the period instead.
  if (Adapter->RateAdapt.ProbationState == kProbationFirstPacket) {
    Adapter->RateAdapt.ProbationState = kProbationDecided;
  }
  return status;
}

}  // namespace

NDIS_STATUS MpReset(PBOOLEAN AddressingReset, NDIS_HANDLE MiniportAdapterContext) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  *AddressingReset = TRUE;
  const UCHAR wasActive = Adapter->ResetActive;
  MpSetFlag(Adapter->ResetActive);

  // A timer-driven channel switch still under way is finished at once, on
  // the channel it was going to.
  if (Adapter->SwitchInProgress != 0 && Adapter->RfChipType != RfZpx6B02) {
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(MpTimer(Adapter, TimerId::ChannelSwitch), &cancelled);
    HalRunChannelSwitch(Adapter, Adapter->SwitchTargetChannel);
    Adapter->SwitchInProgress = 0;
  }

  if ((Adapter->ResourceFlags & kResourceResetInProgress) != 0) {
    // Another reset holds the chip: leave it and its ResetActive alone.
    std::atomic_ref<UCHAR>(Adapter->ResetActive).store(wasActive);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return NDIS_STATUS_RESET_IN_PROGRESS;
  }
  Adapter->ResourceFlags |= kResourceResetInProgress;

  MpDisableInterrupt(Adapter);
  const NDIS_STATUS started = RestartChip(Adapter, 0);
  HalSetWirelessMode(Adapter, Adapter->CurrentWirelessMode, 0);
  HalSwitchChannel(Adapter, Adapter->HomeChannel);

  // The link is taken as alive again: every slot of the link windows
  // counts one.
  for (ULONG i = 0; i < kLinkWindowRoom; ++i) {
    Adapter->LinkBeaconWindow[i] = 1;
    Adapter->LinkRxWindow[i] = 1;
  }
  // NDIS enables no interrupt after a reset: the reset does it itself.
  MpEnableInterrupt(Adapter);
  Adapter->ResourceFlags &= ~kResourceResetInProgress;
  MpClearFlag(Adapter->ResetActive);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  return started;
}

void MpResetHardware(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MpSetFlag(Adapter->ResetActive);
  MpDisableInterrupt(Adapter);
  (void)RestartChip(Adapter, kResumeResetStallUs);
  MpEnableInterrupt(Adapter);
  MpClearFlag(Adapter->ResetActive);
  NdisReleaseSpinLock(&Adapter->AdapterLock);

  // The periodic timers, as the initialisation started them.
  if (Adapter->CWLimit8 == 1) {
    NdisMSetPeriodicTimer(MpTimer(Adapter, TimerId::ContentionWindow), kContentionWindowPeriodMs);
  }
  if (Adapter->CustomLEDConfig != 0) HalInitLed(Adapter);
  if (Adapter->AntennaDiversitySupported && Adapter->SoftwareAntennaDiversity != 0 &&
      Adapter->AdhocAdaptiveSuspended == 0) {
    NdisMSetPeriodicTimer(MpTimer(Adapter, TimerId::AntennaDiversity), kAntennaDiversityPeriodMs);
  }
  if (Adapter->SupportPreAuth != 0) {
    NdisMSetPeriodicTimer(MpTimer(Adapter, TimerId::PreAuthentication), kPreAuthenticationPeriodMs);
  }
}
