// The LEDs of a started card, as the machine's LED outputs show them, for
// each of the three board wirings. The blink timer's work is run tick by
// tick from the test thread (virtual time stands still meanwhile, so the
// periodic timer does not run between), with the link, survey, traffic and
// radio state each case sets; the expected patterns are the documented
// ones: the two-pin board's slow link-search blink (1 tick in 120), its
// survey blink (21 lit, 16 dark), its traffic flash (every second tick at
// 100,000 bytes a tick, once in 245 idle); the configuration-bit boards'
// link, survey toggle and traffic flash; the one-LED board lit while the
// radio is on and written only on a change. The periodic timer itself is
// checked on virtual time: the LED lit after the start, dark within a tick
// of the radio going off through the vendor OID and lit again when it comes
// back on, and dark after the halt; and every board's LEDs dark after the
// halt of a card linked in an IBSS of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/mac/node/connection_state.h"
#include "driver/mac/link/led_patterns.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/oid_request.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/card/adapter_card.h"
#include "machine/chip/chip_registers.h"
#include "machine/eeprom/default_image.h"
#include "platform/kernel/clock/clock.h"

namespace {

using kernel::Clock;
using machine::LedWiring;

// The card as the driver reaches it, counting the writes to the
// general-purpose output register.
class CountingCard : public miniport_testing::ForwardingCard {
 public:
  using ForwardingCard::ForwardingCard;
  void WritePort(uint32_t port, uint32_t value, unsigned width) override {
    if (port - Card().Resources().IoBase == machine::chip::kRegGpioOutput) ++gpioWrites;
    Card().WritePort(port, value, width);
  }
  unsigned gpioWrites = 0;
};

// The LED state of one tick: '0' dark, '1' lit, LED0 then LED1.
using Pattern = std::vector<std::string>;

class LedPatternsTest : public miniport_testing::StartedCardFixture {
 protected:
  // LedType 1 gives LED configuration 4, 2 gives 5, 4 gives 6.
  // With `ownIbss` the card starts an IBSS of its own after the start's
  // survey (NDIS 5.0, network type 0 and an SSID in the registry): a link
  // from outside.
  void StartBoard(uint8_t ledType, unsigned boardType, LedWiring wiring, bool ownIbss = false) {
    machine::BoardData board = machine::DefaultBoardData();
    board.ledType = ledType;
    machine::ChipStraps straps;
    straps.boardType = boardType;
    straps.ledWiring = wiring;
    PlugCard(board, machine::kDefaultCardIdentity, straps);
    counter_ = std::make_unique<CountingCard>(*card_);
    SetDword("LEDVrelPeriod", 1);
    SetDword("NetworkType", ownIbss ? 0 : 1);
    SetString("SSID", ownIbss ? "tamso-led-ibss" : "ANY");
    ASSERT_EQ(Start({.function = counter_.get(), .ndis50 = ownIbss}), NDIS_STATUS_SUCCESS);
    MacLedShared = {};
    savedAssocState_ = Adapter()->AssocState;
  }

  // Blink timer calls with the blink period the driver keeps, traffic on
  // the low ring before each; the calls from one LED1 change to the next.
  unsigned CallsPerLed1Change() {
    std::vector<unsigned> changes;
    char last = Leds()[1];
    for (unsigned call = 1; call <= 40 && changes.size() < 3; ++call) {
      Adapter()->TxPath.LowRingCompleted = 1;
      MacLedBlinkTimer(Adapter());
      if (Leds()[1] != last) {
        changes.push_back(call);
        last = Leds()[1];
      }
    }
    return changes.size() == 3 && changes[2] - changes[1] == changes[1] - changes[0]
               ? changes[2] - changes[1]
               : 0;
  }

  std::string Leds() {
    return std::string(card_->Chip().LedLit(0) ? "1" : "0") + (card_->Chip().LedLit(1) ? "1" : "0");
  }

  // `n` blink ticks that all act (no blink period), with `each` run before
  // every tick; the LEDs after each.
  Pattern Ticks(unsigned n, const std::function<void()>& each = [] {}) {
    Pattern seen;
    for (unsigned i = 0; i < n; ++i) {
      Adapter()->LedBlinkTicks = 0;
      each();
      MacLedBlinkTimer(Adapter());
      seen.push_back(Leds());
    }
    return seen;
  }

  // The runs of one LED's states as (state, length), without the first
  // and the last run (either may be cut short by the window).
  using Runs = std::vector<std::pair<char, unsigned>>;
  static Runs RunsOf(const Pattern& p, unsigned led) {
    Runs runs;
    for (size_t i = 0; i < p.size();) {
      size_t j = i;
      while (j < p.size() && p[j][led] == p[i][led]) ++j;
      runs.emplace_back(p[i][led], static_cast<unsigned>(j - i));
      i = j;
    }
    if (runs.size() < 2) return {};
    return Runs(runs.begin() + 1, runs.end() - 1);
  }
  // Every whole run lit for `lit` ticks and dark for `dark`, at least
  // `cycles` of each.
  static void ExpectBlink(const Pattern& p, unsigned led, unsigned lit, unsigned dark,
                          size_t cycles) {
    const Runs runs = RunsOf(p, led);
    EXPECT_GE(runs.size(), 2 * cycles);
    for (const auto& [state, length] : runs) EXPECT_EQ(length, state == '1' ? lit : dark) << state;
  }
  static void ExpectSteady(const Pattern& p, unsigned led, char state) {
    for (const std::string& s : p) EXPECT_EQ(s[led], state);
  }

  // Restores the MAC state a case changed before the halt.
  void TearDown() override {
    if (up_) {
      Adapter()->LinkUp = 0;
      Adapter()->SurveyRunning = 0;
      Adapter()->RFOff = 0;
      Adapter()->AssocState = savedAssocState_;
    }
    StartedCardFixture::TearDown();
  }

  std::unique_ptr<CountingCard> counter_;
  ULONG savedAssocState_ = 0;
};

TEST_F(LedPatternsTest, TwoPinBoardBlinksForSearchSurveyAndTraffic) {
  StartBoard(1, 1, LedWiring::kGpioPair);
  ASSERT_EQ(Adapter()->CustomLEDConfig, 4);

  // Not linked, no survey: LED1 lit on one tick in 120, LED0 dark.
  const Pattern search = Ticks(500);
  ExpectBlink(search, 1, 1, 119, 3);
  ExpectSteady(search, 0, '0');

  // A survey: LED1 lit 21 ticks, dark 16 (after the countdown the search
  // left, up to 119 ticks).
  Adapter()->SurveyRunning = 1;
  ExpectBlink(Ticks(320), 1, 21, 16, 4);
  Adapter()->SurveyRunning = 0;

  // Linked: LED1 lit; LED0 every second tick at 100,000 bytes a tick
  // (sent or received), once in 245 ticks when idle.
  Adapter()->LinkUp = 1;
  for (bool sent : {true, false}) {
    SCOPED_TRACE(sent ? "bytes sent" : "directed bytes received");
    const Pattern busy = Ticks(40, [&] {
      (sent ? Adapter()->TxCompletion.Bytes : Adapter()->RxStats.DirectedBytes) += 100000;
    });
    ExpectSteady(busy, 1, '1');
    ExpectBlink(busy, 0, 1, 1, 15);
  }
  const Pattern idle = Ticks(1000);
  ExpectSteady(idle, 1, '1');
  ExpectBlink(idle, 0, 1, 244, 2);
}

TEST_F(LedPatternsTest, ConfigurationBitBoardsShowLinkSurveyAndTraffic) {
  // Configuration 4 on a board of type 0 drives the configuration bits.
  StartBoard(1, 0, LedWiring::kConfigBits);
  ASSERT_EQ(Adapter()->CustomLEDConfig, 4);
  ExpectSteady(Ticks(5), 0, '0');
  ExpectSteady(Ticks(5), 1, '0');
  Adapter()->SurveyRunning = 1;
  ExpectBlink(Ticks(10), 1, 1, 1, 3);
  Adapter()->SurveyRunning = 0;
  Adapter()->LinkUp = 1;
  const Pattern quiet = Ticks(5);
  ExpectSteady(quiet, 1, '1');
  ExpectSteady(quiet, 0, '0');
  // Traffic on either side between ticks: LED0 flashes.
  for (bool sent : {true, false}) {
    const Pattern busy = Ticks(10, [&] {
      if (sent) {
        Adapter()->TxPath.LowRingCompleted = 3;
      } else {
        Adapter()->RxStats.Indicated = 3;
      }
    });
    ExpectBlink(busy, 0, 1, 1, 3);
    ExpectSteady(busy, 1, '1');
  }
}

TEST_F(LedPatternsTest, BlinkingBoardShowsJoinLinkAndTheRateOfTraffic) {
  StartBoard(2, 0, LedWiring::kConfigBits);
  ASSERT_EQ(Adapter()->CustomLEDConfig, 5);
  // Not linked: LED0 lit, LED1 dark, a tick in 11 calls.
  for (int i = 0; i < 11; ++i) MacLedBlinkTimer(Adapter());
  EXPECT_EQ(Leds(), "10");
  // A join in progress: LED1 toggles every 11th call.
  Adapter()->AssocState = kAssocStateAssociating;
  EXPECT_EQ(CallsPerLed1Change(), 11u);
  EXPECT_EQ(Leds()[0], '1');
  Adapter()->AssocState = savedAssocState_;
  // Linked with traffic: LED1 toggles at a CCK rate every 5th call, at an
  // OFDM rate every 3rd; without traffic both are lit.
  Adapter()->LinkUp = 1;
  struct Case {
    USHORT rate;
    unsigned calls;
  };
  for (const Case c : {Case{22, 5}, Case{2, 5}, Case{108, 3}, Case{12, 3}}) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate);
    Adapter()->DataRate = c.rate;
    EXPECT_EQ(CallsPerLed1Change(), c.calls);
    EXPECT_EQ(Leds()[0], '1');
  }
  for (int i = 0; i < 12; ++i) MacLedBlinkTimer(Adapter());
  EXPECT_EQ(Leds(), "11");
}

TEST_F(LedPatternsTest, RadioOffSwitchesTheLedsOffAndKeepsTheActivityCounts) {
  StartBoard(1, 0, LedWiring::kConfigBits);
  Adapter()->LinkUp = 1;
  EXPECT_EQ(Ticks(2).back(), "01");
  Adapter()->RFOff = 1;
  const Pattern off = Ticks(3, [&] {
    Adapter()->TxPath.LowRingCompleted = 7;
    Adapter()->RxStats.Indicated = 5;
  });
  EXPECT_EQ(off, (Pattern{"00", "00", "00"}));
  EXPECT_EQ(Adapter()->TxPath.LowRingCompleted, 7u);
  EXPECT_EQ(Adapter()->RxStats.Indicated, 5u);
  Adapter()->RFOff = 0;
  Ticks(1);
  EXPECT_EQ(Adapter()->TxPath.LowRingCompleted, 0u);
  EXPECT_EQ(Adapter()->RxStats.Indicated, 0u);
}

// The one-LED board on its periodic timer: LED1 lit from the first tick
// after the start and its pin written once for it; dark within a tick
// (50 ms) of the radio going off, lit again after; dark after the halt.
TEST_F(LedPatternsTest, OneLedBoardOnItsTimerFollowsTheRadioAndTheHalt) {
  StartBoard(4, 0, LedWiring::kGpioSingle);
  ASSERT_EQ(Adapter()->CustomLEDConfig, 6);
  std::vector<std::pair<bool, Clock::Time>> changes;
  card_->Chip().SetLedListener([&](unsigned led, bool lit) {
    if (led == 1) changes.emplace_back(lit, Clock::Get().Now());
  });
  Clock::Get().SleepFor(120 * Clock::kMillisecond);
  EXPECT_TRUE(card_->Chip().LedLit(1));
  EXPECT_FALSE(card_->Chip().LedLit(0));
  const unsigned writes = counter_->gpioWrites;
  Clock::Get().SleepFor(500 * Clock::kMillisecond);
  EXPECT_EQ(counter_->gpioWrites, writes) << "the pin was written again without a change";

  // The radio off and on again through the vendor OID.
  changes.clear();
  const Clock::Time off = Clock::Get().Now();
  ASSERT_EQ(miniport_testing::Set(miniport_, OID_ZX_RADIO_OFF, {1}).status, NDIS_STATUS_SUCCESS);
  Clock::Get().SleepFor(120 * Clock::kMillisecond);
  ASSERT_EQ(miniport_testing::Set(miniport_, OID_ZX_RADIO_OFF, {0}).status, NDIS_STATUS_SUCCESS);
  Clock::Get().SleepFor(120 * Clock::kMillisecond);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[0].first);
  EXPECT_LE(changes[0].second - off, 50 * Clock::kMillisecond);
  EXPECT_TRUE(changes[1].first);

  Halt();
  EXPECT_FALSE(card_->Chip().LedLit(1));
  card_->Chip().SetLedListener(nullptr);
}

TEST_F(LedPatternsTest, HaltSwitchesBothLedsOff) {
  struct Case {
    uint8_t ledType;
    unsigned boardType;
    LedWiring wiring;
  };
  for (const Case c : {Case{1, 1, LedWiring::kGpioPair}, Case{1, 0, LedWiring::kConfigBits},
                       Case{2, 2, LedWiring::kConfigBits}}) {
    SCOPED_TRACE(testing::Message() << "LED type " << int(c.ledType) << ", board " << c.boardType);
    // Linked in an IBSS of the card's own, the blink timer running on
    // virtual time.
    StartBoard(c.ledType, c.boardType, c.wiring, true);
    const auto connected = [&] {
      return miniport_testing::Query(miniport_, OID_GEN_MEDIA_CONNECT_STATUS, 4).Ulong() == 0;  // connected
    };
    for (int i = 0; i < 100 && !connected(); ++i) Clock::Get().SleepFor(50 * Clock::kMillisecond);
    ASSERT_TRUE(connected()) << "no IBSS of the card's own";
    Clock::Get().SleepFor(200 * Clock::kMillisecond);
    EXPECT_NE(Leds(), "00");
    Halt();
    EXPECT_EQ(Leds(), "00");
    Stop();
  }
}

}  // namespace
