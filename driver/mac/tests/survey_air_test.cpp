// The site survey of a real card on the air: the capture shows the probe
// requests on each channel in the visiting order with the dwell between
// channels, tshark dissects every frame the survey sent without a
// malformed packet or expert error, and the card is back on its channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "driver/hal/channel_plans.h"
#include "driver/mac/survey.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

// IEEE 802.11 channel centre frequencies of the 2.4 GHz band.
unsigned ChannelMhz(unsigned channel) { return channel == 14 ? 2484 : 2407 + 5 * channel; }

class SurveyAirTest : public TxAirFixture {
 protected:
  // Runs a survey to its end on the machine clock.
  void Survey() {
    MacStartSiteSurvey(Adapter(), FALSE);
    ASSERT_TRUE(Adapter()->SurveyRunning) << "the survey did not start";
    for (int i = 0; i < 200 && Adapter()->SurveyRunning; ++i) Settle(50000);
    ASSERT_FALSE(Adapter()->SurveyRunning) << "the survey did not end";
    Settle();
  }
};

TEST_F(SurveyAirTest, ActiveSurveyProbesEachChannelInOrderAndReturnsHome) {
  AdapterContext* a = Adapter();
  const UCHAR home = a->TunedChannel;
  if (a->ScanChannelCount == 0) HalBuildScanChannelList(a, a->CurrentWirelessMode);
  const auto homeMhz = machine::air::TunedCentreMhz(*card_->Rf());
  ASSERT_TRUE(homeMhz.has_value());
  std::vector<unsigned> channels(a->ScanChannelList, a->ScanChannelList + a->ScanChannelCount);
  ASSERT_GE(channels.size(), 3u);
  const UCHAR mlmeBefore = a->MlmeState;
  Survey();

  // Odd positions of the plan first, then the even ones; home last.
  std::vector<unsigned> order;
  for (size_t i = 0; i < channels.size(); i += 2) order.push_back(channels[i]);
  for (size_t i = 1; i < channels.size(); i += 2) order.push_back(channels[i]);
  auto at = std::find(order.begin(), order.end(), home);
  if (at != order.end()) std::iter_swap(at, order.end() - 1);

  const auto rows = TsharkFields(capture_,
                                 {"frame.time_relative", "wlan_radio.frequency", "wlan.da", "wlan.bssid",
                                  "wlan.sa", "wlan.ssid", "wlan.supported_rates"},
                                 "wlan.fc.type_subtype == 0x0004");
  ASSERT_FALSE(rows.empty()) << "no probe request on the air";
  std::vector<unsigned> seen;
  std::vector<double> firstTime;
  std::map<unsigned, int> perChannel;
  for (const auto& r : rows) {
    const unsigned mhz = static_cast<unsigned>(std::stoul(r[1]));
    if (seen.empty() || seen.back() != mhz) {
      seen.push_back(mhz);
      firstTime.push_back(std::stod(r[0]));
    }
    ++perChannel[mhz];
    EXPECT_EQ(r[2], "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(r[3], "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(r[4], AddressText(a->CurrentAddress));
    // The configured SSID is ANY: both probes are broadcast ones.
    EXPECT_TRUE(r[5].empty() || r[5] == "<MISSING>") << r[5];
    EXPECT_FALSE(r[6].empty()) << "no supported rates";
  }
  // The two-pass RF chips walk the channels twice.
  const int passes = a->RfChipType == RfZpx6B01 || a->RfChipType == RfZpx6B01v2 ? 2 : 1;
  std::vector<unsigned> expected;
  for (int pass = 0; pass < passes; ++pass) {
    for (unsigned c : order) expected.push_back(ChannelMhz(c));
  }
  EXPECT_EQ(seen, expected);
  for (const auto& [mhz, n] : perChannel) EXPECT_EQ(n, 2 * passes) << mhz << " MHz";
  // Each channel is held for the minimum dwell (60 ms) before the next.
  for (size_t i = 1; i < firstTime.size(); ++i) {
    const double gapMs = (firstTime[i] - firstTime[i - 1]) * 1000;
    EXPECT_GE(gapMs, 60.0) << i;
    EXPECT_LT(gapMs, 90.0) << i;
  }
  EXPECT_TRUE(TsharkProblems(capture_).empty());
  EXPECT_EQ(machine::air::TunedCentreMhz(*card_->Rf()), homeMhz) << "not back on the home channel";
  EXPECT_EQ(a->MlmeState, mlmeBefore);
}

TEST_F(SurveyAirTest, AStopRequestEndsTheSurveyAtItsNextStepBackOnTheHomeChannel) {
  AdapterContext* a = Adapter();
  const auto homeMhz = machine::air::TunedCentreMhz(*card_->Rf());
  ASSERT_TRUE(homeMhz.has_value());
  const UCHAR mlmeBefore = a->MlmeState;
  MacStartSiteSurvey(a, FALSE);
  ASSERT_TRUE(a->SurveyRunning);
  // Two channels' dwell, then the stop: at most one channel more is probed.
  Settle(150000);
  ASSERT_TRUE(a->SurveyRunning) << "the survey ended on its own before the stop";
  const size_t before = TsharkFields(capture_, {"wlan_radio.frequency"}, "wlan.fc.type_subtype == 0x0004").size();
  MacRequestSurveyStop(a);
  for (int i = 0; i < 10 && a->SurveyRunning; ++i) Settle(50000);
  EXPECT_FALSE(a->SurveyRunning) << "the survey did not stop";
  Settle();
  std::set<std::string> channels;
  for (const auto& r : TsharkFields(capture_, {"wlan_radio.frequency"}, "wlan.fc.type_subtype == 0x0004"))
    channels.insert(r[0]);
  const size_t after = TsharkFields(capture_, {"wlan_radio.frequency"}, "wlan.fc.type_subtype == 0x0004").size();
  EXPECT_LE(after - before, 2u) << "probes went on after the stop";
  EXPECT_LT(channels.size(), static_cast<size_t>(a->ScanChannelCount)) << "every channel was visited";
  EXPECT_EQ(machine::air::TunedCentreMhz(*card_->Rf()), homeMhz) << "not back on the home channel";
  EXPECT_EQ(a->MlmeState, mlmeBefore);
}

class PassiveSurveyAirTest : public SurveyAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"RegScanType", 1}}; }
};

TEST_F(PassiveSurveyAirTest, PassiveSurveySendsNothingAndEnds) {
  Survey();
  const auto rows = TsharkFields(capture_, {"frame.number"}, "wlan.fc.type_subtype == 0x0004");
  EXPECT_TRUE(rows.empty()) << rows.size() << " probe requests in a passive survey";
  EXPECT_EQ(Adapter()->ScanListCount, 0);
}

}  // namespace
}  // namespace miniport_testing
