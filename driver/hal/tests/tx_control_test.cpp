// The per-frame descriptor fields and the burst NAVs: each helper only
// with its setting on, the retry limit's boundary at the RTS threshold,
// the fallback rate's hardware index, and the burst durations of the
// published cases (a burst of one, a middle frame, the last frame) with
// the ACK times computed from the standard (IEEE 802.11-2012 17.3.4:
// 192 us long preamble, 14 bytes at the rate) and the SIFS of 10 us.
#include "driver/hal/tx/tx_control.h"

#include <gtest/gtest.h>

#include <memory>

#include "driver/miniport/core/adapter.h"

namespace {

struct TxControlTest : ::testing::Test {
  TxControlTest() : adapter(new AdapterContext{}) {
    adapter->CurrentWirelessMode = kWirelessModeG;
    adapter->RTSThresh = 1000;
    adapter->ShortRetryLimit = 7;
    adapter->LongRetryLimit = 4;
  }
  std::unique_ptr<AdapterContext> adapter;
  TxDescriptor d{};
};

TEST_F(TxControlTest, RetryLimitOnlyWithPacketControlAndLongAboveTheRtsThreshold) {
  struct Case {
    UCHAR control;
    UCHAR kind;
    ULONG frameLength;
    UCHAR expected;
  } const cases[] = {
      {0, kTxFrameData, 2000, 0xAA},  // setting off: untouched
      {1, kTxFrameData, 996, 7},      // length + 4 == RTSThresh: short
      {1, kTxFrameData, 997, 4},      // above: long
      {1, 2, 2000, 7},                // other kinds: short
  };
  for (const Case& c : cases) {
    adapter->PacketControlRL = c.control;
    d.RetryLimit = 0xAA;
    d.Control = 0x0000F000 | c.frameLength;  // bits 12-15 are not length
    HalSetTxDescriptorRetryLimit(adapter.get(), c.kind, &d);
    EXPECT_EQ(d.RetryLimit, c.expected) << c.frameLength;
  }
}

TEST_F(TxControlTest, FallbackRateIndexOfTheLowestOrTheManagementRate) {
  adapter->LowestRate = 22;     // 11 Mb/s: index 3
  adapter->ManagementRate = 12; // 6 Mb/s: index 4
  d.FallbackRate = 0x0ABC;
  HalSetTxDescriptorFallbackRate(adapter.get(), kTxFrameData, &d);
  EXPECT_EQ(d.FallbackRate, 0x0ABC) << "bAutoRateFallback off";
  adapter->bAutoRateFallback = 1;
  HalSetTxDescriptorFallbackRate(adapter.get(), kTxFrameData, &d);
  EXPECT_EQ(d.FallbackRate, 0x3ABC);
  HalSetTxDescriptorFallbackRate(adapter.get(), 2, &d);
  EXPECT_EQ(d.FallbackRate, 0x4ABC);
}

TEST_F(TxControlTest, BurstNavs) {
  // The RTS at 1 Mb/s, its CTS and the ACK at 1 Mb/s, long preamble: 192 + 112 = 304 us.
  adapter->LastCckBasicRate = 2;
  adapter->DataRate = 2;
  const USHORT sifs = 10, ack = 192 + 112;
  struct Case {
    const char* why;
    ULONG mode;
    BurstRecord records[5];
    UINT index;
    USHORT nav;
    USHORT total;
    UCHAR flagsSet;
  } const cases[] = {
      {"one frame, first and last, mode 1", 1, {{1, 1, 500, 1}}, 0, USHORT(sifs + ack),
       USHORT(ack + 2 * sifs + 500 + sifs + ack), 0x82},
      {"first of two, mode 1", 1, {{1, 0, 500, 1}, {0, 1, 400, 1}}, 0,
       USHORT(2 * sifs + ack + 400 + sifs + ack), USHORT(ack + 2 * sifs + 500 + 2 * sifs + ack + 400 + sifs + ack),
       0x82},
      {"first of two, mode 2", 2, {{1, 0, 500, 0}, {0, 1, 400, 0}}, 0, USHORT(sifs + 400),
       USHORT(sifs + 500 + sifs + 400), 0x86},
      {"middle frame", 1, {{1, 0, 500, 1}, {0, 0, 300, 1}, {0, 1, 400, 0}}, 1,
       USHORT(ack + 2 * sifs + 400), 0, 0x02},
      {"last frame with ACK", 1, {{1, 0, 500, 1}, {0, 1, 400, 1}}, 1, USHORT(sifs + ack), 0, 0x00},
      {"last frame without ACK", 1, {{1, 0, 500, 1}, {0, 1, 400, 0}}, 1, 0, 0, 0x00},
      {"no record marked last: five at most", 1,
       {{1, 0, 100, 0}, {0, 0, 100, 0}, {0, 0, 100, 0}, {0, 0, 100, 0}, {0, 0, 100, 0}}, 0,
       USHORT(5 * (100 + sifs) - 100), USHORT(ack + 2 * sifs + 5 * (100 + sifs)), 0x82},
  };
  for (const Case& c : cases) {
    adapter->BurstMode = c.mode;
    TxDescriptor desc{};
    USHORT nav = 0xFFFF;
    HalSetBurstDurations(adapter.get(), &desc, &nav, 1, c.index, c.records);
    EXPECT_EQ(nav, c.nav) << c.why;
    EXPECT_EQ(desc.RtsDuration, c.total) << c.why;
    EXPECT_EQ((desc.Control >> 16) & 0xFF, c.flagsSet) << c.why;
  }
  TxDescriptor untouched{};
  USHORT nav = 0x1234;
  HalSetBurstDurations(adapter.get(), &untouched, &nav, 0, 0, cases[0].records);
  EXPECT_EQ(nav, 0x1234) << "burst off";
}

}  // namespace
