// The wake-up pattern OIDs on a started card, as one sequence of adds and
// removes: which slot each pattern takes, the count, the refusals (too
// short, the source address, another station's address, no slot left),
// the duplicates, and what the chip's slot registers and configuration
// bits hold afterwards. The CRC the slots hold is checked against the
// catalogue value of CRC-16/GENIBUS, which is the same register run over
// each byte's bits reversed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/miniport/power/wake_patterns.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/chip/chip_registers.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

constexpr int kNoSlot = -1;

// A pattern record: `size` pattern bytes (byte k = k * 3 + seed, or the
// given leading bytes), its mask selecting `selected`, the mask `maskSize`
// bytes long (enough for the pattern when 0).
std::vector<UCHAR> Pattern(ULONG size, std::vector<unsigned> selected, UCHAR seed = 0,
                           const std::vector<UCHAR>& leading = {}, ULONG maskSize = 0) {
  NDIS_PM_PACKET_PATTERN h{};
  h.MaskSize = maskSize != 0 ? maskSize : (size + 7) / 8;
  h.PatternOffset = sizeof h + h.MaskSize;
  h.PatternSize = size;
  std::vector<UCHAR> b(h.PatternOffset + size, 0);
  std::memcpy(b.data(), &h, sizeof h);
  for (unsigned k : selected)
    if (k / 8 < h.MaskSize) b[sizeof h + k / 8] |= static_cast<UCHAR>(1u << (k % 8));
  for (ULONG k = 0; k < size; ++k) b[h.PatternOffset + k] = k < leading.size() ? leading[k] : static_cast<UCHAR>(k * 3 + seed);
  return b;
}

class WakePatternOidTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    SetDword("SupportWOL", 1);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Adapter()->SupportWOL, 1);
  }
  std::vector<int> Occupied() {
    std::vector<int> slots;
    for (int s = 0; s < 5; ++s)
      if (Adapter()->WakePatterns[s].Size != 0) slots.push_back(s);
    return slots;
  }
  // The chip's mask bit j of slot s, read from page 1.
  bool ChipMaskBit(unsigned s, unsigned j) {
    const uint32_t first = s < 2 ? machine::chip::kRegWakeMaskShort + 8 * s : machine::chip::kRegWakeMaskLong + 16 * (s - 2);
    return (card_->Chip().StoredOnPage(1, first + 4 * (j / 32)) >> (j % 32) & 1) != 0;
  }
  unsigned ChipMaskBits(unsigned s) {
    unsigned n = 0;
    for (unsigned j = 0; j < (s < 2 ? 64u : 128u); ++j) n += ChipMaskBit(s, j);
    return n;
  }
};

TEST_F(WakePatternOidTest, EachPatternTakesTheSlotItFitsOrIsRefused) {
  const std::vector<UCHAR> own(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
  const std::vector<UCHAR> other = {0x02, 0x00, 0x00, 0x00, 0x00, 0x77};
  const std::vector<unsigned> arp = {12, 13, 20, 21, 38, 39, 40, 41};
  struct Step {
    const char* why;
    NDIS_OID oid;
    std::vector<UCHAR> record;
    NDIS_STATUS status;
    std::vector<int> occupied;
    UCHAR count;
    bool unicast;
  };
  const NDIS_OID add = OID_PNP_ADD_WAKE_UP_PATTERN, remove = OID_PNP_REMOVE_WAKE_UP_PATTERN;
  const NDIS_STATUS ok = NDIS_STATUS_SUCCESS;
  const Step steps[] = {
      {"a 100-byte pattern takes slot 2 with slots 0 and 1 free", add, Pattern(100, {12, 50, 99}), ok, {2}, 1, false},
      {"a 64-byte pattern takes slot 0", add, Pattern(64, arp), ok, {0, 2}, 2, false},
      {"the same again takes no second slot", add, Pattern(64, arp), ok, {0, 2}, 2, false},
      {"the same bytes under another mask are another pattern", add, Pattern(64, {12, 13}), ok, {0, 1, 2}, 3, false},
      {"a 40-byte pattern selecting byte 20 takes slot 3", add, Pattern(40, {20}, 1), ok, {0, 1, 2, 3}, 4, false},
      {"an 11-byte pattern is refused", add, Pattern(11, {}, 2), NDIS_STATUS_FAILURE, {0, 1, 2, 3}, 4, false},
      {"a pattern that asks for the source address is refused", add, Pattern(42, {8, 12}, 3),
       NDIS_STATUS_FAILURE, {0, 1, 2, 3}, 4, false},
      {"another station's address is refused", add, Pattern(20, {0, 1, 2, 3, 4, 5}, 0, other),
       NDIS_STATUS_FAILURE, {0, 1, 2, 3}, 4, false},
      {"a 4-byte pattern cannot name the own address", add, Pattern(4, {0}, 0, own), NDIS_STATUS_FAILURE,
       {0, 1, 2, 3}, 4, false},
      {"the own address is the own-address wake, no slot", add, Pattern(20, {0, 1, 2, 3, 4, 5, 12}, 0, own), ok,
       {0, 1, 2, 3}, 4, true},
      {"a short mask: the bits it lacks are clear", add, Pattern(60, {12, 13, 40}, 4, {}, 2), ok,
       {0, 1, 2, 3, 4}, 5, true},
      {"a sixth pattern finds no slot", add, Pattern(30, {12}, 5), NDIS_STATUS_RESOURCES, {0, 1, 2, 3, 4}, 5, true},
      {"removing the 64-byte pattern frees slot 0 only", remove, Pattern(64, arp), ok, {1, 2, 3, 4}, 4, true},
      {"removing it again changes nothing", remove, Pattern(64, arp), ok, {1, 2, 3, 4}, 4, true},
      {"a 74-byte pattern selecting byte 72 needs a long slot", add, Pattern(74, {12, 72}, 6),
       NDIS_STATUS_RESOURCES, {1, 2, 3, 4}, 4, true},
      {"a 74-byte pattern within the short mask takes slot 0", add, Pattern(74, {12, 69}, 6), ok,
       {0, 1, 2, 3, 4}, 5, true},
      {"removing the own-address pattern ends the own-address wake", remove,
       Pattern(20, {0, 1, 2, 3, 4, 5, 12}, 0, own), ok, {0, 1, 2, 3, 4}, 5, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    EXPECT_EQ(Set(miniport_, step.oid, step.record).status, step.status);
    EXPECT_EQ(Occupied(), step.occupied);
    EXPECT_EQ(Adapter()->WakePatternCount, step.count);
    EXPECT_EQ(Adapter()->UnicastWakeEnabled, step.unicast ? 1 : 0);
    EXPECT_EQ((Stored(machine::chip::kRegConfig5E) & 0x02) != 0, step.unicast);
  }

  // The chip's slots: the mask is the pattern mask moved down by six bits
  // (pattern byte 20 is chip bit 14, byte 99 chip bit 93); the freed and
  // rewritten slot 0 holds its new pattern's two bits; the short mask
  // gave only bytes 12 and 13 (chip bits 6 and 7).
  EXPECT_TRUE(ChipMaskBit(3, 14));
  EXPECT_EQ(ChipMaskBits(3), 1u);
  EXPECT_TRUE(ChipMaskBit(2, 6) && ChipMaskBit(2, 44) && ChipMaskBit(2, 93));
  EXPECT_EQ(ChipMaskBits(2), 3u);
  EXPECT_TRUE(ChipMaskBit(0, 6) && ChipMaskBit(0, 63));
  EXPECT_EQ(ChipMaskBits(0), 2u);
  EXPECT_TRUE(ChipMaskBit(4, 6) && ChipMaskBit(4, 7));
  EXPECT_EQ(ChipMaskBits(4), 2u);
}

TEST(WakeCrcTest, IsCrc16GenibusOverBitReversedBytes) {
  // CRC-16/GENIBUS of "123456789" is 0xD64E (the catalogue's check value).
  std::string text = "123456789";
  std::vector<UCHAR> reversed;
  for (unsigned char c : text) {
    UCHAR r = 0;
    for (int k = 0; k < 8; ++k) r = static_cast<UCHAR>(r | ((c >> k) & 1) << (7 - k));
    reversed.push_back(r);
  }
  EXPECT_EQ(MpWakeCrc16(reversed.data(), static_cast<ULONG>(reversed.size())), 0xD64E);
  EXPECT_EQ(MpWakeCrc16(nullptr, 0), 0x0000);
}

}  // namespace
}  // namespace miniport_testing
