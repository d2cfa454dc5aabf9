// ERP information, slot time and preamble; the chip revision; turbo TSF.
#include "driver/hal/rate/erp.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/channel/wireless_mode.h"

namespace {

// Beacon layout: 24-byte header, 8-byte timestamp, 2-byte interval, the
// 2-byte capability field, then the elements.
constexpr ULONG kCapabilityOffset = 34;
// 24 + 8 + 2 + 2 bytes precede the first element, so this is also the shortest beacon
// HalApplyErpInformation accepts.
constexpr ULONG kElementsOffset = 36;
// The capability field is little-endian: its bit 10 (0x0400) is bit 2 of the second byte.
constexpr UCHAR kShortSlotBitInHighByte = 0x04;
constexpr UCHAR kErpUseProtection = 0x02;
constexpr UCHAR kErpBarkerPreamble = 0x04;
constexpr UCHAR kPreambleLong = 1;

constexpr UCHAR kSlotShort = 9;
constexpr UCHAR kSlotLong = 20;
constexpr UCHAR kSlotLengthShort = 14;
constexpr UCHAR kSlotLengthLong = 36;
// Byte positions inside the record that HalModeTimingRecord returns.
constexpr UINT kRecordSlotLength = 2;
constexpr UINT kRecordSlot = 3;

constexpr unsigned kRevisionCodeShift = 25;
constexpr ULONG kRevisionCodeMask = 0x7;
constexpr USHORT kTurboTsfInterrupts = 0x0C00;  // status bits 10 and 11

// Record and registers change together, because HalApplyErpInformation decides from the record
// alone whether a slot change is due.
void SetSlot(AdapterContext* Adapter, UCHAR* record, UCHAR slot, UCHAR length) {
  record[kRecordSlot] = slot;
  record[kRecordSlotLength] = length;
  HalWrite8(Adapter, RegSlotTime, slot);
  HalWrite8(Adapter, RegSlotLength, length);
}

}  // namespace

void HalApplyErpInformation(AdapterContext* Adapter, const UCHAR* Beacon, ULONG Length) {
  if (Adapter->CurrentWirelessMode != kWirelessModeG || Length < kElementsOffset) return;
  UCHAR* record = HalModeTimingRecord(Adapter, kWirelessModeG);
  if (Beacon[kCapabilityOffset + 1] & kShortSlotBitInHighByte) {
    // Only a record at 20 switches to 9, and below only one at 9 switches to 20, so repeated
    // identical beacons write no register.
    if (record[kRecordSlot] == kSlotLong) SetSlot(Adapter, record, kSlotShort, kSlotLengthShort);
  } else if (record[kRecordSlot] == kSlotShort) {
    SetSlot(Adapter, record, kSlotLong, kSlotLengthLong);
  }
  // The element must hold its first byte inside the frame.
  const InfoElement erp = MacFindInfoElement(Beacon, Length, kEidErpInformation, kVendorAny);
  // Without an ERP element, protection and preamble stay as they were; the slot change above has
  // already been made.
  if (erp.Body == nullptr || erp.Length < 1) return;
  const UCHAR b = erp.Body[0];
  // A clear Barker bit passes the present state back in, so a beacon can only move the preamble to
  // long. 0x06 gives protection 1 and preamble 1; 0x02 gives protection 1 and the preamble
  // unchanged.
  HalSetErpProtection(Adapter, (b & kErpUseProtection) ? 1 : 0,
                      (b & kErpBarkerPreamble) ? kPreambleLong : Adapter->PreambleState);
}

void HalSetErpProtection(AdapterContext* Adapter, UCHAR UseProtection, UCHAR Preamble) {
  // The && binds before the ?:, so detection must be on and the argument exactly 1; otherwise the
  // mode is 0.
  Adapter->ProtectionMode = Adapter->ProtectionMechanismDetection && UseProtection == 1
                                ? Adapter->DesiredProtectionMechanism
                                : 0;
  Adapter->PreambleState = Preamble;
}

void HalSetShortSlotCapability(AdapterContext* Adapter, USHORT* Capability) {
  if ((Adapter->ChipRevision >> 24) == 1) *Capability |= kCapabilityShortSlot;
}

void HalReadChipRevision(AdapterContext* Adapter) {
  // The code is in bits 25 to 27: a register value of 0x06000000 shifts down to 3.
  const ULONG code = (HalRead32(Adapter, RegTxConfig) >> kRevisionCodeShift) & kRevisionCodeMask;
  switch (code) {
    case 2: Adapter->ChipRevision = kChipRevision00000100; break;
    case 3: Adapter->ChipRevision = kChipRevision00000200; break;
    case 5: Adapter->ChipRevision = kChipRevision01000200; break;
    // Codes 0, 1, 4, 6 and 7 all land here.
    default: Adapter->ChipRevision = kChipRevision01000100; break;
  }
  Adapter->NewerRevision = Adapter->ChipRevision != kChipRevision00000100 ? 1 : 0;
}

void HalUpdateRevisionFlag(AdapterContext* Adapter) {
  // This only raises the flag; HalReadChipRevision also clears it.
  if (Adapter->ChipRevision > kChipRevision00000100) Adapter->NewerRevision = 1;
}

void HalInitBeaconFlags(AdapterContext* Adapter) {
  if (Adapter->ChipRevision == kChipRevision00000100) Adapter->bTurboTSF = 1;
}

void HalAdjustTurboTsf(AdapterContext* Adapter, USHORT InterruptStatus) {
  // Either of the two status bits is enough.
  if (!Adapter->bTurboTSF || !(InterruptStatus & kTurboTsfInterrupts) || !Adapter->IbssLinkUp) {
    return;
  }
  const USHORT configured = Adapter->BeaconInterval;
  // With 100 configured, successive calls write 99, 100, 99. A working value other than the
  // configured one goes back to the configured one.
  Adapter->WorkingBeaconInterval =
      Adapter->WorkingBeaconInterval == configured ? static_cast<USHORT>(configured - 1) : configured;
  HalWrite16(Adapter, RegBeaconInterval, Adapter->WorkingBeaconInterval);
}

void HalResetTurboTsf(AdapterContext* Adapter) {
  // The register is not written here; the next HalAdjustTurboTsf starts with the shortened
  // interval.
  Adapter->WorkingBeaconInterval = Adapter->BeaconInterval;
}
