// The chip's receive address filter: the multicast hash against zlib's
// CRC-32 (the Ethernet CRC register before its final inversion, bit
// reversed) and the published hash values, each RX configuration bit
// against the kinds of destination, and the configuration read from the
// registers the driver writes.
#include "machine/receive/rx_filter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "machine/chip/chip_model.h"
#include "machine/chip/chip_registers.h"

namespace machine {
namespace {

using namespace chip;

// Bit i moves to bit 31 - i, so bit 0 ends up as bit 31 and the low six bits become the top six.
uint32_t BitReverse(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

// The independent judge: zlib's reflected CRC-32 undone into the register.
unsigned ZlibHashValue(const MacAddress& a) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0, a.data(), a.size()));
  // The complement takes back zlib's final inversion, and the reversal turns its
  // least-significant-first register into the chip's order, where the hash is the top six bits.
  return BitReverse(~crc) >> 26;
}

TEST(RxFilterTest, HashValuesAgreeWithThePublishedOnesAndWithZlib) {
  struct Case {
    MacAddress address;
    unsigned value;
  };
  const Case published[] = {
      {{0x01, 0x40, 0x96, 0x00, 0x00, 0x00}, 4},
      {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, 31},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 63},
  };
  for (const Case& c : published) EXPECT_EQ(MulticastHashValue(c.address), c.value);

  // The fixed seed gives the same 500 addresses on every run, so a failure can be repeated from
  // its index. The addresses are individual and group ones alike, as the hash does not look at the
  // group bit.
  std::mt19937 random(17);
  for (int i = 0; i < 500; ++i) {
    MacAddress a;
    for (uint8_t& b : a) b = static_cast<uint8_t>(random());
    ASSERT_EQ(MulticastHashValue(a), ZlibHashValue(a)) << i;
  }
}

TEST(RxFilterTest, EachConfigurationBitTakesItsKindOfDestination) {
  const MacAddress own{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  // Differs from the station address in the last byte alone, so a comparison that stopped early
  // would take it.
  const MacAddress other{0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
  const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const MacAddress listed{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};    // hash 31
  const MacAddress unlisted{0x01, 0x40, 0x96, 0x00, 0x00, 0x00};  // hash 4
  const uint64_t hashOf31 = uint64_t{1} << 31;
  struct Case {
    const char* why;
    uint32_t rxConfig;
    uint64_t hash;
    MacAddress destination;
    bool accepted;
  };
  // Most refusals are set up so that just one thing stands in the way: the hash is full or other
  // accept bits are set, and a filter that looked at the wrong bit would accept. In the last row
  // the mask leaves 0x10141700, with all four filter bits clear.
  const Case cases[] = {
      {"own address with bit 1", kRxConfigAcceptOwn, 0, own, true},
      {"own address without bit 1", kRxConfigAcceptMulticast | kRxConfigAcceptBroadcast, ~0ull, own, false},
      {"another station's address with bit 1", kRxConfigAcceptOwn, 0, other, false},
      {"another station's address with bit 0", kRxConfigAcceptAll, 0, other, true},
      {"broadcast with bit 3", kRxConfigAcceptBroadcast, 0, broadcast, true},
      {"broadcast without bit 3, hash full", kRxConfigAcceptMulticast | kRxConfigAcceptOwn, ~0ull, broadcast, false},
      {"listed group with bit 2", kRxConfigAcceptMulticast, hashOf31, listed, true},
      {"unlisted group with bit 2", kRxConfigAcceptMulticast, hashOf31, unlisted, false},
      {"listed group without bit 2", kRxConfigAcceptOwn | kRxConfigAcceptBroadcast, hashOf31, listed, false},
      {"any group, hash all ones", kRxConfigAcceptMulticast, ~0ull, unlisted, true},
      {"nothing set takes nothing", 0, ~0ull, own, false},
      {"other RX configuration bits do not open the filter", 0x1014170E & ~0xFu, ~0ull, listed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The values follow the member order of RxFilterConfig: configuration, hash, station address.
    const RxFilterConfig config{c.rxConfig, c.hash, own};
    EXPECT_EQ(RxFilterAccepts(config, c.destination), c.accepted);
  }
}

TEST(RxFilterTest, ConfigurationIsReadFromTheRegistersAsWritten) {
  Trace trace;
  ChipModel chip({}, trace);
  // The station address is written in the configuration-write mode, and normal mode is restored
  // before the other registers are written.
  chip.Write(kRegEepromCommand, kEepromModeConfigWrite, 1);
  chip.Write(kRegMacAddress0, 0x33221100, 4);
  chip.Write(kRegMacAddress4, 0x00005544, 4);
  chip.Write(kRegEepromCommand, kEepromModeNormal, 1);
  // Bit 4 of the low word is hash value 4.
  chip.Write(kRegMulticastHash0, 0x00000010, 4);
  // Bit 31 of the high word is bit 63 of the joined hash, so swapped halves would fail the
  // comparison below.
  chip.Write(kRegMulticastHash4, 0x80000000, 4);
  chip.Write(kRegRxConfig, 0x1014170E, 4);

  const RxFilterConfig config = ReadRxFilterConfig(chip);
  EXPECT_EQ(config.stationAddress, (MacAddress{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(config.multicastHash, 0x8000000000000010ull);
  // Bits 1 to 3 are set and accept-all is clear, so the hash alone decides the two group addresses
  // below.
  EXPECT_EQ(config.rxConfig & 0xF, 0xEu);
  // Hash byte 7 mask 0x80 is the broadcast address's bit; byte 0 mask 0x10
  // is 01:40:96:00:00:00's.
  EXPECT_TRUE(RxFilterAccepts(config, {0x01, 0x40, 0x96, 0x00, 0x00, 0x00}));
  // This address has hash value 31, whose bit is clear in the low word 0x00000010.
  EXPECT_FALSE(RxFilterAccepts(config, {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}));
}

}  // namespace
}  // namespace machine
