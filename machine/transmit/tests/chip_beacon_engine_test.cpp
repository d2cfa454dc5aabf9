// The chip's beacon engine on the air: with an access point's or an IBSS's
// network type and a beacon interval it sends the beacon ring's frame at
// every TBTT of its TSF with the TSF in the timestamp and raises the
// beacon-due bit a TU before; nothing goes out without the network type,
// the interval or OWN. In an IBSS it takes the later TSF of a beacon of
// its BSSID, not that of another IBSS, and lets a beacon of its IBSS that
// comes first stand for its own. tshark reads the beacons off the capture.
#include "machine/transmit/chip_beacon_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "machine/card/adapter_card.h"
#include "machine/air/peers/ibss_station.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/card/card_radio.h"
#include "machine/chip/chip_registers.h"
#include "machine/bus/pci_bus.h"
#include "machine/tests/captured_air.h"
#include "machine/host/tests/host_memory.h"
#include "platform/kernel/clock/clock.h"

namespace machine {
namespace {

using namespace chip;
using air::testing::TsharkFields;
using air::testing::TsharkProblems;
using kernel::Clock;

constexpr uint32_t kMemoryBase = 0x00300000;
constexpr uint32_t kBeaconRing = kMemoryBase;  // 2 descriptors of 32 bytes
constexpr uint32_t kBeaconBuffer = kMemoryBase + 0x100;
constexpr uint16_t kIntervalTu = 100;
constexpr double kIntervalUs = kIntervalTu * 1024.0;
const air::MacAddress kCard = {0x00, 0x0C, 0x5C, 0x20, 0x00, 0x01};
const air::MacAddress kIbss = {0x02, 0x7A, 0x11, 0x22, 0x33, 0x44};
const char kSsid[] = "engine";

std::string Hex(const std::string& text) {
  std::string out;
  char two[3];
  for (unsigned char c : text) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// A beacon as a driver lays it out: header to broadcast, timestamp left 0,
// interval, capability, the SSID element.
std::vector<uint8_t> BeaconFrame(const air::MacAddress& bssid, uint16_t capability) {
  std::vector<uint8_t> f = {0x80, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  f.insert(f.end(), kCard.begin(), kCard.end());
  f.insert(f.end(), bssid.begin(), bssid.end());
  f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // sequence, timestamp
  f.insert(f.end(), {uint8_t(kIntervalTu), uint8_t(kIntervalTu >> 8), uint8_t(capability), uint8_t(capability >> 8)});
  f.insert(f.end(), {0x00, static_cast<uint8_t>(sizeof kSsid - 1)});
  f.insert(f.end(), kSsid, kSsid + sizeof kSsid - 1);
  f.insert(f.end(), {0x01, 0x04, 0x82, 0x84, 0x8B, 0x96, 0x03, 0x01, 0x06});
  return f;
}

struct BeaconEngineTest : ::testing::Test {
  void SetUp() override {
    if (!air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    ASSERT_TRUE(testing::StartCapturedAir(medium, &capture_));
    AdapterCardConfig config;
    config.identity = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
    auto owned = std::make_unique<AdapterCard>(config);
    card = owned.get();
    ASSERT_EQ(bus.Plug(1, std::move(owned)), "");
    card->Attach(&memory, &line);
    io = card->Resources().IoBase;
    radio = std::make_unique<CardRadio>(*card, medium, "card", [] { return std::optional<unsigned>(2437); });
  }
  void TearDown() override {
    station.reset();
    radio.reset();
    if (card != nullptr) card->Attach(nullptr, nullptr);
  }
  void Write(uint32_t reg, uint32_t value, unsigned width) { card->WritePort(io + reg, value, width); }
  uint16_t TakeStatus() {
    const uint16_t status = static_cast<uint16_t>(card->ReadPort(io + kRegInterruptStatus, 2));
    Write(kRegInterruptStatus, status, 2);
    return status;
  }
  // The beacon in the ring's first descriptor (OWN as asked) and the
  // chip's BSSID, interval and network type.
  void Program(uint8_t networkType, uint16_t intervalTu, bool own, const air::MacAddress& bssid, uint16_t capability) {
    const std::vector<uint8_t> f = BeaconFrame(bssid, capability);
    ASSERT_TRUE(memory.Write(kBeaconBuffer, f.data(), static_cast<uint32_t>(f.size())));
    const uint32_t length = static_cast<uint32_t>(f.size());
    const uint32_t words[8] = {(own ? 0x80000000u : 0) | 0x30000000u | length, 0, kBeaconBuffer, length,
                               kBeaconRing + 32, 0, 0, 0};
    ASSERT_TRUE(memory.Write(kBeaconRing, words, sizeof words));
    Write(kRegBeaconRing, kBeaconRing, 4);
    Write(kRegBssid0, bssid[0] | bssid[1] << 8, 2);
    Write(kRegBssid2, bssid[2] | bssid[3] << 8 | bssid[4] << 16 | uint32_t(bssid[5]) << 24, 4);
    Write(kRegBeaconInterval, intervalTu, 2);
    Write(kRegNetworkType, networkType, 1);
  }
  void RunUs(uint64_t us) {
    Clock::Get().SleepFor(us * Clock::kMicrosecond);
    Clock::Get().WaitDispatcherIdle();
  }
  uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }
  // The card's beacons: capture time, timestamp, SSID, BSSID.
  std::vector<std::vector<std::string>> CardBeacons() {
    return TsharkFields(capture_, {"frame.time_epoch", "wlan.fixed.timestamp", "wlan.ssid", "wlan.bssid"},
                        "wlan.fc.type_subtype == 0x0008 && wlan.ta == 00:0c:5c:20:00:01");
  }

  air::Medium medium;
  PciBus bus;
  testing::HostMemory memory{kMemoryBase, 0x1000};
  testing::QuietLine line;
  AdapterCard* card = nullptr;
  uint32_t io = 0;
  std::unique_ptr<CardRadio> radio;
  std::unique_ptr<air::IbssStation> station;
  std::string capture_;
};

TEST_F(BeaconEngineTest, BeaconsGoOutAtEachTbttOnlyWithTheNetworkTypeIntervalAndOwn) {
  struct Case {
    const char* why;
    uint8_t networkType;
    uint16_t intervalTu;
    bool own;
    bool beacons;
    bool due;
  };
  const Case cases[] = {
      {"an access point", kNetworkKindAccessPoint, kIntervalTu, true, true, true},
      {"an IBSS", kNetworkKindIbss, kIntervalTu, true, true, true},
      {"the driver has not handed the descriptor over", kNetworkKindAccessPoint, kIntervalTu, false, false, true},
      {"an infrastructure link sends no beacon", kNetworkKindInfrastructure, kIntervalTu, true, false, false},
      {"no network", 0, kIntervalTu, true, false, false},
      {"no interval", kNetworkKindAccessPoint, 0, true, false, false},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Program(c.networkType, c.intervalTu, c.own, kIbss, c.networkType == kNetworkKindIbss ? 0x0002 : 0x0001);
    TakeStatus();
    RunUs(1000000);
    const uint16_t status = TakeStatus();
    EXPECT_EQ((status & kInterruptBeaconDue) != 0, c.due) << std::hex << status;
    EXPECT_EQ((status & kInterruptOwnBeaconSent) != 0, c.beacons) << std::hex << status;
    const auto all = CardBeacons();
    const std::vector<std::vector<std::string>> beacons(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    if (!c.beacons) {
      EXPECT_TRUE(beacons.empty());
      continue;
    }
    ASSERT_GE(beacons.size(), 9u);
    for (size_t i = 0; i < beacons.size(); ++i) {
      const auto& b = beacons[i];
      EXPECT_EQ(b[2], Hex(kSsid));
      // The TSF when the timestamp's first bit leaves: just after a TBTT
      // (an IBSS adds up to 62 slots of 20 us).
      EXPECT_LT(std::fmod(std::stod(b[1]), kIntervalUs), 2000.0) << b[1];
      if (i > 0) {
        EXPECT_NEAR(std::stod(b[1]) - std::stod(beacons[i - 1][1]), kIntervalUs, 2000.0);
      }
    }
  }
  // Switched off again: nothing more.
  Write(kRegNetworkType, 0, 1);
  RunUs(500000);
  EXPECT_EQ(CardBeacons().size(), seen);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(BeaconEngineTest, TheBeaconDueBitComesATuBeforeTheTbtt) {
  Program(kNetworkKindAccessPoint, kIntervalTu, true, kIbss, 0x0001);
  RunUs(300000);
  // A TBTT of the TSF (the machine clock: no offset) well ahead.
  const uint64_t period = kIntervalTu * 1024;
  uint64_t tbtt = (NowUs() / period + 1) * period;
  if (tbtt - NowUs() < 2000) tbtt += period;
  RunUs(tbtt - 1024 - 200 - NowUs());
  TakeStatus();
  const size_t before = CardBeacons().size();
  RunUs(300);  // just past the due moment
  EXPECT_NE(TakeStatus() & kInterruptBeaconDue, 0);
  EXPECT_EQ(CardBeacons().size(), before) << "the beacon went before its TBTT";
  RunUs(2000);  // past the TBTT and the beacon's air time
  EXPECT_NE(TakeStatus() & kInterruptOwnBeaconSent, 0);
  ASSERT_EQ(CardBeacons().size(), before + 1);
  EXPECT_LT(std::fmod(std::stod(CardBeacons().back()[1]), kIntervalUs), 1000.0);
}

TEST_F(BeaconEngineTest, AnIbssTakesTheLaterTsfOfItsOwnBssidOnlyAndYieldsToItsBeacons) {
  struct Case {
    const char* why;
    air::MacAddress stationBssid;
    int64_t stationOffsetUs;
    bool adopted;
  };
  const Case cases[] = {
      {"its IBSS, 10 s older", kIbss, 10000000, true},
      {"another IBSS, older", {0x02, 0x99, 0, 0, 0, 1}, 10000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    card->Chip().SetTsfOffsetUs(0);
    Program(kNetworkKindIbss, kIntervalTu, true, kIbss, 0x0002);
    air::PeerScript s;
    s.ssid = kSsid;
    s.address = {0x02, 0x1B, 0x55, 0x00, 0x00, 0x07};
    s.bssid = c.stationBssid;
    s.channel = 6;
    s.beaconIntervalTu = kIntervalTu;
    s.tsfOffsetUs = c.stationOffsetUs;
    station = std::make_unique<air::IbssStation>(medium, "station", s);
    RunUs(2000000);
    if (c.adopted) {
      EXPECT_NEAR(static_cast<double>(card->Chip().TsfOffsetUs()), static_cast<double>(c.stationOffsetUs), 1000.0);
      // One TSF, one beacon per TBTT: the card's and the station's share
      // the TBTTs, and each yields some to the other.
      EXPECT_GT(radio->Beacons().BeaconsYielded(), 0u);
    } else {
      EXPECT_EQ(card->Chip().TsfOffsetUs(), 0);
    }
    station.reset();
    RunUs(10000);
  }
}

}  // namespace
}  // namespace machine
