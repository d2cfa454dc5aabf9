// The medium: a frame is heard at the end of its air time by the radios on
// its centre frequency only, at the transmit power less the link's path
// loss; a dropping link, a level below the sensitivity, a sender or a
// receiver that is not tuned keep it from being heard; a frame handed over
// while the air is busy waits for the end, the NAV and a DIFS; the peer
// acknowledges unicast frames to its address only.
#include "machine/air/medium/medium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "machine/air/peers/acking_peer.h"
#include "machine/air/medium/phy_timing.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/clock/run_seed.h"

namespace machine::air {
namespace {

using kernel::Clock;

class Listener : public Radio {
 public:
  Listener(Medium& medium, const std::string& name, std::optional<unsigned> mhz)
      : medium_(medium), mhz_(mhz) {
    port = medium_.Attach(name, *this);
  }
  ~Listener() override { medium_.Detach(port); }
  std::optional<unsigned> CentreMhz() const override { return mhz_; }
  void Receive(const Reception& r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back(r);
  }
  std::vector<Reception> Heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }
  Medium::Port port = 0;

 private:
  Medium& medium_;
  std::optional<unsigned> mhz_;
  std::mutex mutex_;
  std::vector<Reception> heard_;
};

struct Air : ::testing::Test {
  Air() {
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    Clock::Get().CancelAll();
  }
  static uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }
  static void SleepUntilUs(uint64_t us) { Clock::Get().SleepUntil(us * Clock::kMicrosecond); }
  // A data frame from `from` to `to` with a 100-byte body and a Duration field.
  static AirFrame Data(const MacAddress& to, const MacAddress& from, uint16_t duration = 0) {
    AirFrame f;
    f.mpdu = {0x08, 0x00, static_cast<uint8_t>(duration), static_cast<uint8_t>(duration >> 8)};
    f.mpdu.insert(f.mpdu.end(), to.begin(), to.end());
    f.mpdu.insert(f.mpdu.end(), from.begin(), from.end());
    f.mpdu.insert(f.mpdu.end(), from.begin(), from.end());
    f.mpdu.insert(f.mpdu.end(), {0x10, 0x00});
    f.mpdu.resize(f.mpdu.size() + 100, 0x5A);
    f.rate = 22;
    return f;
  }
  Medium medium;
};

const MacAddress kA = {0x02, 0, 0, 0, 0, 0x0A};
const MacAddress kB = {0x02, 0, 0, 0, 0, 0x0B};

TEST_F(Air, HeardAtTheEndOfItsAirTimeOnItsChannelOnly) {
  Listener sender(medium, "sender", 2437);
  Listener same(medium, "same", 2437);
  Listener other(medium, "other", 2412);
  Listener untuned(medium, "untuned", std::nullopt);
  const std::optional<Airing> airing = medium.Transmit(sender.port, Data(kB, kA));
  ASSERT_TRUE(airing);
  EXPECT_EQ(airing->startUs, NowUs());
  SleepUntilUs(airing->endUs - 1);
  EXPECT_TRUE(same.Heard().empty()) << "heard before the last bit was on the air";
  SleepUntilUs(airing->endUs + 1);
  Clock::Get().WaitDispatcherIdle();
  ASSERT_EQ(same.Heard().size(), 1u);
  const Reception r = same.Heard()[0];
  EXPECT_EQ(r.frame.centreMhz, 2437u);
  EXPECT_EQ(r.signalDbm, 15 - 50);
  EXPECT_EQ(r.startUs, airing->startUs);
  EXPECT_EQ(r.endUs, airing->endUs);
  EXPECT_TRUE(other.Heard().empty());
  EXPECT_TRUE(untuned.Heard().empty());
  EXPECT_TRUE(sender.Heard().empty());
  EXPECT_EQ(medium.FramesSent(sender.port), 1u);
  EXPECT_FALSE(medium.Transmit(untuned.port, Data(kB, kA))) << "an untuned radio sent";
}

TEST_F(Air, LinksSetLevelAndDrops) {
  Listener sender(medium, "sender", 2462);
  Listener near(medium, "near", 2462);
  Listener far(medium, "far", 2462);
  Listener dropped(medium, "dropped", 2462);
  Listener lossy(medium, "lossy", 2462);
  medium.SetLink(sender.port, near.port, {30.0, 0.0});
  medium.SetLink(sender.port, far.port, {15.0 - Medium::kSensitivityDbm + 1, 0.0});
  medium.SetLink(sender.port, dropped.port, {30.0, 1.0});
  medium.SetLink(sender.port, lossy.port, {30.0, 0.5});
  uint64_t end = 0;
  for (int i = 0; i < 200; ++i) end = medium.Transmit(sender.port, Data(kB, kA))->endUs;
  SleepUntilUs(end + 1);
  Clock::Get().WaitDispatcherIdle();
  ASSERT_EQ(near.Heard().size(), 200u);
  EXPECT_EQ(near.Heard()[0].signalDbm, 15 - 30);
  EXPECT_TRUE(far.Heard().empty()) << "heard below the sensitivity";
  EXPECT_TRUE(dropped.Heard().empty());
  EXPECT_GT(lossy.Heard().size(), 60u);
  EXPECT_LT(lossy.Heard().size(), 140u);
  // The link is one direction: the far radio is heard by the sender.
  medium.Transmit(far.port, Data(kA, kB));
  SleepUntilUs(NowUs() + 2000);
  Clock::Get().WaitDispatcherIdle();
  EXPECT_EQ(sender.Heard().size(), 1u);
}

// Sends 64 frames numbered by their last byte on the link, after `before`
// frames numbered 0xFF, and tells which of the 64 were heard.
std::vector<bool> HeardOf64(Medium& medium, Listener& sender, Listener& lossy, int before = 0) {
  for (int i = -before; i < 64; ++i) {
    AirFrame f = Air::Data(kB, kA);
    f.mpdu.back() = static_cast<uint8_t>(i < 0 ? 0xFF : i);
    const uint64_t end = medium.Transmit(sender.port, f)->endUs;
    Air::SleepUntilUs(end + 1);
  }
  Clock::Get().WaitDispatcherIdle();
  std::vector<bool> heard(64, false);
  for (const Reception& r : lossy.Heard())
    if (r.frame.mpdu.back() != 0xFF) heard.at(r.frame.mpdu.back()) = true;
  return heard;
}

// The same on a medium built after the run seed is set to `seed`, its link
// dropping half the frames.
std::vector<bool> DropsOfARun(uint64_t seed) {
  kernel::SetRunSeed(seed);
  Medium medium;
  Listener sender(medium, "sender", 2462);
  Listener lossy(medium, "lossy", 2462);
  medium.SetLink(sender.port, lossy.port, {30.0, 0.5});
  return HeardOf64(medium, sender, lossy);
}

TEST_F(Air, DropsRepeatFromTheRunSeed) {
  struct RestoreSeed {
    ~RestoreSeed() { kernel::SetRunSeed(kernel::kDefaultRunSeed); }
  } restore;
  const std::vector<bool> first = DropsOfARun(7);
  EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
  EXPECT_EQ(DropsOfARun(7), first) << "the same seed, other drops";
  EXPECT_NE(DropsOfARun(8), first) << "another seed, the same drops";

  // Setting the seed again starts a new run, also on a medium that has
  // drawn before.
  Listener sender(medium, "sender", 2462);
  Listener lossy(medium, "lossy", 2462);
  medium.SetLink(sender.port, lossy.port, {30.0, 0.5});
  HeardOf64(medium, sender, lossy, 5);
  kernel::SetRunSeed(7);
  Listener again(medium, "again", 2462);
  medium.SetLink(sender.port, again.port, {30.0, 0.5});
  medium.SetLink(sender.port, lossy.port, {30.0, 0.0});
  EXPECT_EQ(HeardOf64(medium, sender, again), first);
}

TEST_F(Air, BusyAirDefersForTheFrameItsNavAndDifs) {
  Listener a(medium, "a", 2412);
  Listener b(medium, "b", 2412);
  const Airing first = *medium.Transmit(a.port, Data(kB, kA, 314));
  const Airing second = *medium.Transmit(b.port, Data(kA, kB));
  // DIFS = SIFS + 2 slots: 10 + 2 x 20 us for the ERP and DSSS PHYs.
  EXPECT_EQ(second.startUs, first.endUs + 314 + 50);
  // A response takes the air a SIFS after the frame it answers.
  const Airing ack = *medium.Respond(b.port, Data(kA, kB), first.endUs);
  EXPECT_EQ(ack.startUs, first.endUs + 10);
}

TEST_F(Air, PeerAcknowledgesUnicastFramesToItsAddress) {
  Listener station(medium, "station", 2437);
  AckingPeer peer(medium, "peer", kB, 2437);
  struct Case {
    const char* why;
    MacAddress to;
    bool acked;
  };
  const Case cases[] = {
      {"to the peer", kB, true},
      {"to someone else", kA, false},
      {"broadcast", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"multicast", {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, false},
  };
  for (const Case& c : cases) {
    const size_t before = station.Heard().size();
    const Airing sent = *medium.Transmit(station.port, Data(c.to, kA));
    SleepUntilUs(sent.endUs + 1000);
    Clock::Get().WaitDispatcherIdle();
    const std::vector<Reception> heard = station.Heard();
    ASSERT_EQ(heard.size() - before, c.acked ? 1u : 0u) << c.why;
    if (!c.acked) continue;
    const Reception& ack = heard.back();
    ASSERT_EQ(ack.frame.mpdu.size(), 10u);
    EXPECT_EQ(ack.frame.mpdu[0], 0xD4);
    EXPECT_TRUE(std::equal(kA.begin(), kA.end(), ack.frame.mpdu.begin() + 4)) << "ACK not to the sender";
    EXPECT_EQ(ack.startUs, sent.endUs + 10);
  }
  EXPECT_EQ(peer.Heard().size(), 4u);
}

TEST(ChannelCentre, ChannelsOfBothBands) {
  // IEEE 802.11 channel starting frequencies: 2407 MHz (channel 14 at
  // 2484) and 5000 MHz, 5 MHz spacing.
  EXPECT_EQ(ChannelCentreMhz(1), 2412u);
  EXPECT_EQ(ChannelCentreMhz(13), 2472u);
  EXPECT_EQ(ChannelCentreMhz(14), 2484u);
  EXPECT_EQ(ChannelCentreMhz(36), 5180u);
  EXPECT_EQ(ChannelCentreMhz(165), 5825u);
  EXPECT_FALSE(ChannelCentreMhz(0));
  EXPECT_FALSE(ChannelCentreMhz(15));
}

}  // namespace
}  // namespace machine::air
