// The chip's wake logic on a chip whose registers a test programs: which
// frames are wake events under which enables, the pattern slots' masks
// and CRCs, and the PME status of a card out of D0. The pattern CRC is
// judged by the catalogue: CRC-16/GENIBUS("123456789") = 0xD64E, and the
// chip's CRC is GENIBUS over each byte's bits reversed, so a slot that
// selects nine body bytes holding "123456789" bit-reversed matches with
// CRC 0xD64E.
#include "machine/receive/wake_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "machine/card/adapter_card.h"
#include "machine/chip/chip_model.h"
#include "machine/chip/chip_registers.h"
#include "machine/receive/rx_engine.h"

namespace machine {
namespace {

using namespace chip;

const std::vector<uint8_t> kStation = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::vector<uint8_t> kAp = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x09};
const std::vector<uint8_t> kBroadcast(6, 0xFF);

uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int k = 0; k < 8; ++k) r = static_cast<uint8_t>(r | ((b >> k) & 1) << (7 - k));
  return r;
}

std::vector<uint8_t> CatalogueBytes() {
  std::vector<uint8_t> out;
  for (char c : std::string("123456789")) out.push_back(Reversed(static_cast<uint8_t>(c)));
  return out;
}

// An 802.11 data frame from the access point: header (frame control
// `fc0`/`fc1`), then `body`.
std::vector<uint8_t> DataFrame(const std::vector<uint8_t>& to, const std::vector<uint8_t>& body, uint8_t fc0 = 0x08,
                               uint8_t fc1 = 0x02) {
  std::vector<uint8_t> f = {fc0, fc1, 0, 0};
  f.insert(f.end(), to.begin(), to.end());
  f.insert(f.end(), kAp.begin(), kAp.end());
  f.insert(f.end(), kAp.begin(), kAp.end());
  f.insert(f.end(), {0x10, 0x00});
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

std::vector<uint8_t> Magic(const std::vector<uint8_t>& station) {
  std::vector<uint8_t> b = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x42, 0x00, 0x00};
  b.insert(b.end(), 6, 0xFF);
  for (int i = 0; i < 16; ++i) b.insert(b.end(), station.begin(), station.end());
  return b;
}

struct Chip {
  Chip() : model({}, trace) {
    Protected(kRegMacAddress0, 0x33221102, 4);
    Protected(kRegMacAddress4, 0x5544, 4);
  }
  void Protected(uint32_t offset, uint32_t value, unsigned width) {
    model.Write(kRegEepromCommand, kEepromModeConfigWrite, 1);
    model.Write(offset, value, width);
    model.Write(kRegEepromCommand, kEepromModeNormal, 1);
  }
  // Slot s on page 1: its mask selects the body bytes given, its CRC.
  void Slot(unsigned s, const std::vector<unsigned>& bytes, uint16_t crc) {
    Protected(kRegConfig5E, kConfig5EPage1, 1);
    const unsigned words = s < 2 ? 2 : 4;
    const uint32_t first = s < 2 ? kRegWakeMaskShort + 8 * s : kRegWakeMaskLong + 16 * (s - 2);
    for (unsigned w = 0; w < words; ++w) {
      uint32_t v = 0;
      for (unsigned j : bytes)
        if (j / 32 == w) v |= 1u << (j % 32);
      model.Write(first + 4 * w, v, 4);
    }
    const uint32_t reg = kRegWakeCrc + 4 * (s / 2);
    const uint32_t held = model.Read(reg, 4);
    const unsigned shift = 16 * (s % 2);
    model.Write(reg, (held & ~(0xFFFFu << shift)) | uint32_t{crc} << shift, 4);
    Protected(kRegConfig5E, 0, 1);
  }
  std::optional<WakeEvent> Match(const std::vector<uint8_t>& frame, bool decrypted = false) {
    return MatchWakeFrame(model, frame, decrypted);
  }
  Trace trace;
  ChipModel model;
};

TEST(WakeCrcTest, IsGenibusOverBitReversedBytes) {
  const std::vector<uint8_t> bytes = CatalogueBytes();
  EXPECT_EQ(WakeCrc(bytes.data(), bytes.size()), 0xD64E);
  EXPECT_EQ(WakeCrc(nullptr, 0), 0x0000);
}

TEST(WakeLogicTest, EachSourceWakesOnlyWhileItsEnableIsSet) {
  // Body bytes 20-28 hold the catalogue's nine bytes; slot 3 selects them.
  std::vector<uint8_t> body = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x88, 0xB5};
  body.resize(20, 0x5A);
  for (uint8_t b : CatalogueBytes()) body.push_back(b);
  body.resize(40, 0x11);
  std::vector<uint8_t> otherBody = body;
  otherBody[24] ^= 1;
  std::vector<unsigned> selected;
  for (unsigned j = 20; j < 29; ++j) selected.push_back(j);

  struct Case {
    const char* why;
    uint8_t d8, c59, c5e;  // the enables
    std::vector<uint8_t> frame;
    bool decrypted;
    std::optional<WakeSource> wakes;
  };
  const uint8_t on = 0x04, magic = 0x20, unicast = 0x02;
  const Case cases[] = {
      {"a matching pattern", on, 0, 0, DataFrame(kBroadcast, body), false, WakeSource::kPattern},
      {"one selected byte differs", on, 0, 0, DataFrame(kBroadcast, otherBody), false, std::nullopt},
      {"the wake logic off", 0, magic, unicast, DataFrame(kStation, body), false, std::nullopt},
      {"the body too short for the mask", on, 0, 0, DataFrame(kBroadcast, {body.begin(), body.begin() + 25}),
       false, std::nullopt},
      {"a management frame with the same body", on, 0, 0, DataFrame(kBroadcast, body, 0x80, 0x00), false,
       std::nullopt},
      {"a magic packet for the station", on, magic, 0, DataFrame(kBroadcast, Magic(kStation)), false,
       WakeSource::kMagicPacket},
      {"a magic packet, magic-packet wake off", on, 0, 0, DataFrame(kBroadcast, Magic(kStation)), false,
       std::nullopt},
      {"a magic packet for another station", on, magic, 0, DataFrame(kBroadcast, Magic(kAp)), false, std::nullopt},
      {"a frame to the station", on, 0, unicast, DataFrame(kStation, otherBody), false, WakeSource::kOwnAddress},
      {"a frame to the station, own-address wake off", on, 0, 0, DataFrame(kStation, otherBody), false,
       std::nullopt},
      {"a protected frame not decrypted: only its address", on, magic, unicast,
       DataFrame(kBroadcast, body, 0x08, 0x42), false, std::nullopt},
      {"a decrypted frame: the body after its IV", on, 0, 0,
       [&] {
         std::vector<uint8_t> b = {1, 2, 3, 0x00};
         b.insert(b.end(), body.begin(), body.end());
         return DataFrame(kBroadcast, b, 0x08, 0x42);
       }(),
       true, WakeSource::kPattern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Chip chip;
    chip.Slot(3, selected, 0xD64E);
    chip.Slot(0, {}, 0x0000);  // an empty slot matches nothing, whatever its CRC
    chip.Protected(kRegConfigD8, c.d8, 1);
    chip.Protected(kRegConfig59, c.c59, 1);
    chip.Protected(kRegConfig5E, c.c5e, 1);
    const std::optional<WakeEvent> got = chip.Match(c.frame, c.decrypted);
    ASSERT_EQ(got.has_value(), c.wakes.has_value());
    if (!got) continue;
    EXPECT_EQ(got->source, *c.wakes);
    if (got->source == WakeSource::kPattern) {
      EXPECT_EQ(got->slot, 3u);
    }
  }
}

// A card out of D0 with the receiver on: a waking frame sets the PME
// status only while PME is enabled, and nothing reaches the ring or the
// interrupt line in either case.
TEST(WakeLogicTest, OutOfD0AWakeSetsThePmeStatusAndNothingIsDelivered) {
  AdapterCard card(AdapterCardConfig{});
  ChipModel& chip = card.Chip();
  auto protectedWrite = [&](uint32_t offset, uint32_t value, unsigned width) {
    chip.Write(kRegEepromCommand, kEepromModeConfigWrite, 1);
    chip.Write(offset, value, width);
    chip.Write(kRegEepromCommand, kEepromModeNormal, 1);
  };
  protectedWrite(kRegMacAddress0, 0x33221102, 4);
  protectedWrite(kRegMacAddress4, 0x5544, 4);
  protectedWrite(kRegConfigD8, 0x04, 1);
  protectedWrite(kRegConfig59, 0x20, 1);
  chip.Write(kRegRxConfig, 0x0000000F, 4);  // every address
  chip.Write(kRegCommand, kCommandRxEnable, 1);
  chip.Write(kRegInterruptMask, 0xFFFF, 2);
  RxEngine rx(card);
  air::Reception r;
  r.frame.mpdu = DataFrame(kBroadcast, Magic(kStation));
  r.fcs = static_cast<uint32_t>(crc32(0, r.frame.mpdu.data(), static_cast<uInt>(r.frame.mpdu.size())));

  struct Case {
    const char* why;
    uint16_t pmcsr;
    bool status;
  };
  const Case cases[] = {{"D3 with PME enabled", 0x0103, true}, {"D3 with PME disabled", 0x0003, false}};
  unsigned signals = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const uint16_t write = static_cast<uint16_t>(c.pmcsr | kPmcsrPmeStatus);  // clears an old status
    card.WriteConfig(kPciPmcsr, &write, 2);
    rx.Receive(r);
    EXPECT_EQ(card.PmeSignals(), ++signals);
    EXPECT_EQ((card.Config().Word(kPciPmcsr) & kPmcsrPmeStatus) != 0, c.status);
    EXPECT_EQ(rx.Counts().delivered, 0u);
    EXPECT_EQ(chip.Stored(kRegInterruptStatus), 0u);
  }
  // Back in D0 the frame is no wake event (and, with no ring, not taken).
  const uint16_t d0 = 0x8100;
  card.WriteConfig(kPciPmcsr, &d0, 2);
  rx.Receive(r);
  EXPECT_EQ(card.PmeSignals(), signals);
  EXPECT_EQ(rx.Counts().wakes, 2u);
}

}  // namespace
}  // namespace machine
