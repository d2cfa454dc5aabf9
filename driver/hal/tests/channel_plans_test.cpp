// The channel plans and the lists derived from them.
#include <gtest/gtest.h>

#include <vector>

#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

using Channels = std::vector<UCHAR>;

// Both ends are inclusive, so Range(1, 11) gives eleven channels. The UCHAR counter wraps after
// 255, so a last value of 255 would never end the loop.
Channels Range(UCHAR first, UCHAR last) {
  Channels c;
  for (UCHAR ch = first; ch <= last; ++ch) c.push_back(ch);
  return c;
}
// Takes its first list by value and appends to that copy. Order matters, because the vector
// comparisons below are order-sensitive.
Channels Join(Channels a, const Channels& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Channels k5GHz = {36, 40, 44, 48, 52, 56, 60, 64};

// Copies just the counted entries, so one comparison checks the count, the channels and their
// order.
Channels Scan(AdapterContext* a) {
  return Channels(a->ScanChannelList, a->ScanChannelList + a->ScanChannelCount);
}
Channels Allowed(AdapterContext* a) {
  return Channels(a->AllowedChannelList, a->AllowedChannelList + a->AllowedChannelCount);
}

// The ten plans in table order, and what each gives in 2.4 GHz and 5 GHz.
TEST_F(RadioTest, PlansGiveTheirChannelsPerBand) {
  const Channels plans[10] = {
      Join(Range(1, 11), k5GHz), Range(1, 11),         Join(Range(1, 13), k5GHz),
      Join(Range(1, 13), k5GHz), Join(Range(1, 13), k5GHz), Join({14}, k5GHz),
      Join(Range(1, 14), k5GHz), Join(Range(1, 13), k5GHz), Join(Range(1, 14), k5GHz),
      Join(Range(1, 14), k5GHz)};
  // The adapter is set up once for all ten plans, so each list update has to replace what the
  // previous plan and mode left behind.
  Board(RfZpx6B02, kChipRevision01000100);
  for (USHORT plan = 0; plan < 10; ++plan) {
    SCOPED_TRACE(testing::Message() << "plan " << plan);
    const ChannelPlanEntry& entry = ChannelPlanTable[plan];
    EXPECT_EQ(Channels(entry.Channels, entry.Channels + entry.Count), plans[plan]);
    // The unused tail of a table entry must be zero up to the full list size.
    for (UINT i = entry.Count; i < kChannelListBytes; ++i) EXPECT_EQ(entry.Channels[i], 0);
    adapter_->ChannelPlan = plan;
    Channels band24, band5;
    // Channel 14 is the last one of the 2.4 GHz band: plan 5 splits into {14} and the eight 5 GHz
    // channels.
    for (UCHAR ch : plans[plan]) (ch <= 14 ? band24 : band5).push_back(ch);
    for (UCHAR mode : {kWirelessModeB, kWirelessModeG}) {
      HalUpdateChannelList(adapter_, mode);
      EXPECT_EQ(Allowed(adapter_), band24);
      EXPECT_EQ(Scan(adapter_), band24);
    }
    HalUpdateChannelList(adapter_, kWirelessMode5GHz);
    EXPECT_EQ(Allowed(adapter_), band5);
    EXPECT_EQ(Scan(adapter_), band5);
    // The preceding 5 GHz update filled the allowed list, so an empty one here shows that the
    // automatic mode clears it.
    HalUpdateChannelList(adapter_, kWirelessModeAuto);
    EXPECT_TRUE(Allowed(adapter_).empty());
  }
}

TEST_F(RadioTest, ChannelListRules) {
  struct Case {
    const char* why;
    USHORT plan;
    UCHAR rfType;
    UCHAR wirelessMode;  // the configured mode
    UCHAR channelSwitch;
    // The argument of the update, separate from the configured mode: with argument 4 on the
    // dual-band chip, configured mode 8 keeps channel 36 and configured mode 4 moves it to 1.
    UCHAR mode;
    UCHAR configured, home;
    UCHAR survey;
    Channels scan;
    UCHAR configuredAfter;
    // Becomes 1 when the home channel is not in a non-empty allowed list and no survey runs.
    // Moving just the configured channel leaves it 0, as in the row with 36 configured and home
    // 14.
    UCHAR result;
  };
  const Case cases[] = {
      {"plan 1 has no 5 GHz channel: nothing to switch to", 1, RfZpx6B02, 8, 1, 1, 1, 1, 0, {}, 1, 0},
      {"plan 5 in b: only channel 14", 5, RfZpx6B01, 4, 1, 2, 14, 14, 0, {14}, 14, 0},
      {"without channel switching the scan list is {1}, even in plan 5", 5, RfZpx6B01, 4, 0, 4,
       14, 14, 0, {1}, 14, 0},
      {"without channel switching the 5 GHz scan list is {36}", 0, RfZpx6B02, 8, 0, 1, 36, 36, 0,
       {36}, 36, 0},
      {"channel 36 in b/g on the single-band chip moves to the first allowed", 0, RfZpx6B01, 8, 1,
       4, 36, 1, 0, Range(1, 11), 1, 0},
      {"plan 5: the first allowed is 14", 5, RfZpx6B01, 8, 1, 4, 36, 14, 0, {14}, 14, 0},
      {"the dual-band chip in the automatic mode keeps channel 36", 0, RfZpx6B02, 8, 1, 4, 36, 1,
       0, Range(1, 11), 36, 0},
      {"the dual-band chip in a fixed mode moves it", 0, RfZpx6B02, 4, 1, 4, 36, 1, 0,
       Range(1, 11), 1, 0},
      {"a home channel outside the list gives the first allowed", 0, RfZpx6B01, 8, 1, 4, 1, 36, 0,
       Range(1, 11), 1, 1},
      {"not while a survey runs", 0, RfZpx6B01, 8, 1, 4, 1, 36, 1, Range(1, 11), 1, 0},
      {"a plan beyond the ten is plan 0", 12, RfZpx6B01, 8, 1, 4, 13, 13, 0, Range(1, 11), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Board(c.rfType, kChipRevision01000100);
    adapter_->ChannelPlan = c.plan;
    adapter_->WirelessMode = c.wirelessMode;
    adapter_->ChannelSwitch = c.channelSwitch;
    adapter_->Channel = c.configured;
    adapter_->HomeChannel = c.home;
    adapter_->SurveyRunning = c.survey;
    // Runs before the other checks, which read the lists and the configured channel it leaves.
    EXPECT_EQ(HalUpdateChannelList(adapter_, c.mode), c.result);
    EXPECT_EQ(Scan(adapter_), c.scan);
    EXPECT_EQ(adapter_->Channel, c.configuredAfter);
    // FALSE is expected for an empty list and for the dual-band row that keeps 36 while the list
    // holds 1 to 11. With mode 1, channel 36 is itself in the list. The scan list plays no part:
    // in plan 5 without channel switching it is {1}, yet 14 stays allowed.
    EXPECT_EQ(HalIsChannelAllowed(adapter_, c.configuredAfter),
              Allowed(adapter_).empty() ||
                      (c.configuredAfter == 36 && c.rfType == RfZpx6B02 && c.mode != 1)
                  ? FALSE
                  : TRUE);
  }
}

}  // namespace
}  // namespace hal_testing
