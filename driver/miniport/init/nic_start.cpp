// MpStartNic and its small steps: the chip reset with the PCI error bits
// cleared, the statistics cleared, the MAC programmed, the radio-switch
// input, the RF chip initialised and switched on or off, the station
// address and the ring base registers.
#include "driver/miniport/init/nic_start.h"

#include <cstring>

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/nic_seams.h"

namespace {

// PCI configuration: the status word and its latched error bits (11-15).
constexpr ULONG kPciStatusOffset = 6;
constexpr USHORT kPciStatusErrorBits = 0xF800;

constexpr UINT kResetStallUs = 20;
constexpr UINT kRfmd2EnableStallUs = 50000;
// I/O 0xEC at start.
constexpr UCHAR kMiscECStart = 0x3F;
// RegGpioEnable: the radio-switch input on bit 5 (switch-pin byte 1) or 6.
constexpr UCHAR kSwitchPinOnGpio5 = 1;
constexpr UCHAR kGpioSwitchBit5 = 0x20;
constexpr UCHAR kGpioSwitchBit6 = 0x40;

bool RadioStartsOn(const AdapterContext* Adapter, UCHAR SwitchReading) {
  return Adapter->RFOff == 0 &&
         (Adapter->BoardType == 0 || SwitchReading != Adapter->GEPRFOffState);
}

// The hardware-failure entry of a step that did not succeed; its result is
// the start's status.
NDIS_STATUS FailStart(AdapterContext* Adapter, ULONG Result) {
  NdisWriteErrorLogEntry(Adapter->MiniportHandle, NDIS_ERROR_CODE_HARDWARE_FAILURE, 1, kFailNicStart);
  return Result;
}

}  // namespace

void MpResetChip(AdapterContext* Adapter) {
  HalWrite8(Adapter, RegCommand, kCommandSoftReset);
  NdisStallExecution(kResetStallUs);
  USHORT status = 0;
  if (NdisReadPciSlotInformation(Adapter->MiniportHandle, 0, kPciStatusOffset, &status,
                                 sizeof status) == sizeof status) {
    status |= kPciStatusErrorBits;
    (void)NdisWritePciSlotInformation(Adapter->MiniportHandle, 0, kPciStatusOffset, &status,
                                      sizeof status);
  }
}

ULONG MpClearStatistics(AdapterContext* Adapter) {
  TxCompletionState& tx = Adapter->TxCompletion;
  tx.DirectedFrames = tx.DirectedBytes = 0;
  tx.MulticastFrames = tx.MulticastBytes = 0;
  tx.BroadcastFrames = tx.BroadcastBytes = 0;
  tx.Frames = tx.Bytes = 0;
  tx.ErrorFrames = tx.ErrorBytes = 0;
  Adapter->BeaconInterruptsA = 0;
  Adapter->BeaconInterruptsB = 0;
  Adapter->TxFramesLastPeriod = 0;
  Adapter->RxFramesLastPeriod = 0;
  return 0;
}

ULONG MpWriteStationAddress(AdapterContext* Adapter) {
  const UCHAR* a = Adapter->CurrentAddress;
  HalWrite8(Adapter, RegEepromCommand, kEepromModeConfigWrite);
  HalWrite32(Adapter, RegMacAddress0,
             ULONG{a[0]} | ULONG{a[1]} << 8 | ULONG{a[2]} << 16 | ULONG{a[3]} << 24);
  HalWrite32(Adapter, RegMacAddress4, ULONG{a[4]} | ULONG{a[5]} << 8);
  HalWrite8(Adapter, RegEepromCommand, kEepromConfigWriteOff);
  return 0;
}

NDIS_STATUS MpStartNic(AdapterContext* Adapter) {
  Adapter->DevicePowerState = kDevicePowerD0;
  Adapter->QueriedPowerState = kDevicePowerD0;
  MpResetChip(Adapter);
  (void)MpClearStatistics(Adapter);
  HalWrite32(Adapter, RegRxRing, Adapter->RxRingStartPhysical);

  if (const ULONG result = MpProgramMacConfig(Adapter); result != 0) return FailStart(Adapter, result);

  HalWrite8(Adapter, RegMiscEC, kMiscECStart);
  if (Adapter->RfChipType == RfRfmd2) {
    HalWrite8(Adapter, RegCommand, kCommandRxTxEnable);
    NdisStallExecution(kRfmd2EnableStallUs);
  }

  const UCHAR switchBit = Adapter->SwitchPinByte == kSwitchPinOnGpio5 ? kGpioSwitchBit5 : kGpioSwitchBit6;
  HalWrite8(Adapter, RegGpioEnable, static_cast<UCHAR>(HalRead8(Adapter, RegGpioEnable) & ~switchBit));

  const UCHAR switchReading = MpReadRadioSwitch(Adapter);
  Adapter->LastSwitchState = switchReading;
  (void)HalInitRf(Adapter);
  if (RadioStartsOn(Adapter, switchReading)) {
    // From RfOff, so that the request runs the full power-on sequence.
    Adapter->RfPowerState = RfOff;
    HalSetRfPowerState(Adapter, RfOn);
  } else {
    HalSetRfPowerState(Adapter, RfOff);
    Adapter->RFOff = 1;
  }
  if (Adapter->OutputRFStatus != 0) MpOutputRfStatus(Adapter, Adapter->RFOff == 0);

  if (Adapter->RfChipType != RfRfmd2) HalWrite8(Adapter, RegCommand, kCommandRxTxEnable);
  if (Adapter->ResetActive != 0) HalWrite16(Adapter, RegBasicRates, Adapter->SavedBasicRates);

  if (const ULONG result = MpWriteStationAddress(Adapter); result != 0)
    return FailStart(Adapter, result);
  HalWrite32(Adapter, RegTxLowRing, Adapter->TxLowQueue.StartPhysical);
  HalWrite32(Adapter, RegTxNormalRing, Adapter->TxNormalQueue.StartPhysical);
  HalWrite32(Adapter, RegTxHighRing, Adapter->TxHighQueue.StartPhysical);
  if (Adapter->ResetActive == 0) HalWrite32(Adapter, RegBeaconRing, Adapter->BeaconRing.StartPhysical);
  return NDIS_STATUS_SUCCESS;
}
