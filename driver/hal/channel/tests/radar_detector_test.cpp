// The radar detector on a started card: the baseband's radar indicator
// (CCK register 0x4F) is set in the simulated card, samples are taken as
// the interrupt path takes them (under AdapterLock), and the windows, the
// register sequence around the readings, the hang check's skipping and the
// reaction (the network left, the media disconnected with the radar
// record, the channel blocked) are read back from the card and the event
// ring. The blocked-channel list is checked on the one clock.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "driver/hal/channel/radar_detector.h"
#include "driver/mac/scan/blocked_channels.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/baseband/baseband_registers.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace miniport_testing {
namespace {

using machine::BasebandBlock;

class RadarDetectorTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    PlugCard();
    // The tests put the link up by hand and run the radar check
    // themselves: NDIS's periodic hang check, which runs both the check and
    // the link supervision, is off.
    StartOptions options;
    options.hangChecks = false;
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    // The next sample arms the DFS timer far ahead, so only the test's
    // own samples run.
    a->PowerSaveMode = 2;
    a->DfsIntervalSeconds = 3600000;
    a->SpectrumManagement = 1;
    a->DFSEnable = 1;
    HalInitRadarDetector(a);
  }
  void TearDown() override {
    Adapter()->DFSEnable = 0;
    StartedCardFixture::TearDown();
  }
  // One sample with the indicator reading `level` and a TSF step of 1 ms.
  void Sample(uint8_t level) {
    AdapterContext* a = Adapter();
    card_->BasebandPart().SetRegister(BasebandBlock::kCck, 0x4F, level);
    NdisAcquireSpinLock(&a->AdapterLock);
    a->Radar.NextTsf = a->Radar.CurrentTsf + 1000;
    HalRadarDetectSample(a);
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  size_t RadarRecords() {
    size_t n = 0;
    for (const EventRecord& r : Adapter()->EventLog.Records) {
      if (r.InUse && r.ReasonId == EventReasonRadarDetected) ++n;
    }
    return n;
  }
};

TEST_F(RadarDetectorTest, WindowsDecideFromTheIndicatorsReadings) {
  struct Case {
    const char* what;
    std::vector<uint8_t> levels;
    bool detected;
  };
  const Case cases[] = {
      {"one reading of 8 reaches the short window's threshold", {8}, true},
      {"one reading of 12 too", {12}, true},
      {"a reading of 13 counts as 1", {13}, false},
      {"one reading of 7 stays below", {7}, false},
      {"two readings of 4 add up to 8", {4, 4}, true},
      {"4 and 3 do not", {4, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HalInitRadarDetector(Adapter());
    for (uint8_t level : c.levels) Sample(level);
    EXPECT_EQ(Adapter()->Radar.Detected != 0, c.detected);
    EXPECT_EQ(Adapter()->Radar.History[1][0], c.levels.back() > 12 ? 1u : c.levels.back());
  }
}

TEST_F(RadarDetectorTest, ASampleRestoresTheControlRegistersAndSkipsAStaleOrSaturatedReading) {
  Sample(3);
  // The preparation writes 0x0C to 0x51 and 0x20 to 0x50; the restore
  // leaves 0x51 = A & 0x7F and 0x50 = (A & 0x5F) | 0x20 with A = 0x0C.
  EXPECT_EQ(card_->BasebandPart().Register(BasebandBlock::kCck, 0x51), 0x0C);
  EXPECT_EQ(card_->BasebandPart().Register(BasebandBlock::kCck, 0x50), 0x2C);
  EXPECT_EQ(card_->BasebandPart().Register(BasebandBlock::kCck, 0x52), 0x6C);

  // A TSF gap of more than 8 ms stores 0 whatever the reading.
  AdapterContext* a = Adapter();
  HalInitRadarDetector(a);
  card_->BasebandPart().SetRegister(BasebandBlock::kCck, 0x4F, 10);
  NdisAcquireSpinLock(&a->AdapterLock);
  a->Radar.CurrentTsf = 100000;
  a->Radar.NextTsf = 108001;
  HalRadarDetectSample(a);
  NdisReleaseSpinLock(&a->AdapterLock);
  EXPECT_EQ(a->Radar.History[0][0], 0u);
  EXPECT_EQ(a->Radar.Detected, 0);

  // The signal of the own BSS at 100 hides a reading of 12 or less.
  HalInitRadarDetector(a);
  a->SignalStrength = 100;
  Sample(10);
  EXPECT_EQ(a->Radar.History[0][0], 0u);
  a->SignalStrength = 99;
  Sample(10);
  EXPECT_EQ(a->Radar.History[0][0], 10u);
}

TEST_F(RadarDetectorTest, WithoutDfsNothingIsSampledAndTheHangCheckSamplesEverySecondCall) {
  AdapterContext* a = Adapter();
  a->DFSEnable = 0;
  Sample(10);
  EXPECT_EQ(a->Radar.SampleCount, 0u);
  EXPECT_EQ(a->Radar.History[1][0], 0u);
  a->DFSEnable = 1;

  card_->BasebandPart().SetRegister(BasebandBlock::kCck, 0x4F, 1);
  Sample(1);
  ASSERT_EQ(a->Radar.SampleCount, 1u);
  HalRadarDetectCheck(a);  // just after a sample: skipped
  EXPECT_EQ(a->Radar.SampleCount, 0u);
  EXPECT_EQ(a->Radar.History[0][1], 0u);
  HalRadarDetectCheck(a);  // samples
  EXPECT_EQ(a->Radar.SampleCount, 1u);
  EXPECT_EQ(a->Radar.History[0][1], 1u);
}

TEST_F(RadarDetectorTest, RadarLeavesTheNetworkAndBlocksTheChannelForHalfAnHour) {
  AdapterContext* a = Adapter();
  // An IBSS up on the home channel, the media connected.
  a->IbssLinkUp = 1;
  a->CurrentBssidLength = 6;
  const UCHAR bssid[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  NdisMoveMemory(a->CurrentBssid, bssid, 6);
  NdisAcquireSpinLock(&a->AdapterLock);
  MpWriteBssid(a, bssid);
  NdisReleaseSpinLock(&a->AdapterLock);
  MpSetMediaState(a, NDIS_STATUS_MEDIA_CONNECT, TRUE, 0);
  const UCHAR channel = a->HomeChannel;
  ASSERT_FALSE(MacIsChannelBlocked(a, channel));

  Sample(9);

  EXPECT_EQ(a->IbssLinkUp, 0);
  EXPECT_EQ(a->CurrentBssidLength, 0);
  EXPECT_EQ(Stored(0x2E) & 0xFFFF, 0u);
  EXPECT_EQ(Stored(0x30), 0u);
  EXPECT_EQ(Stored(RegNetworkType) & 0x0C, 0u);
  EXPECT_EQ(a->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  EXPECT_EQ(RadarRecords(), 1u);
  EXPECT_TRUE(MacIsChannelBlocked(a, channel));

  kernel::Clock::Get().SleepFor((kRadarBlockMs - 1) * kernel::Clock::kMillisecond);
  EXPECT_TRUE(MacIsChannelBlocked(a, channel));
  kernel::Clock::Get().SleepFor(kernel::Clock::kMillisecond);
  EXPECT_FALSE(MacIsChannelBlocked(a, channel));
  EXPECT_EQ(a->AnyChannelBlocked, 0);
}

// With an infrastructure link the reaction sends the disassociation and
// waits 40 ms for it to leave; AdapterLock is free for others during that
// wait, and the media indication follows it.
TEST_F(RadarDetectorTest, TheReactionWaitsForTheDisassociationWithTheLockLetGo) {
  using kernel::Clock;
  AdapterContext* a = Adapter();
  a->LinkUp = 1;
  a->CurrentBssidLength = 6;
  const UCHAR bssid[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
  NdisMoveMemory(a->CurrentBssid, bssid, 6);
  MpSetMediaState(a, NDIS_STATUS_MEDIA_CONNECT, TRUE, 0);

  const Clock::Time start = Clock::Get().Now();
  std::atomic<Clock::Time> lockedAt{0};
  // Someone else wants the lock 10 ms into the reaction.
  Clock::Get().ScheduleAt(start + 10 * Clock::kMillisecond, [&] {
    NdisAcquireSpinLock(&a->AdapterLock);
    lockedAt = Clock::Get().Now() - start;
    NdisReleaseSpinLock(&a->AdapterLock);
  });
  Sample(9);
  const Clock::Time took = Clock::Get().Now() - start;
  Clock::Get().WaitDispatcherIdle();
  ASSERT_NE(lockedAt.load(), 0u) << "the other's turn never came";
  EXPECT_GE(took, 40 * Clock::kMillisecond) << "no wait for the disassociation";
  EXPECT_LT(lockedAt.load(), 40 * Clock::kMillisecond) << "AdapterLock was held through the wait";
  EXPECT_EQ(a->LinkUp, 0);
  EXPECT_EQ(a->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  EXPECT_EQ(RadarRecords(), 1u);
}

TEST_F(RadarDetectorTest, BlockedChannelListKeepsTenAndNeverTheLowChannels) {
  AdapterContext* a = Adapter();
  for (UCHAR ch : {36, 40, 44, 48}) MacBlockChannel(a, ch, 60000);
  EXPECT_EQ(a->AnyChannelBlocked, 0);
  for (UCHAR ch : {36, 40, 44, 48}) EXPECT_FALSE(MacIsChannelBlocked(a, ch));

  const UCHAR channels[] = {1, 2, 3, 4, 5, 52, 56, 60, 64, 100, 104};
  for (UCHAR ch : channels) MacBlockChannel(a, ch, 60000);
  for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(MacIsChannelBlocked(a, channels[i])) << int(channels[i]);
  EXPECT_FALSE(MacIsChannelBlocked(a, 104)) << "an eleventh channel is not recorded";

  // Without spectrum management the test says FALSE and frees nothing.
  a->SpectrumManagement = 0;
  EXPECT_FALSE(MacIsChannelBlocked(a, 52));
  EXPECT_EQ(a->AnyChannelBlocked, 1);
}

}  // namespace
}  // namespace miniport_testing
