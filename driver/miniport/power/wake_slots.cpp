// Writing the wake-pattern slots in the chip.
#include "driver/miniport/power/wake_slots.h"

#include "driver/hal/radio_ports.h"
#include "driver/miniport/init/config_registers.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

constexpr UCHAR kShortSlots = 2;
constexpr unsigned kShortMaskWords = 2;
constexpr unsigned kLongMaskWords = 4;
constexpr ULONG kShortSlotStride = 8;
constexpr ULONG kLongSlotStride = 16;
constexpr unsigned kCrcHalfBits = 16;
constexpr ULONG kCrcHalfMask = 0xFFFF;
// The last slot has the CRC register to itself; its upper half stays 0.
constexpr UCHAR kLoneCrcSlot = 4;

struct MaskWords {
  ULONG First;
  unsigned Count;
};

MaskWords MaskWordsOf(UCHAR Slot) {
  if (Slot < kShortSlots) return {RegWakeMaskShort + kShortSlotStride * Slot, kShortMaskWords};
  return {RegWakeMaskLong + kLongSlotStride * (Slot - kShortSlots), kLongMaskWords};
}

}  // namespace

void MpDisableWakeSlot(AdapterContext* Adapter, UCHAR Slot) {
  if (Slot >= kWakeSlotCount) return;
  // Masked while page 1 is selected; afterwards the mask is put back as
  // it was found (a caller with interrupts masked keeps them masked).
  const USHORT interruptMask = HalRead16(Adapter, RegInterruptMask);
  MpDisableInterrupt(Adapter);
  MpSelectRegisterPage(Adapter, 1);

  const MaskWords mask = MaskWordsOf(Slot);
  for (unsigned w = 0; w < mask.Count; ++w) HalWrite32(Adapter, mask.First + 4 * w, 0);

  const ULONG crcRegister = RegWakeCrc + 4 * (Slot / 2);
  const unsigned shift = kCrcHalfBits * (Slot % 2);
  ULONG crcs = Slot == kLoneCrcSlot ? 0 : HalRead32(Adapter, crcRegister);
  crcs = (crcs & ~(kCrcHalfMask << shift)) | (ULONG{kWakeCrcCleared} << shift);
  HalWrite32(Adapter, crcRegister, crcs);

  MpSelectRegisterPage(Adapter, 0);
  HalWrite16(Adapter, RegInterruptMask, interruptMask);
}
