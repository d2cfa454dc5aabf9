// The chip's wake logic (see wake_logic.h).
#include "machine/receive/wake_logic.h"

#include <algorithm>
#include <cstring>

#include "machine/chip/chip_model.h"
#include "machine/chip/chip_registers.h"
#include "machine/receive/rx_filter.h"

namespace machine {

namespace {

constexpr uint8_t kWakeEnable = 0x04;       // 0xD8
constexpr uint8_t kMagicPacketWake = 0x20;  // 0x59
constexpr uint8_t kOwnAddressWake = 0x02;   // 0x5E
constexpr unsigned kSlots = 5;
constexpr unsigned kMagicRepeats = 16;

constexpr uint8_t kTypeData = 2;
constexpr size_t kHeaderBytes = 24;
constexpr size_t kFourAddressExtra = 6;
constexpr size_t kQosExtra = 2;
constexpr uint8_t kToDs = 0x01, kFromDs = 0x02, kProtected = 0x40;
constexpr uint8_t kExtendedIv = 0x20;

// The mask bytes of slot s as the chip holds them (8 or 16).
std::vector<uint8_t> SlotMask(const ChipModel& chip, unsigned slot) {
  const bool shortSlot = slot < chip::kWakeShortSlots;
  const unsigned words = shortSlot ? chip::kWakeShortMaskWords : chip::kWakeLongMaskWords;
  // Short slots lie 8 bytes apart and long ones 16, the long ones counted from their own base.
  const uint32_t first = shortSlot ? chip::kRegWakeMaskShort + 8 * slot
                                   : chip::kRegWakeMaskLong + 16 * (slot - chip::kWakeShortSlots);
  std::vector<uint8_t> mask;
  for (unsigned w = 0; w < words; ++w) {
    const uint32_t v = chip.StoredOnPage(1, first + 4 * w);
    // Low byte first, so that bit j % 8 of mask byte j / 8 stands for body byte j.
    for (unsigned b = 0; b < 4; ++b) mask.push_back(uint8_t(v >> (8 * b)));
  }
  return mask;
}

uint16_t SlotCrc(const ChipModel& chip, unsigned slot) {
  // Two slots share a register, the even one in the low half: slot 3 reads the high half of the
  // second register.
  const uint32_t v = chip.StoredOnPage(1, chip::kRegWakeCrc + 4 * (slot / 2));
  return uint16_t(v >> (16 * (slot % 2)));
}

bool PatternMatches(const ChipModel& chip, unsigned slot, const uint8_t* body, size_t length) {
  const std::vector<uint8_t> mask = SlotMask(chip, slot);
  // An empty mask selects no bytes, and the CRC of no bytes is 0, so without this test an unused
  // slot holding CRC 0 would match any body.
  if (std::all_of(mask.begin(), mask.end(), [](uint8_t b) { return b == 0; })) return false;
  std::vector<uint8_t> selected;
  for (size_t j = 0; j < 8 * mask.size(); ++j) {
    if ((mask[j / 8] >> (j % 8) & 1) == 0) continue;
    // A selected byte past the end of the body fails the slot; unselected ones past the end do not
    // matter.
    if (j >= length) return false;
    selected.push_back(body[j]);
  }
  return WakeCrc(selected.data(), selected.size()) == SlotCrc(chip, slot);
}

bool HoldsMagicPacket(const uint8_t* body, size_t length, const MacAddress& station) {
  std::vector<uint8_t> magic(6, 0xFF);
  for (unsigned i = 0; i < kMagicRepeats; ++i) magic.insert(magic.end(), station.begin(), station.end());
  // The 102-byte run may start at any offset in the body; a shorter body finds nothing.
  return std::search(body, body + length, magic.begin(), magic.end()) != body + length;
}

}  // namespace

uint16_t WakeCrc(const uint8_t* bytes, size_t length) {
  // The same register run the other way round: each byte's bits reversed
  // into a most-significant-first CRC with preset and final complement.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i], reversed = 0;
    for (int k = 0; k < 8; ++k) reversed = uint8_t(reversed | ((b >> k) & 1) << (7 - k));
    crc = uint16_t(crc ^ reversed << 8);
    for (int k = 0; k < 8; ++k) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  // With no bytes the preset is simply complemented, giving 0.
  return uint16_t(~crc);
}

std::optional<WakeEvent> MatchWakeFrame(const ChipModel& chip, const std::vector<uint8_t>& mpdu, bool decrypted) {
  if ((chip.Stored(chip::kRegConfigD8) & kWakeEnable) == 0) return std::nullopt;
  // Guards the fixed header reads below, including the six address bytes at offset 4.
  if (mpdu.size() < kHeaderBytes) return std::nullopt;
  const uint8_t fc0 = mpdu[0], fc1 = mpdu[1];
  // Bits 2-3 of the first byte are the frame type; bit 6 marks the data subtypes that carry no
  // body.
  if ((fc0 >> 2 & 3) != kTypeData || (fc0 & 0x40) != 0) return std::nullopt;  // data frames with a body
  const RxFilterConfig filter = ReadRxFilterConfig(chip);

  size_t offset = kHeaderBytes;
  // A frame with both direction bits set has a fourth address: its header is 30 bytes, or 32 with
  // the QoS field.
  if ((fc1 & (kToDs | kFromDs)) == (kToDs | kFromDs)) offset += kFourAddressExtra;
  if ((fc0 & 0x80) != 0) offset += kQosExtra;
  bool bodyReadable = true;
  if ((fc1 & kProtected) != 0) {
    // The four extra bytes keep the read of the IV's fourth byte inside the frame.
    bodyReadable = decrypted && mpdu.size() >= offset + 4;
    // The extended-IV bit makes the IV 8 bytes long instead of 4; pattern offsets count from the
    // byte after it.
    if (bodyReadable) offset += (mpdu[offset + 3] & kExtendedIv) != 0 ? 8 : 4;
  }
  // A 24-byte frame with the QoS bit gives offset 26; the pointer then stops at the frame's end
  // and the length is 0.
  const uint8_t* body = mpdu.data() + std::min(offset, mpdu.size());
  const size_t length = mpdu.size() > offset ? mpdu.size() - offset : 0;

  if (bodyReadable && (chip.Stored(chip::kRegConfig59) & kMagicPacketWake) != 0 &&
      HoldsMagicPacket(body, length, filter.stationAddress)) {
    return WakeEvent{WakeSource::kMagicPacket};
  }
  // Needs the header alone, so it comes before the return for unreadable bodies: a protected frame
  // that was not decrypted can still wake by its address.
  if ((chip.Stored(chip::kRegConfig5E) & kOwnAddressWake) != 0 &&
      std::equal(filter.stationAddress.begin(), filter.stationAddress.end(), mpdu.begin() + 4)) {
    return WakeEvent{WakeSource::kOwnAddress};
  }
  if (!bodyReadable) return std::nullopt;
  // The lowest matching slot is reported, and only when neither source above has already claimed
  // the frame.
  for (unsigned s = 0; s < kSlots; ++s) {
    if (PatternMatches(chip, s, body, length)) return WakeEvent{WakeSource::kPattern, s};
  }
  return std::nullopt;
}

}  // namespace machine
