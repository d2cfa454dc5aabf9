// The two-pin board's LEDs on a card that meets the machine's air, as the
// board's LED lines show them on virtual time: the blink timer runs every
// 24 ms on this board and acts on each run (no blink period is set), so a
// blink tick is 24 ms (the LED lines change only at a tick, so a run's
// length is a whole number of ticks). Without a network and without a survey LED1 is lit
// one tick in 120; during the survey a scan request starts it is lit 21
// ticks and dark 16; once the card has joined the access point through
// the SSID request LED1 stays lit, and LED0 flashes by the traffic: with
// more than 2,500 and at most 15,200 bytes a tick it is lit one tick in
// eleven. The blinking board's LED1 follows the data rate of the link it
// joined while frames flow.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/chip/chip_model.h"
#include "platform/kernel/clock/clock.h"

namespace miniport_testing {
namespace {

using kernel::Clock;

constexpr char kSsid[] = "tamso-led";
const machine::air::MacAddress kAp = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x39};
constexpr uint64_t kTickUs = 24000;

class LedAirTest : public ScriptedAirFixture {
 protected:
  machine::ChipStraps Straps() const override {
    machine::ChipStraps straps;
    straps.boardType = 1;
    straps.ledWiring = machine::LedWiring::kGpioPair;
    return straps;
  }
  void SetUp() override {
    ScriptedAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    card_->Chip().SetLedListener([this](unsigned led, bool lit) {
      std::lock_guard lock(mutex_);
      changes_.push_back({led, lit, Now()});
    });
  }
  void TearDown() override {
    if (card_ != nullptr) card_->Chip().SetLedListener(nullptr);
    ScriptedAirFixture::TearDown();
  }

  static uint64_t Now() { return Clock::Get().Now() / Clock::kMicrosecond; }

  struct Change {
    unsigned led;
    bool lit;
    uint64_t us;
  };
  // The whole runs of one LED between `from` and `to` (machine time, us):
  // each from one change of the LED to its next, as (lit, length in units
  // of `unitUs`, the blink tick by default). A run not a whole number of
  // units is reported as 0.
  std::vector<std::pair<bool, uint64_t>> Runs(unsigned led, uint64_t from, uint64_t to, uint64_t unitUs = kTickUs) {
    std::lock_guard lock(mutex_);
    std::vector<Change> mine;
    for (const Change& c : changes_)
      if (c.led == led && c.us >= from && c.us <= to) mine.push_back(c);
    std::vector<std::pair<bool, uint64_t>> runs;
    for (size_t i = 0; i + 1 < mine.size(); ++i) {
      const uint64_t us = mine[i + 1].us - mine[i].us;
      runs.emplace_back(mine[i].lit, us % unitUs == 0 ? us / unitUs : 0);
    }
    return runs;
  }
  size_t ChangesOf(unsigned led, uint64_t from, uint64_t to) {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Change& c : changes_) n += c.led == led && c.us >= from && c.us <= to;
    return n;
  }
  // Every whole run lit for `lit` ticks and dark for `dark`, at least
  // `cycles` of each.
  void ExpectBlink(unsigned led, uint64_t from, uint64_t to, uint64_t lit, uint64_t dark, size_t cycles) {
    const auto runs = Runs(led, from, to);
    EXPECT_GE(runs.size(), 2 * cycles) << "LED" << led;
    for (const auto& [isLit, ticks] : runs) EXPECT_EQ(ticks, isLit ? lit : dark) << "LED" << led << (isLit ? " lit" : " dark");
  }
  bool Connected() { return Query(miniport_, OID_GEN_MEDIA_CONNECT_STATUS, 4).Ulong() == 0; }

  std::mutex mutex_;
  std::vector<Change> changes_;
};

TEST_F(LedAirTest, TwoPinBoardShowsSearchSurveyLinkAndTraffic) {
  // No network on the air yet, no survey running.
  const uint64_t searchFrom = Now();
  Settle(3 * 120 * kTickUs + 2 * kTickUs);
  ExpectBlink(1, searchFrom, Now(), 1, 119, 2);
  EXPECT_EQ(ChangesOf(0, searchFrom, Now()), 0u) << "LED0 lit without a link";

  // The survey a scan request starts, with an access point on the air.
  machine::air::PeerScript s;
  s.ssid = kSsid;
  s.address = kAp;
  s.channel = 6;
  machine::air::AccessPoint& ap = AddAp(s);
  const uint64_t surveyFrom = Now();
  ScanByOid();
  // The survey lasts for one lit and one dark run; after it the search
  // blink takes over from where the survey's countdown stood.
  const auto survey = Runs(1, surveyFrom, Now());
  ASSERT_GE(survey.size(), 2u);
  EXPECT_EQ(survey[0], std::make_pair(true, uint64_t{21}));
  EXPECT_EQ(survey[1], std::make_pair(false, uint64_t{16}));

  // Joined through the SSID request: LED1 lit from the link on.
  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  for (int i = 0; i < 160 && !Connected(); ++i) Settle();
  ASSERT_TRUE(Connected()) << "not associated";
  Settle(2 * kTickUs);
  const uint64_t linkedFrom = Now();
  EXPECT_TRUE(card_->Chip().LedLit(1));

  // Frames to the station from the wired side: four of 1,500 bytes every
  // tick, so each tick counts between 2,500 and 15,200 bytes however the
  // frames fall between the ticks.
  std::vector<uint8_t> frame(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
  frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 0x5C, 0x88, 0xB5});
  frame.resize(14 + 1500, 0x5A);
  const uint64_t trafficFrom = Now();
  for (int tick = 0; tick < 120; ++tick) {
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(ap.FromDistributionSystem(frame));
    Settle(kTickUs);
  }
  const uint64_t trafficTo = Now();
  // The countdown the idle link left runs out within 40 ticks.
  ExpectBlink(0, trafficFrom + 40 * kTickUs, trafficTo, 1, 10, 5);
  EXPECT_EQ(ChangesOf(1, linkedFrom, trafficTo), 0u) << "LED1 changed while linked";
  EXPECT_TRUE(card_->Chip().LedLit(1));
}

// The blinking board (LED type 2, LEDs on the configuration bits): its
// blink timer runs every 50 ms. Not linked, LED0 is lit and LED1 dark;
// linked with traffic LED1 toggles on every blink tick, a tick every fifth
// run (blink period 4) at a CCK data rate and every third (period 2) at an
// OFDM rate; linked and idle both are lit.
class BlinkingBoardAirTest : public LedAirTest {
 protected:
  machine::BoardData Board() const override {
    machine::BoardData board = machine::DefaultBoardData();
    board.ledType = 2;
    return board;
  }
  machine::ChipStraps Straps() const override {
    machine::ChipStraps straps;
    straps.ledWiring = machine::LedWiring::kConfigBits;
    return straps;
  }
  std::string Leds() {
    return std::string(card_->Chip().LedLit(0) ? "1" : "0") + (card_->Chip().LedLit(1) ? "1" : "0");
  }
};

TEST_F(BlinkingBoardAirTest, Led1TogglesAtTheRateOfTheLinkWhileFramesFlow) {
  constexpr uint64_t kRunUs = 50000;
  Settle(1000000);
  EXPECT_EQ(Leds(), "10") << "not linked";

  struct Case {
    const char* ssid;
    std::vector<uint8_t> rates;
    uint64_t runsPerTick;
  };
  // Only CCK rates, and the band's rates with OFDM among them.
  const Case cases[] = {{"tamso-led-b", {0x82, 0x84, 0x8B, 0x96}, 5}, {"tamso-led-g", {}, 3}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.ssid);
    machine::air::PeerScript s;
    s.ssid = c.ssid;
    s.address = kAp;
    s.address[5] = static_cast<uint8_t>(0x40 + i);
    s.channel = 6;
    s.rates = c.rates;
    machine::air::AccessPoint& ap = AddAp(s);
    ScanByOid();
    ASSERT_EQ(SetSsid(c.ssid).status, NDIS_STATUS_SUCCESS);
    for (int n = 0; n < 160 && !Connected(); ++n) Settle();
    ASSERT_TRUE(Connected()) << "not associated";

    // A frame to the station every 50 ms.
    std::vector<uint8_t> frame(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 0x5C, 0x88, 0xB5});
    frame.resize(14 + 200, 0x5A);
    for (int n = 0; n < 10; ++n) {
      ASSERT_TRUE(ap.FromDistributionSystem(frame));
      Settle(kRunUs);
    }
    const uint64_t from = Now();
    for (int n = 0; n < 60; ++n) {
      ASSERT_TRUE(ap.FromDistributionSystem(frame));
      Settle(kRunUs);
    }
    // Runs of the timer between LED1's changes.
    const auto runs = Runs(1, from, Now(), kRunUs);
    EXPECT_GE(runs.size(), 6u);
    for (const auto& [lit, timerRuns] : runs) EXPECT_EQ(timerRuns, c.runsPerTick) << (lit ? "lit" : "dark");
    EXPECT_TRUE(card_->Chip().LedLit(0));

    // No more frames: both lit.
    Settle(20 * kRunUs);
    EXPECT_EQ(Leds(), "11");
    aps_.clear();
    for (int n = 0; n < 400 && Connected(); ++n) Settle();
  }
}

}  // namespace
}  // namespace miniport_testing
