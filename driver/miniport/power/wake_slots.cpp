// Writing the wake-pattern slots in the chip.
#include "driver/miniport/power/wake_slots.h"

#include "driver/hal/radio_ports.h"
#include "driver/miniport/core/adapter.h"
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

// Slot 1's words start at 0x8C and slot 3's at 0xA4; slot 4's four words end at 0xC3, just below
// the CRC registers.
MaskWords MaskWordsOf(UCHAR Slot) {
  if (Slot < kShortSlots) return {RegWakeMaskShort + kShortSlotStride * Slot, kShortMaskWords};
  return {RegWakeMaskLong + kLongSlotStride * (Slot - kShortSlots), kLongMaskWords};
}

ULONG CrcRegisterOf(UCHAR Slot) { return RegWakeCrc + 4 * (Slot / 2); }

// Byte 0 lands in the low bits, so mask bit k becomes bit k % 32 of word k / 32: bit 41 (byte 5,
// bit 1) is bit 9 of word 1.
ULONG MaskWord(const UCHAR* Mask, unsigned Word) {
  const UCHAR* b = Mask + 4 * Word;
  return ULONG{b[0]} | ULONG{b[1]} << 8 | ULONG{b[2]} << 16 | ULONG{b[3]} << 24;
}

// Writes `Slot`'s mask words (from `Mask`, or zeros) and the CRC register
// `Crcs` gives from the value the chip holds, on page 1 with the interrupt
// masked.
template <typename CrcValue>
void WriteSlotRegisters(AdapterContext* Adapter, UCHAR Slot, const UCHAR* Mask, CrcValue Crcs) {
  // Read before the interrupt is disabled, or the value put back at the end would be the disabled
  // one.
  const USHORT interruptMask = HalRead16(Adapter, RegInterruptMask);
  MpDisableInterrupt(Adapter);
  MpSelectRegisterPage(Adapter, 1);

  const MaskWords mask = MaskWordsOf(Slot);
  for (unsigned w = 0; w < mask.Count; ++w)
    HalWrite32(Adapter, mask.First + 4 * w, Mask != nullptr ? MaskWord(Mask, w) : 0);
  const ULONG crcRegister = CrcRegisterOf(Slot);
  const ULONG held = Slot == kLoneCrcSlot ? 0 : HalRead32(Adapter, crcRegister);
  HalWrite32(Adapter, crcRegister, Crcs(held));

  // Page 0 comes back before the interrupt mask does, so an interrupt let in again does not find
  // page 1 selected.
  MpSelectRegisterPage(Adapter, 0);
  HalWrite16(Adapter, RegInterruptMask, interruptMask);
}

}  // namespace

void MpWriteWakeSlot(AdapterContext* Adapter, UCHAR Slot) {
  if (Slot >= kWakeSlotCount) return;
  const WakePatternSlot& s = Adapter->WakePatterns[Slot];
  WriteSlotRegisters(Adapter, Slot, s.Mask, [Adapter, Slot](ULONG) {
    // Handled first because slot 4 has no partner: even + 1 would be 5, past the end of
    // WakePatterns.
    if (Slot == kLoneCrcSlot) return ULONG{Adapter->WakePatterns[Slot].Crc};
    const UCHAR even = static_cast<UCHAR>(Slot & ~1u);
    return ULONG{Adapter->WakePatterns[even].Crc} | ULONG{Adapter->WakePatterns[even + 1].Crc} << kCrcHalfBits;
  });
}

void MpDisableWakeSlot(AdapterContext* Adapter, UCHAR Slot) {
  if (Slot >= kWakeSlotCount) return;
  // The even slot has the low half, the odd one the high half: for slot 3 the shift is 16, and a
  // held 0x12345678 becomes 0xFFFF5678.
  WriteSlotRegisters(Adapter, Slot, nullptr, [Slot](ULONG held) {
    const unsigned shift = kCrcHalfBits * (Slot % 2);
    return (held & ~(kCrcHalfMask << shift)) | (ULONG{kWakeCrcCleared} << shift);
  });
}

void MpClearWakeSlot(AdapterContext* Adapter, UCHAR Slot) {
  if (Slot >= kWakeSlotCount) return;
  WakePatternSlot& s = Adapter->WakePatterns[Slot];
  // Size 0 alone marks the slot free, so the old pattern bytes can stay.
  s.Size = 0;
  NdisZeroMemory(s.Mask, sizeof s.Mask);
  s.Crc = kWakeCrcCleared;
}
