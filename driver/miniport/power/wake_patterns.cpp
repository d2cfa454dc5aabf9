// Adding and removing wake-up patterns (see wake_patterns.h).
#include "driver/miniport/power/wake_patterns.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/config_registers.h"
#include "driver/miniport/power/power_management.h"
#include "driver/miniport/power/wake_slots.h"
#include "platform/kernel/ndis_oids.h"

namespace {

constexpr ULONG kAddressBytes = 6;
// Pattern bytes 0-11 are the Ethernet addresses; the chip's mask bit k
// selects pattern byte k + 6.
constexpr ULONG kFirstBodyByte = 12;
constexpr ULONG kChipMaskShift = 6;
constexpr UCHAR kShortSlots = 2;
constexpr ULONG kShortSlotMaskBits = 64;
constexpr ULONG kLongSlotMaskBits = 128;
// Patterns this long and longer take only the long slots.
constexpr ULONG kShortSlotPatternLimit = 75;
constexpr USHORT kCrcPolynomial = 0x1021;

// A pattern record as the OID buffer holds it: its header, then the byte
// mask and the pattern bytes where the header says (the OID case checked
// that both lie in the buffer).
struct PatternView {
  NDIS_PM_PACKET_PATTERN Header;
  const UCHAR* Mask;
  const UCHAR* Bytes;

  explicit PatternView(const UCHAR* Record) {
    NdisMoveMemory(&Header, Record, sizeof Header);
    Mask = Record + sizeof Header;
    Bytes = Record + Header.PatternOffset;
  }
  bool Selects(ULONG Byte) const {
    return Byte / 8 < Header.MaskSize && (Mask[Byte / 8] >> (Byte % 8) & 1) != 0;
  }
  bool SelectsAnyOf(ULONG First, ULONG End) const {
    for (ULONG k = First; k < End; ++k)
      if (Selects(k)) return true;
    return false;
  }
  // The last selected byte + 1 (0 when none is).
  ULONG SelectedEnd() const {
    for (ULONG k = Header.PatternSize; k > 0; --k)
      if (Selects(k - 1)) return k;
    return 0;
  }
};

ULONG SlotMaskBits(UCHAR SlotNumber) {
  return SlotNumber < kShortSlots ? kShortSlotMaskBits : kLongSlotMaskBits;
}

// TRUE when the pattern names the destination address and it is the
// station's own; only then is it the own-address wake.
bool NamesOwnAddress(const AdapterContext* Adapter, const PatternView& P) {
  return P.Header.PatternSize >= kAddressBytes && MpEqualMemory(P.Bytes, Adapter->CurrentAddress, kAddressBytes);
}

bool SameSlot(const WakePatternSlot& A, const WakePatternSlot& B) {
  const ULONG kept = A.Size < kWakePatternBytes ? A.Size : kWakePatternBytes;
  return A.Size == B.Size && A.Crc == B.Crc && MpEqualMemory(A.Pattern, B.Pattern, kept) &&
         MpEqualMemory(A.Mask, B.Mask, kWakeMaskBytes);
}

// TRUE when slot `SlotNumber` holds this very pattern (bytes and mask).
// The mask takes part: two patterns of the same bytes that select
// different ones are two patterns. Compared by size and bytes alone, the
// second would be taken as held and never armed, and removing either
// would clear the other's slot too.
bool SlotHolds(const AdapterContext* Adapter, UCHAR SlotNumber, const UCHAR* Pattern) {
  const WakePatternSlot& held = Adapter->WakePatterns[SlotNumber];
  if (held.Size == 0) return false;
  WakePatternSlot candidate;
  if (MpBuildWakeSlot(&candidate, Pattern, SlotNumber) != NDIS_STATUS_SUCCESS) return false;
  return SameSlot(held, candidate);
}

// The lowest free slot the pattern fits: short patterns whose selected
// bytes the short mask reaches may take any, others only slots 2 to 4.
// kWakeSlots when none is free. By size alone (below 75 bytes), a pattern
// selecting bytes 70-74 would take a short slot whose mask does not reach
// them while its CRC covers them: a pattern that never matches.
UCHAR FindFreeWakeSlot(const AdapterContext* Adapter, const PatternView& P) {
  const bool fitsShort = P.Header.PatternSize < kShortSlotPatternLimit &&
                         P.SelectedEnd() <= kShortSlotMaskBits + kChipMaskShift;
  for (UCHAR s = fitsShort ? 0 : kShortSlots; s < kWakeSlots; ++s)
    if (Adapter->WakePatterns[s].Size == 0) return s;
  return kWakeSlots;
}

// Bytes 6-11 (the source address) are beyond the chip; bytes 0-5 only
// as the own-address wake. A pattern that also asks for a source address
// is refused: the own-address wake matches the destination alone, and
// taking it would wake on every frame to the station from anyone.
bool AsksForAddresses(const PatternView& P) { return P.SelectsAnyOf(0, kFirstBodyByte); }
bool AsksForSource(const PatternView& P) { return P.SelectsAnyOf(kAddressBytes, kFirstBodyByte); }

}  // namespace

USHORT MpWakeCrc16(const UCHAR* Bytes, ULONG Length) {
  USHORT reg = 0xFFFF;
  for (ULONG i = 0; i < Length; ++i) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      const unsigned feedback = (reg >> 15 & 1) ^ (Bytes[i] >> bit & 1);
      reg = static_cast<USHORT>(reg << 1);
      if (feedback != 0) reg = static_cast<USHORT>((reg ^ kCrcPolynomial) | 1);
    }
  }
  return static_cast<USHORT>(~reg);
}

NDIS_STATUS MpBuildWakeSlot(WakePatternSlot* Slot, const UCHAR* Pattern, UCHAR SlotNumber) {
  const PatternView p(Pattern);
  // The chip's mask reaches pattern bytes up to 6 + its bits; the slot
  // keeps 128 pattern bytes.
  ULONG count = p.Header.PatternSize;
  const ULONG reach = SlotMaskBits(SlotNumber) + kChipMaskShift;
  if (count > reach) count = reach;
  if (count > kWakePatternBytes) count = kWakePatternBytes;
  if (count < kFirstBodyByte) return NDIS_STATUS_FAILURE;

  Slot->Size = p.Header.PatternSize;
  NdisZeroMemory(Slot->Pattern, sizeof Slot->Pattern);
  NdisMoveMemory(Slot->Pattern, p.Bytes, count);
  NdisZeroMemory(Slot->Mask, sizeof Slot->Mask);
  UCHAR selected[kWakePatternBytes];
  ULONG n = 0;
  for (ULONG k = kFirstBodyByte; k < count; ++k) {
    if (!p.Selects(k)) continue;
    selected[n++] = p.Bytes[k];
    const ULONG chipBit = k - kChipMaskShift;
    Slot->Mask[chipBit / 8] = static_cast<UCHAR>(Slot->Mask[chipBit / 8] | 1u << (chipBit % 8));
  }
  Slot->Crc = MpWakeCrc16(selected, n);
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS MpAddWakePattern(AdapterContext* Adapter, const UCHAR* Pattern) {
  const PatternView p(Pattern);
  if (AsksForAddresses(p)) {
    if (AsksForSource(p) || !NamesOwnAddress(Adapter, p)) return NDIS_STATUS_FAILURE;
    Adapter->UnicastWakeEnabled = 1;
    MpSetConfigBits(Adapter, RegConfig5E, kConfig5EUnicastWake);
    return NDIS_STATUS_SUCCESS;
  }
  // A pattern that selects nothing the chip can see takes no slot.
  if (p.Header.PatternSize < kFirstBodyByte) return NDIS_STATUS_FAILURE;
  for (UCHAR s = 0; s < kWakeSlots; ++s)
    if (SlotHolds(Adapter, s, Pattern)) return NDIS_STATUS_SUCCESS;
  const UCHAR slot = FindFreeWakeSlot(Adapter, p);
  if (slot == kWakeSlots) return NDIS_STATUS_RESOURCES;
  // A pattern the slot cannot take leaves it free: kept occupied and
  // uncounted, the slot would be lost until the next initialisation.
  if (MpBuildWakeSlot(&Adapter->WakePatterns[slot], Pattern, slot) != NDIS_STATUS_SUCCESS)
    return NDIS_STATUS_FAILURE;
  Adapter->WakePatternCount += 1;
  MpWriteWakeSlot(Adapter, slot);
  return NDIS_STATUS_SUCCESS;
}

void MpRemoveWakePattern(AdapterContext* Adapter, const UCHAR* Pattern) {
  const PatternView p(Pattern);
  if (AsksForAddresses(p)) {
    if (!AsksForSource(p) && NamesOwnAddress(Adapter, p)) {
      Adapter->UnicastWakeEnabled = 0;
      MpClearConfigBits(Adapter, RegConfig5E, kConfig5EUnicastWake);
    }
    return;
  }
  for (UCHAR s = 0; s < kWakeSlots; ++s) {
    if (!SlotHolds(Adapter, s, Pattern)) continue;
    MpClearWakeSlot(Adapter, s);
    MpWriteWakeSlot(Adapter, s);
    Adapter->WakePatternCount -= 1;
  }
}

void MpClearWakePatterns(AdapterContext* Adapter) {
  MpClearConfigBits(Adapter, RegConfigD8, kConfigD8WakeEnable);
  for (UCHAR s = 0; s < kWakeSlots; ++s) {
    MpClearWakeSlot(Adapter, s);
    MpWriteWakeSlot(Adapter, s);
  }
  Adapter->WakePatternCount = 0;
  Adapter->UnicastWakeEnabled = 0;
  MpClearConfigBits(Adapter, RegConfig5E, kConfig5EUnicastWake);
  MpClearConfigBits(Adapter, RegConfig59, kConfig59MagicPacketWake);
}
