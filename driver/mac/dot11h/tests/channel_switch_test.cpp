// The Channel Switch Announcement on a started card with 802.11h on, on
// the machine's one clock: the channels it concerns are blocked for their
// holds (figures worked out by hand from the beacon interval and count),
// the switch applies after beacon interval x count ms and not before, an
// announcement repeated in every beacon keeps one entry per channel, and a
// count whose delay would be hours is capped.
#include <gtest/gtest.h>

#include <vector>

#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "platform/kernel/clock/clock.h"

namespace miniport_testing {
namespace {

constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0x22, 0x01};

class SpectrumChannelSwitchTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    SetDword("SpectrumManagement", 1);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    // A 5 GHz BSS on channel 52 whose list holds the radar channels.
    const UCHAR channels[] = {36, 40, 44, 48, 52, 56, 60, 64};
    a->ScanChannelCount = sizeof channels;
    NdisMoveMemory(a->ScanChannelList, channels, sizeof channels);
    a->HomeChannel = 52;
    a->JoinBeaconInterval = 100;
    NdisMoveMemory(a->CurrentBssid, kBssid, 6);
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  void Announce(UCHAR channel, UCHAR count) {
    std::vector<UCHAR> f = {0xD0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.insert(f.end(), kBssid, kBssid + 6);
    f.insert(f.end(), kBssid, kBssid + 6);
    f.insert(f.end(), {0, 0, 0, 4, 37, 3, 1, channel, count});
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    MacReceiveChannelSwitch(a, f.data(), static_cast<ULONG>(f.size()));
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  const BlockedChannelEntry* Entry(UCHAR channel) {
    for (const BlockedChannelEntry& e : Adapter()->BlockedChannelList)
      if (e.InUse && e.Channel == channel) return &e;
    return nullptr;
  }
  size_t InUse() {
    size_t n = 0;
    for (const BlockedChannelEntry& e : Adapter()->BlockedChannelList) n += e.InUse;
    return n;
  }
  void Advance(uint64_t ms) {
    kernel::Clock::Get().SleepFor(ms * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
  }
};

TEST_F(SpectrumChannelSwitchTest, ASwitchToChannel60BlocksBothChannelsAndAppliesAfterTheCount) {
  Announce(60, 5);
  AdapterContext* a = Adapter();
  EXPECT_EQ(a->ChannelSwitchPending, 1);
  EXPECT_EQ(a->ChannelSwitchTarget, 60);
  // 100 ms x 5 + 60,000 ms for the new channel; 30 minutes for the one left.
  ASSERT_NE(Entry(60), nullptr);
  EXPECT_EQ(Entry(60)->HoldMs, 60500u);
  ASSERT_NE(Entry(52), nullptr);
  EXPECT_EQ(Entry(52)->HoldMs, 1800000u);
  Advance(490);
  EXPECT_EQ(a->ChannelSwitchPending, 1) << "applied before beacon interval x count";
  Advance(20);
  EXPECT_EQ(a->ChannelSwitchPending, 0) << "not applied after beacon interval x count";
}

TEST_F(SpectrumChannelSwitchTest, AnAnnouncementRepeatedInEveryBeaconKeepsOneEntryPerChannel) {
  for (UCHAR count = 20; count >= 1; --count) {
    Announce(56, count);
    Advance(100);
  }
  EXPECT_EQ(InUse(), 2u);
  // A radar channel blocked later still finds room.
  MacBlockChannel(Adapter(), 64, 1800000);
  EXPECT_NE(Entry(64), nullptr);
}

TEST_F(SpectrumChannelSwitchTest, ADelayOfHoursIsCappedAndAChannelOutsideTheListIsNotFollowed) {
  AdapterContext* a = Adapter();
  a->JoinBeaconInterval = 65535;
  Announce(149, 255);
  EXPECT_EQ(a->ChannelSwitchPending, 0) << "followed to a channel outside the list";
  Announce(56, 255);
  EXPECT_EQ(a->ChannelSwitchPending, 1);
  ASSERT_NE(Entry(56), nullptr);
  EXPECT_EQ(Entry(56)->HoldMs, kChannelSwitchDelayCapMs + 60000u);
  Advance(kChannelSwitchDelayCapMs + 10);
  EXPECT_EQ(a->ChannelSwitchPending, 0) << "the switch waits longer than the cap";
}

}  // namespace
}  // namespace miniport_testing
