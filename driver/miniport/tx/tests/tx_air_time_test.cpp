// Frame durations and PLCP lengths against IEEE 802.11-2012, computed here
// from the standard's own formulas:
// - DSSS and HR/DSSS TXTIME (16.3.4, 17.3.4): the PLCP preamble and header,
//   192 us long or 96 us short, then the PSDU's bits at the rate, rounded
//   up to a whole microsecond;
// - OFDM and ERP-OFDM TXTIME (18.4.3, 19.8.3.1): 16 us preamble, 4 us
//   SIGNAL, 4 us per symbol of Ceiling((16 + 8 x LENGTH + 6) / NDBPS) with
//   NDBPS = 4 x the rate in Mb/s, and in the 2.4 GHz band the 6 us signal
//   extension;
// - the HR/DSSS LENGTH field (17.2.3.5): the PSDU's microseconds rounded
//   up, and at 11 Mb/s the length extension bit set when the rounding
//   added 8 bits or more.
#include "driver/miniport/tx/tx_air_time.h"

#include <gtest/gtest.h>

#include <memory>

#include "driver/miniport/core/adapter.h"

namespace {

struct Phy {
  unsigned rate;        // 500 kb/s units
  unsigned tenthsMbps;  // the rate in tenths of Mb/s: 10, 20, 55, 110, 60, ...
  bool ofdm;
};
const Phy kPhys[] = {{2, 10, false},  {4, 20, false},  {11, 55, false},  {22, 110, false},
                     {12, 60, true},  {18, 90, true},  {24, 120, true},  {36, 180, true},
                     {48, 240, true}, {72, 360, true}, {96, 480, true},  {108, 540, true}};

unsigned CeilDiv(unsigned long long a, unsigned long long b) { return unsigned((a + b - 1) / b); }

unsigned StandardTxTime(const Phy& phy, unsigned bytes, bool shortPreamble, bool band5GHz) {
  if (!phy.ofdm) {
    const unsigned preamble = shortPreamble && phy.rate != 2 ? 96 : 192;
    return preamble + CeilDiv(8ull * bytes * 10, phy.tenthsMbps);
  }
  const unsigned ndbps = 4 * phy.tenthsMbps / 10;
  return 16 + 4 + 4 * CeilDiv(16 + 8ull * bytes + 6, ndbps) + (band5GHz ? 0 : 6);
}

struct AirTimeTest : ::testing::Test {
  AirTimeTest() : adapter(new AdapterContext{}) {}
  std::unique_ptr<AdapterContext> adapter;
};

TEST_F(AirTimeTest, DurationAndPlcpLengthOfEveryRateAndPreambleFollowTheStandard) {
  const unsigned lengths[] = {14, 15, 20, 28, 100, 101, 1500, 1536, 2346};
  for (UCHAR mode : {kWirelessModeG, kWirelessModeB, kWirelessMode5GHz}) {
    for (bool shortMode : {false, true}) {
      adapter->CurrentWirelessMode = mode;
      adapter->PreambleState = shortMode ? kPreambleModeShort : 1;
      for (const Phy& phy : kPhys) {
        for (unsigned bytes : lengths) {
          SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " rate " << phy.rate
                                            << (shortMode ? " short" : " long") << " " << bytes
                                            << " bytes");
          USHORT duration = 0xBEEF;
          MpComputeTxDuration(adapter.get(), bytes, UCHAR(phy.rate), &duration, FALSE);
          EXPECT_EQ(duration, StandardTxTime(phy, bytes, shortMode, mode == kWirelessMode5GHz));
          // The long-preamble flag of the call wins over the short mode.
          MpComputeTxDuration(adapter.get(), bytes, UCHAR(phy.rate), &duration, TRUE);
          EXPECT_EQ(duration, StandardTxTime(phy, bytes, false, mode == kWirelessMode5GHz));

          USHORT length = 0xBEEF, extension = 0xBEEF;
          MpComputePlcpLength(adapter.get(), bytes, UCHAR(phy.rate), &length, &extension);
          if (phy.ofdm) {
            EXPECT_EQ(length, bytes);  // the OFDM SIGNAL field's LENGTH is in octets
            EXPECT_EQ(extension, 0);
          } else {
            const unsigned us = CeilDiv(8ull * bytes * 10, phy.tenthsMbps);
            EXPECT_EQ(length, us);
            const bool ext = phy.rate == 22 && us * 11 - 8 * bytes >= 8;
            EXPECT_EQ(extension, ext ? 1 : 0);
          }
        }
      }
    }
  }
}

TEST_F(AirTimeTest, EveryLongPreambleReasonGivesTheLongPreamble) {
  struct Case {
    const char* why;
    void (*set)(AdapterContext*);
  };
  const Case cases[] = {
      {"preamble mode not short", [](AdapterContext* a) { a->PreambleState = 1; }},
      {"long preamble forced", [](AdapterContext* a) { a->ForceLongPreamble = 1; }},
      {"protection timer's flag", [](AdapterContext* a) { a->ProtectionLongPreamble = 1; }},
  };
  for (const Case& c : cases) {
    adapter.reset(new AdapterContext{});
    AdapterContext* a = adapter.get();
    a->CurrentWirelessMode = kWirelessModeG;
    a->PreambleState = kPreambleModeShort;
    USHORT duration = 0;
    MpComputeTxDuration(a, 14, 22, &duration, FALSE);
    EXPECT_EQ(duration, 96 + 11) << "short before: " << c.why;
    c.set(a);
    MpComputeTxDuration(a, 14, 22, &duration, FALSE);
    EXPECT_EQ(duration, 192 + 11) << c.why;
  }
}

TEST_F(AirTimeTest, RatesOutsideThePhysLeaveTheResultsUnwritten) {
  for (UCHAR rate : {0, 1, 3, 13, 110, 144}) {
    USHORT duration = 0xBEEF, length = 0xBEEF, extension = 0xBEEF;
    MpComputeTxDuration(adapter.get(), 100, rate, &duration, FALSE);
    MpComputePlcpLength(adapter.get(), 100, rate, &length, &extension);
    EXPECT_EQ(duration, 0xBEEF) << int(rate);
    EXPECT_EQ(length, 0xBEEF) << int(rate);
    EXPECT_EQ(extension, 0) << int(rate);
  }
  EXPECT_EQ(adapter->TrackingTxCount, 6u) << "every call counts for the power tracking";
}

TEST_F(AirTimeTest, SwitchingBetweenCckAndOfdmRestartsTheTrackingSamples) {
  adapter->TxPowerTracking = 1;
  USHORT d = 0;
  MpComputeTxDuration(adapter.get(), 100, 22, &d, FALSE);
  adapter->TrackingSampleIndex = 2;
  MpComputeTxDuration(adapter.get(), 100, 4, &d, FALSE);
  EXPECT_EQ(adapter->TrackingSampleIndex, 2) << "CCK after CCK";
  MpComputeTxDuration(adapter.get(), 100, 108, &d, FALSE);
  EXPECT_EQ(adapter->TrackingSampleIndex, 0);
  EXPECT_EQ(adapter->LastFrameOfdm, 1);
}

}  // namespace
