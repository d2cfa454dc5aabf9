// The link parameters around a survey: what a survey changes comes back,
// the gain only with DIG, the wireless mode through the band command where
// the band switch is in use, and an associated station announces power
// save before it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/hal/signal/gain_control.h"
#include "driver/hal/channel/link_parameters.h"
#include "driver/hal/tests/radio_bench.h"
#include "driver/hal/tests/stand_ins.h"
#include "driver/hal/channel/wireless_mode.h"

namespace hal_testing {
namespace {

constexpr UCHAR kOwnRates[] = {0x82, 0x84, 0x8B, 0x96, 12, 18, 24, 36, 48, 72, 96, 108};
constexpr UCHAR kBssRates[] = {0x82, 0x84, 0x8B, 0x96, 36, 48};

TEST_F(RadioTest, SurveyGetsItsLinkParametersBack) {
  struct Case {
    const char* why;
    UCHAR dig;
    UCHAR dualBand;
    UCHAR linkUp;
  };
  for (const Case& c : {Case{"associated, DIG", 1, 0, 1}, Case{"not associated, no DIG", 0, 0, 0},
                        Case{"band switch in use", 1, 1, 1}}) {
    SCOPED_TRACE(c.why);
    Board(RfZpx6B01, kChipRevision01000200);
    counts = {};
    AdapterContext* a = adapter_;
    a->DIG = c.dig;
    a->DualBandInUse = c.dualBand;
    a->LinkUp = c.linkUp;
    a->HomeChannel = 6;
    a->Channel = 6;
    a->TunedChannel = 6;
    a->CurrentWirelessMode = kWirelessModeG;
    a->DataRateHwIndex = 8;  // 24 Mb/s
    a->DataRate = 48;
    a->CurrentTxRate = 48;
    a->BasicRateHwIndex = 2;
    std::memcpy(a->SupportedRates, kOwnRates, sizeof kOwnRates);
    a->SupportedRateCount = sizeof kOwnRates;
    std::memcpy(a->BssRates, kBssRates, sizeof kBssRates);
    a->BssRateCount = sizeof kBssRates;
    HalSetInitialGain(a, 2);
    HalSetCckCsThreshold(a, 1);

    HalSaveLinkParameters(a);
    EXPECT_EQ(counts.powerSaveAnnouncements, c.linkUp);
    EXPECT_EQ(a->Survey.SavedHomeChannel, 6);

    // What a survey leaves behind: another band's mode, channel and rates,
    // and the gain the hang check set meanwhile.
    a->HomeChannel = 11;
    a->CurrentWirelessMode = kWirelessModeB;
    a->DataRateHwIndex = 0;
    a->DataRate = 2;
    a->CurrentTxRate = 2;
    a->BasicRateHwIndex = 0;
    std::memset(a->SupportedRates, 0, sizeof a->SupportedRates);
    a->SupportedRateCount = 4;
    std::memset(a->BssRates, 0, sizeof a->BssRates);
    a->BssRateCount = 0;
    HalSetInitialGain(a, 4);
    HalSetCckCsThreshold(a, 3);

    EXPECT_EQ(HalRestoreLinkParameters(a, 3), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a->HomeChannel, 6);
    EXPECT_EQ(a->DataRateHwIndex, 8);
    EXPECT_EQ(a->DataRate, 48);
    EXPECT_EQ(a->CurrentTxRate, 48);
    EXPECT_EQ(a->BssRateCount, sizeof kBssRates);
    EXPECT_EQ(0, std::memcmp(a->BssRates, kBssRates, sizeof kBssRates));
    EXPECT_EQ(a->InitialGainIndex, c.dig ? 2 : 4);
    EXPECT_EQ(a->CckCsLevel, c.dig ? 1 : 3);
    if (c.dualBand) {
      EXPECT_EQ(counts.bandCommands, 1u);
      EXPECT_EQ(counts.bandCommandMode, kWirelessModeG);
      EXPECT_EQ(a->CurrentWirelessMode, kWirelessModeB);  // the band command's work
      EXPECT_EQ(a->BasicRateHwIndex, 2);
      EXPECT_EQ(a->SupportedRateCount, sizeof kOwnRates);
      EXPECT_EQ(0, std::memcmp(a->SupportedRates, kOwnRates, sizeof kOwnRates));
    } else {
      EXPECT_EQ(counts.bandCommands, 0u);
      // The mode programmed again applies the restored BSS set: its last
      // basic rate, 11 Mb/s, is the basic rate.
      EXPECT_EQ(a->CurrentWirelessMode, kWirelessModeG);
      EXPECT_EQ(a->BasicRateHwIndex, 3);
    }
  }
}

TEST_F(RadioTest, SurveyPutsBackTheSsidADirectedScanReplaced) {
  Board(RfZpx6B01, kChipRevision01000200);
  AdapterContext* a = adapter_;
  HalSaveLinkParameters(a);
  std::memcpy(a->SSIDText, "probed", 7);
  a->SSID.Buffer = a->SSIDText;
  a->SSID.Length = 6;
  a->DirectedScanSaved = 1;
  a->Survey.DirectedByOid = 1;
  std::memcpy(a->DirectedScanSavedSsid.Bytes, "home", 4);
  a->DirectedScanSavedSsid.Length = 4;
  HalRestoreLinkParameters(a, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->SSID.Buffer), a->SSID.Length), "home");
  EXPECT_EQ(a->SSIDText[4], 0);
  EXPECT_EQ(a->DirectedScanSaved, 0);
  EXPECT_EQ(a->Survey.DirectedByOid, 0);
}

}  // namespace
}  // namespace hal_testing
