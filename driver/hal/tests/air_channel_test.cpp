// On the air: a card tuned by the channel switch is heard by the peer on
// its channel and by no peer on another one, in both bands; the antenna the
// driver selects decides which link the frame takes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "driver/hal/signal/antenna.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/tests/radio_card_bench.h"
#include "driver/hal/channel/wireless_mode.h"
#include "machine/air/medium/medium.h"
#include "machine/card/card_radio.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

// A peer fixed on a centre frequency that counts what it hears.
class ListeningPeer final : public machine::air::Radio {
 public:
  explicit ListeningPeer(unsigned mhz) : mhz_(mhz) {}
  std::optional<unsigned> CentreMhz() const override { return mhz_; }
  void Receive(const machine::air::Reception& r) override {
    lastSignalDbm = r.signalDbm;
    ++heard;
  }
  std::atomic<unsigned> heard{0};
  std::atomic<int> lastSignalDbm{0};

 private:
  unsigned mhz_;
};

TEST_F(RadioCardTest, FrameOnTheAirIsHeardOnTheTunedChannelOnly) {
  struct Case {
    UCHAR type;
    unsigned code;
    ULONG revision;
    UCHAR mode;
    UCHAR channel;
  };
  // Peers on 2412 (1), 2437 (6), 2462 (11), 2484 (14), 5180 (36), 5260 (52).
  const unsigned peers[] = {2412, 2437, 2462, 2484, 5180, 5260};
  for (const Case& c : {Case{RfZpx6B01, 5, kChipRevision01000200, kWirelessModeG, 6},
                        Case{RfZpx6B01v2, 5, kChipRevision01000200, kWirelessModeG, 14},
                        Case{RfRfmd, 2, kChipRevision00000100, kWirelessModeB, 11},
                        Case{RfZpx6B02, 4, kChipRevision01000100, kWirelessMode5GHz, 52},
                        Case{RfMaxim2825, 5, kChipRevision01000200, kWirelessMode5GHz, 36},
                        Case{RfMaxim2825, 5, kChipRevision01000200, kWirelessModeG, 1}}) {
    SCOPED_TRACE(testing::Message() << "RF type " << int(c.type) << ", channel " << int(c.channel));
    PlugCard(c.type, c.code, c.revision);
    adapter_->ChannelPlan = 6;
    HalSetWirelessMode(adapter_, c.mode, 0);
    HalSwitchChannel(adapter_, c.channel);
    {
      machine::air::Medium medium;
      machine::CardRadio card(*card_, medium, "card");
      const auto port = card.Port();
      std::vector<std::unique_ptr<ListeningPeer>> listeners;
      for (unsigned mhz : peers) {
        listeners.push_back(std::make_unique<ListeningPeer>(mhz));
        medium.Attach("peer", *listeners.back());
      }
      machine::air::AirFrame frame;
      frame.mpdu = {0x08, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                    2,    0,    0, 0, 0,    1,    2,    0,    0,    0, 0, 0, 0, 0};
      frame.rate = c.channel > 14 ? 12 : 2;
      ASSERT_TRUE(medium.Transmit(port, frame).has_value());
      kernel::Clock::Get().SleepFor(10 * kernel::Clock::kMillisecond);
      const unsigned tuned = c.channel == 14 ? 2484 : c.channel > 14 ? 5000 + 5 * c.channel
                                                                     : 2407 + 5 * c.channel;
      for (size_t i = 0; i < listeners.size(); ++i) {
        EXPECT_EQ(listeners[i]->heard.load(), peers[i] == tuned ? 1u : 0u) << peers[i] << " MHz";
      }
    }
    Unplug();
  }
}

// Links per antenna pair: 60 dB on the card's antenna 0, 75 dB on antenna
// 1, 200 dB (out of reach) back on 0 for a second peer; switching the
// antenna changes the level the peer hears and who hears at all.
TEST_F(RadioCardTest, SelectedAntennaChoosesTheLink) {
  PlugCard(RfZpx6B01, 5, kChipRevision01000200);
  adapter_->AntennaDiversitySupported = TRUE;
  HalSwitchChannel(adapter_, 6);
  HalSwitchAntenna(adapter_);  // antenna 1
  HalSwitchAntenna(adapter_);  // antenna 0
  machine::air::Medium medium;
  machine::CardRadio card(*card_, medium, "card");
  const auto port = card.Port();
  ListeningPeer near(2437), far(2437);
  const auto nearPort = medium.Attach("near", near);
  const auto farPort = medium.Attach("far", far);
  medium.SetAntennaLink(port, nearPort, 0, 0, {60.0, 0.0});
  medium.SetAntennaLink(port, nearPort, 1, 0, {75.0, 0.0});
  medium.SetAntennaLink(port, farPort, 0, 0, {200.0, 0.0});
  machine::air::AirFrame frame;
  frame.mpdu = {0x08, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                2,    0,    0, 0, 0,    1,    2,    0,    0,    0, 0, 0, 0, 0};
  frame.txPowerDbm = 15;
  auto send = [&] {
    ASSERT_TRUE(medium.Transmit(port, frame).has_value());
    kernel::Clock::Get().SleepFor(10 * kernel::Clock::kMillisecond);
  };
  send();
  EXPECT_EQ(near.heard.load(), 1u);
  EXPECT_EQ(near.lastSignalDbm.load(), 15 - 60);
  EXPECT_EQ(far.heard.load(), 0u);
  HalSwitchAntenna(adapter_);  // antenna 1: the far peer has no link of its own, the default holds
  send();
  EXPECT_EQ(near.heard.load(), 2u);
  EXPECT_EQ(near.lastSignalDbm.load(), 15 - 75);
  EXPECT_EQ(far.heard.load(), 1u);
  EXPECT_EQ(far.lastSignalDbm.load(), 15 - 50);
}

}  // namespace
}  // namespace hal_testing
