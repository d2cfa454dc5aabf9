// The software radio switch, the hardware radio switch of board type 1,
// the radio-status output and the NIC restart that follows the hardware
// switch turned on.
//
// Locks: the radio switch runs from the hang check and the radio-off OID,
// both without AdapterLock; it takes the lock for each step that changes
// the link or the rings and lets it go around the waits (the 20 ms for the
// disassociation to leave, the RF power-down), so no wait runs under it.
#include "driver/miniport/core/radio_switch.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/link/led_patterns.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/shared_memory.h"
#include "driver/miniport/core/work_items.h"
#include "driver/miniport/init/config_registers.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/oid/oid_association.h"
#include "driver/miniport/rx/rx_ring.h"

namespace {

constexpr UCHAR kBoardWithRadioSwitch = 1;
constexpr ULONG kRegGpioInput = 0x92;
// RegGpioEnable: bits 2-6 (the switch pins among them) are inputs; bits 0
// and 1 drive the LEDs.
constexpr UCHAR kGpioInputBits = 0x7C;
constexpr UCHAR kGpioLedPins = 0x03;
constexpr UCHAR kGpioPin0 = 0x01;
constexpr UCHAR kGpioPin1 = 0x02;
constexpr UCHAR kLedTypeOwnPins = 4;
constexpr UCHAR kLedConfigGpioPair = 4;
// The switch-pin byte 1 puts the switch on input bit 5, anything else on 6.
constexpr UCHAR kSwitchPinOnGpio5 = 1;
constexpr UCHAR kSwitchBit5 = 5;
constexpr UCHAR kSwitchBit6 = 6;
// Configuration register 0x51 bit 4: the chip's radio-off mark.
constexpr ULONG kRegConfig51 = 0x51;
constexpr UCHAR kConfig51RadioOff = 0x10;
// Configuration register 0x5E bit 6: the radio-status output.
constexpr UCHAR kConfig5ERfStatus = 0x40;
constexpr UINT kDisassociationLeaveUs = 20000;
constexpr UINT kSoftResetStallUs = 20;

// The chip reset with the rings laid out afresh after the radio went off:
// whatever was waiting or on the transmit rings is completed, the receive
// ring starts from the free list, and the chip keeps its station address
// and basic rates. Interrupts stay masked until the NIC restart.
void RebuildRings(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MpDisableInterrupt(Adapter);
  Adapter->ResourceFlags |= kResourceResetInProgress;
  const USHORT basicRates = HalRead16(Adapter, RegBasicRates);
  MpFlushWaitingSends(Adapter);
  MpFlushTxRings(Adapter);
  MpInitTransmitRings(Adapter);
  MpResetReceiveRing(Adapter);
  HalWrite8(Adapter, RegCommand, kCommandSoftReset);
  NdisStallExecution(kSoftResetStallUs);
  HalWrite32(Adapter, RegRxRing, Adapter->RxRingStartPhysical);
  (void)MpWriteStationAddress(Adapter);
  HalWrite32(Adapter, RegTxLowRing, Adapter->TxLowQueue.StartPhysical);
  HalWrite32(Adapter, RegTxNormalRing, Adapter->TxNormalQueue.StartPhysical);
  HalWrite32(Adapter, RegTxHighRing, Adapter->TxHighQueue.StartPhysical);
  HalWrite16(Adapter, RegBasicRates, basicRates);
  HalWrite16(Adapter, RegInterruptStatus, HalRead16(Adapter, RegInterruptStatus));
  Adapter->ResourceFlags &= ~kResourceResetInProgress;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void RadioOff(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  BOOLEAN left = FALSE;
  if (Adapter->LinkUp) {
    UCHAR bssid[kStationAddressLength] = {};
    if (Adapter->CurrentBssidLength != 0) NdisMoveMemory(bssid, Adapter->CurrentBssid, kStationAddressLength);
    NdisMoveMemory(Adapter->ReconnectPreviousBssid, bssid, kStationAddressLength);
    UCHAR destination[kStationAddressLength];
    NdisMoveMemory(destination, Adapter->CurrentBssid, kStationAddressLength);
    MacSendDisassociation(Adapter, destination, kReasonLeaving);
    left = TRUE;
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  // The disassociation leaves before the RF goes down.
  if (left) NdisStallExecution(kDisassociationLeaveUs);
  Adapter->RFOff = 1;
  HalSetRfPowerState(Adapter, RfOffDelayed);

  NdisAcquireSpinLock(&Adapter->AdapterLock);
  HalWrite8(Adapter, RegNetworkType, 0);
  Adapter->IbssLinkUp = 0;
  Adapter->LinkUp = 0;
  Adapter->RadioOff = 1;
  Adapter->RadioOffState = 1;
  if (Adapter->CustomLEDConfig == 0) {
    MpSetConfigBits(Adapter, kRegConfig51, kConfig51RadioOff);
    MacSetLeds(Adapter, 0);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonRadioOff);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  NdisAcquireSpinLock(&Adapter->BssListLock);
  Adapter->ScanListCount = 0;
  Adapter->ReportedBssListCount = 0;
  NdisReleaseSpinLock(&Adapter->BssListLock);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void RadioOn(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Adapter->RadioOff = 0;
  Adapter->RadioOffState = 0;
  Adapter->RFOff = 0;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  HalSetRfPowerState(Adapter, RfOn);
  if (Adapter->CustomLEDConfig == 0) MpClearConfigBits(Adapter, kRegConfig51, kConfig51RadioOff);
  MacStartSiteSurvey(Adapter, TRUE);
}

}  // namespace

void MpSetRadioOff(AdapterContext* Adapter, BOOLEAN Off) {
  if (Off) {
    RadioOff(Adapter);
  } else {
    RadioOn(Adapter);
  }
  if (Adapter->OutputRFStatus != 0) MpOutputRfStatus(Adapter, !Off);
}

UCHAR MpReadRadioSwitch(AdapterContext* Adapter) {
  if (Adapter->BoardType != kBoardWithRadioSwitch) return Adapter->GEPRFOffState == 0 ? 1 : 0;
  UCHAR enable = static_cast<UCHAR>(HalRead8(Adapter, RegGpioEnable) & ~kGpioInputBits);
  if (Adapter->LedType == kLedTypeOwnPins) {
    enable = static_cast<UCHAR>((enable & ~kGpioLedPins) | kGpioPin1 | (Adapter->EnableGPIO0 != 0 ? kGpioPin0 : 0));
  } else {
    enable |= kGpioLedPins;
    Adapter->CustomLEDConfig = kLedConfigGpioPair;
  }
  HalWrite8(Adapter, RegGpioEnable, enable);
  const UCHAR bit = Adapter->SwitchPinByte == kSwitchPinOnGpio5 ? kSwitchBit5 : kSwitchBit6;
  return static_cast<UCHAR>((HalRead8(Adapter, kRegGpioInput) >> bit) & 1);
}

void MpPollRadioSwitch(AdapterContext* Adapter, BOOLEAN Force) {
  if (Adapter->BoardType != kBoardWithRadioSwitch || Adapter->NicRestartsPending != 0) return;
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  const UCHAR reading = MpReadRadioSwitch(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  if (reading == Adapter->LastSwitchState && !Force) return;

  if (reading == Adapter->GEPRFOffState || (Force && Adapter->RadioOffRequest != 0)) {
    if (Force) Adapter->RFOff = 0;
    // The radio goes off before the disconnect, as the radio-off OID does
    // it: the link is left and recorded as ended by the radio, and the
    // disconnect then finds no link left.
    MpSetRadioOff(Adapter, TRUE);
    MpDisconnect(Adapter, FALSE);
    MpDisableInterrupt(Adapter);
    if (Adapter->SurveyRunning != 0) MacRequestSurveyStop(Adapter);
    RebuildRings(Adapter);
  } else if (Adapter->RadioOffRequest == 0) {
    Adapter->RFOff = 0;
    if (NdisInterlockedIncrement(&Adapter->NicRestartsPending) == 1) {
      if (MpScheduleWorkItem(Adapter, WorkItemId::NicRestart) != NDIS_STATUS_SUCCESS) {
        NdisInterlockedDecrement(&Adapter->NicRestartsPending);
      }
    } else {
      NdisInterlockedDecrement(&Adapter->NicRestartsPending);
    }
  }
  Adapter->LastSwitchState = reading;
}

void MpOutputRfStatus(AdapterContext* Adapter, BOOLEAN On) {
  if (On) {
    MpSetConfigBits(Adapter, RegConfig5E, kConfig5ERfStatus);
  } else {
    MpClearConfigBits(Adapter, RegConfig5E, kConfig5ERfStatus);
  }
}

void MpRestartNicWorkItem(AdapterContext* Adapter) {
  // With interrupts still masked, as at initialisation: the start takes
  // AdapterLock itself where the RF's power-on needs it.
  (void)MpStartNic(Adapter);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  (void)HalSetWirelessMode(Adapter, Adapter->CurrentWirelessMode, 1);
  HalSwitchChannel(Adapter, Adapter->HomeChannel);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpSetRadioOff(Adapter, FALSE);
  MpEnableInterrupt(Adapter);
  NdisInterlockedDecrement(&Adapter->NicRestartsPending);
}
