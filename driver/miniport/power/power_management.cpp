// Device power states, the wake-up enables and the resume after a return
// to full power.
#include "driver/miniport/power/power_management.h"

#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/config_registers.h"
#include "driver/miniport/init/initialize.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/power/wake_slots.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// PCI configuration: the first capability's id (bit 0: power management),
// and the power-management control and status register, low byte (bits
// 0-1 the power state) and high byte (bit 7 PME status, a written one
// clears it).
constexpr ULONG kPciFirstCapability = 0x50;
constexpr ULONG kPciPmcsrLow = 0x54;
constexpr ULONG kPciPmcsrHigh = 0x55;
constexpr UCHAR kCapabilityPowerManagement = 0x01;
constexpr UCHAR kPmcsrHighPmeStatus = 0x80;

constexpr ULONG kWakeMagicPacket = 0x1;
constexpr ULONG kWakePatternMatch = 0x2;

constexpr ULONG kResumeDelayMs = 1000;
constexpr ULONG kLeaveSettleUs = 20000;
constexpr ULONG kReassociationTimeoutMs = 2000;

constexpr UCHAR kNetworkTypeNone = 0;
constexpr UCHAR kNetworkTypeInfrastructure = 8;

constexpr USHORT kCapabilityEss = 0x0001;
constexpr USHORT kCapabilityPrivacy = 0x0010;
constexpr USHORT kCapabilityShortPreamble = 0x0020;
constexpr ULONG kEncAlgorithmWep = 0;

// The timers the MAC and the radio layer arm; none of them may touch the
// chip while the bus holds it in a low-power state.
constexpr TimerId kStoppedForLowPower[] = {
    TimerId::ContentionWindow, TimerId::SoftwareBeacon, TimerId::AuthenticationTimeout,
    TimerId::AssociationTimeout, TimerId::DeferredPeerState, TimerId::JoinTimeout, TimerId::LedBlink,
    TimerId::AntennaDiversity, TimerId::DeadZoneThreshold, TimerId::DeadZoneInspect,
    TimerId::TxPowerTrackingReset, TimerId::TxPowerTracking, TimerId::SignalRate, TimerId::Roaming,
    TimerId::PowerSave, TimerId::Countermeasure1, TimerId::Countermeasure2, TimerId::PreAuthentication,
    TimerId::Idle1, TimerId::Dfs, TimerId::ChannelSwitchApply, TimerId::MeasurementReport, TimerId::Idle2,
    TimerId::Protection, TimerId::Resume, TimerId::ChannelSwitch, TimerId::Scan, TimerId::BandSwitch,
    TimerId::BusyFlag, TimerId::PowerSaveRetry};

UCHAR ReadPciByte(AdapterContext* Adapter, ULONG Offset) {
  UCHAR value = 0;
  if (NdisReadPciSlotInformation(Adapter->MiniportHandle, 0, Offset, &value, sizeof value) != sizeof value)
    return 0;
  return value;
}

void WritePciByte(AdapterContext* Adapter, ULONG Offset, UCHAR Value) {
  (void)NdisWritePciSlotInformation(Adapter->MiniportHandle, 0, Offset, &Value, sizeof Value);
}

// The wait for the disassociation to leave: a sleep at passive level, a
// processor stall above it.
void SettleWait(ULONG Microseconds) {
  if (kernel::CurrentIrql() == PASSIVE_LEVEL) {
    NdisMSleep(Microseconds);
  } else {
    NdisStallExecution(Microseconds);
  }
}

void StopTimers(AdapterContext* Adapter) {
  MacResetRateAdaptation(Adapter);  // and its probation timer
  BOOLEAN cancelled = FALSE;
  for (TimerId id : kStoppedForLowPower) NdisMCancelTimer(MpTimer(Adapter, id), &cancelled);
}

void EnterFullPower(AdapterContext* Adapter) {
  if ((ReadPciByte(Adapter, kPciFirstCapability) & kCapabilityPowerManagement) != 0)
    WritePciByte(Adapter, kPciPmcsrLow, 0);
  WritePciByte(Adapter, kPciPmcsrHigh, static_cast<UCHAR>(ReadPciByte(Adapter, kPciPmcsrHigh) | kPmcsrHighPmeStatus));
  MpTunePciConfig(Adapter);
  Adapter->WolArmed = 0;
  NdisMSetTimer(MpTimer(Adapter, TimerId::Resume), kResumeDelayMs);
}

void EnterLowPower(AdapterContext* Adapter) {
  if (Adapter->WolArmed == 0) {
    if (Adapter->LinkUp) {
      UCHAR bssid[6];
      NdisMoveMemory(bssid, Adapter->CurrentBssid, sizeof bssid);
      NdisMoveMemory(Adapter->ReconnectPreviousBssid, bssid, sizeof bssid);
      MacSendDisassociation(Adapter, bssid, kReasonLeaving);
      SettleWait(kLeaveSettleUs);
    } else {
      NdisZeroMemory(Adapter->ReconnectPreviousBssid, sizeof Adapter->ReconnectPreviousBssid);
    }
    HalWrite8(Adapter, RegNetworkType, kNetworkTypeNone);
    HalSetRfPowerState(Adapter, RfOff);
    if (NdisVersionIs51 == 1) {
      // The system sets the network again after the resume; it must find
      // the media disconnected, or a set of the same SSID is taken as the
      // link it already has.
      NdisAcquireSpinLock(&Adapter->AdapterLock);
      Adapter->IbssLinkUp = 0;
      Adapter->LinkUp = 0;
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonRadioOff);
    }
  } else if (Adapter->LinkUp) {
    // The link stays for the wake; the resume reassociates to it.
    NdisMoveMemory(Adapter->ReconnectPreviousBssid, Adapter->CurrentBssid, sizeof Adapter->ReconnectPreviousBssid);
  }
  StopTimers(Adapter);
}

}  // namespace

void MpSetPowerState(AdapterContext* Adapter, const ULONG* NewState) {
  const ULONG state = *NewState & 0xFF;
  MpDisableInterrupt(Adapter);
  if (state == NdisDeviceStateD0) {
    EnterFullPower(Adapter);
  } else {
    EnterLowPower(Adapter);
  }
  Adapter->DevicePowerState = state;
}

void MpResumeTimerCallback(AdapterContext* Adapter) {
  Adapter->ResumeRunning = 1;
  Adapter->ProgrammedBand = 0;
  Adapter->AppliedScriptChannel = 0;
  Adapter->SecurityStateRestored = 0;

  MpResetHardware(Adapter);
  // The restart leaves the RF where its initialisation tunes it: back to
  // the wireless mode and the home channel, as after an NDIS reset, so
  // that the reassociation goes out where the network is.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  HalSetWirelessMode(Adapter, Adapter->CurrentWirelessMode, 0);
  HalSwitchChannel(Adapter, Adapter->HomeChannel);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  if (Adapter->EncAlgorithm == kEncAlgorithmWep) MpUpdateCipherState(Adapter);

  if (Adapter->IbssLinkUp) {
    HalWrite8(Adapter, RegNetworkType, kNetworkTypeIbss);
    MpProgramBeaconTiming(Adapter);
  } else if (Adapter->LinkUp) {
    HalWrite8(Adapter, RegNetworkType, kNetworkTypeInfrastructure);
    USHORT capability = static_cast<USHORT>((Adapter->OwnCapability & kCapabilityPrivacy) | kCapabilityEss);
    if (Adapter->PreambleMode == 2 || Adapter->PreambleMode == 3) capability |= kCapabilityShortPreamble;
    if (Adapter->WolArmed == 0) {
      UCHAR previous[6];
      NdisMoveMemory(previous, Adapter->ReconnectPreviousBssid, sizeof previous);
      MacSendReassociationRequest(Adapter, previous, kReassociationTimeoutMs, capability, Adapter->ListenInterval);
    }
  }
  Adapter->ResumeRunning = 0;
}

void MpEnableWakeUp(AdapterContext* Adapter, const ULONG* Flags) {
  const ULONG flags = *Flags;
  const bool magic = (flags & kWakeMagicPacket) != 0;
  const bool pattern = (flags & kWakePatternMatch) != 0;
  if (magic || pattern) {
    MpSetConfigBits(Adapter, RegConfigD8, kConfigD8WakeEnable);
  } else {
    MpClearConfigBits(Adapter, RegConfigD8, kConfigD8WakeEnable);
  }
  if (magic) {
    MpSetConfigBits(Adapter, RegConfig59, kConfig59MagicPacketWake);
  } else {
    MpClearConfigBits(Adapter, RegConfig59, kConfig59MagicPacketWake);
  }
  if (pattern) {
    for (UCHAR s = 0; s < kWakeSlotCount; ++s) MpWriteWakeSlot(Adapter, s);
    if (Adapter->UnicastWakeEnabled) MpSetConfigBits(Adapter, RegConfig5E, kConfig5EUnicastWake);
  } else {
    for (UCHAR s = 0; s < kWakeSlotCount; ++s) MpDisableWakeSlot(Adapter, s);
    MpClearConfigBits(Adapter, RegConfig5E, kConfig5EUnicastWake);
  }
  // Armed while any wake source is asked for; a later enable of none
  // disarms it again.
  Adapter->WolArmed = magic || pattern ? 1 : 0;
}

void MpSetQueriedPowerState(AdapterContext* Adapter) { Adapter->QueriedPowerState = NdisDeviceStateD3; }
