// The site survey of a real card on the air: the capture shows the probe
// requests on each channel in the visiting order with the dwell between
// channels, directed and broadcast, with their elements; tshark dissects
// every frame the survey sent without a malformed packet or expert error,
// and the card is back on its channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/hal/channel/channel_plans.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/work_items.h"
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
  // Runs a survey to its end on the machine clock, started as a scan
  // request starts it or by the site-survey work item (which nothing in
  // the driver schedules).
  void Survey(bool byWorkItem = false) {
    if (byWorkItem) {
      ASSERT_EQ(MpScheduleWorkItem(Adapter(), WorkItemId::SiteSurvey), NDIS_STATUS_SUCCESS);
      for (int i = 0; i < 100 && !Adapter()->SurveyRunning; ++i) Settle(1000);
    } else {
      MacStartSiteSurvey(Adapter(), FALSE);
    }
    ASSERT_TRUE(Adapter()->SurveyRunning) << "the survey did not start";
    for (int i = 0; i < 200 && Adapter()->SurveyRunning; ++i) Settle(50000);
    ASSERT_FALSE(Adapter()->SurveyRunning) << "the survey did not end";
    Settle();
  }
  void CheckSurveyProbes(const std::string& ssid, bool byWorkItem = false);
};

// The 802.11b/g rates in 500 kb/s units (IEEE 802.11 clauses 18 and 19),
// as the card's probe requests offer them: the four CCK rates in Supported
// Rates, the eight OFDM rates in Extended Supported Rates.
const char kSupportedRates[] = "2,4,11,22";
const char kExtendedRates[] = "12,18,24,36,48,72,96,108";

// "0x82,0x0c" -> "2,12": the rates without their basic bit.
std::string RateValues(const std::string& field) {
  std::string out;
  size_t at = 0;
  while (at < field.size()) {
    size_t comma = field.find(',', at);
    if (comma == std::string::npos) comma = field.size();
    if (!out.empty()) out += ",";
    out += std::to_string(std::stoul(field.substr(at, comma - at), nullptr, 16) & 0x7F);
    at = comma + 1;
  }
  return out;
}

// A survey with the configured SSID (empty: "ANY"): on each channel, in
// the visiting order with the minimum dwell between channels, a directed
// probe for a configured SSID and a broadcast one (two broadcast ones for
// ANY), each with the card's rates; the Power Management bit on the
// directed probes and, on the home channel only, the broadcast ones (the
// card is associated). tshark finds no problem and the card ends on its
// home channel.
void SurveyAirTest::CheckSurveyProbes(const std::string& ssid, bool byWorkItem) {
  AdapterContext* a = Adapter();
  if (!ssid.empty()) {
    NdisAcquireSpinLock(&a->AdapterLock);
    NdisZeroMemory(a->SSIDText, sizeof a->SSIDText);
    NdisMoveMemory(a->SSIDText, ssid.data(), ssid.size());
    a->SSID.Buffer = a->SSIDText;
    a->SSID.Length = static_cast<USHORT>(ssid.size());
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  const UCHAR home = a->TunedChannel;
  if (a->ScanChannelCount == 0) HalBuildScanChannelList(a, a->CurrentWirelessMode);
  const auto homeMhz = machine::air::TunedCentreMhz(*card_->Rf());
  ASSERT_TRUE(homeMhz.has_value());
  ASSERT_EQ(*homeMhz, ChannelMhz(home));
  ASSERT_EQ(a->CurrentWirelessMode, 4) << "an 802.11b/g card is assumed";
  std::vector<unsigned> channels(a->ScanChannelList, a->ScanChannelList + a->ScanChannelCount);
  ASSERT_GE(channels.size(), 3u);
  const UCHAR mlmeBefore = a->MlmeState;
  Survey(byWorkItem);

  // Odd positions of the plan first, then the even ones; home last.
  std::vector<unsigned> order;
  for (size_t i = 0; i < channels.size(); i += 2) order.push_back(channels[i]);
  for (size_t i = 1; i < channels.size(); i += 2) order.push_back(channels[i]);
  auto at = std::find(order.begin(), order.end(), home);
  if (at != order.end()) std::iter_swap(at, order.end() - 1);

  const auto rows = TsharkFields(capture_,
                                 {"frame.time_relative", "wlan_radio.frequency", "wlan.da", "wlan.bssid", "wlan.sa",
                                  "wlan.ssid", "wlan.supported_rates", "wlan.extended_supported_rates",
                                  "wlan.tag.number", "wlan.fc.pwrmgt", "wlan.tag.length"},
                                 "wlan.fc.type_subtype == 0x0004");
  ASSERT_FALSE(rows.empty()) << "no probe request on the air";
  std::vector<unsigned> seen;
  std::vector<double> firstTime;
  std::map<unsigned, std::vector<std::string>> ssids;  // per channel, in order
  std::string named;
  for (char c : ssid) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    named += two;
  }
  for (const auto& r : rows) {
    const unsigned mhz = static_cast<unsigned>(std::stoul(r[1]));
    if (seen.empty() || seen.back() != mhz) {
      seen.push_back(mhz);
      firstTime.push_back(std::stod(r[0]));
    }
    const bool broadcast = r[5].empty() || r[5] == "<MISSING>";
    ssids[mhz].push_back(broadcast ? "" : r[5]);
    EXPECT_EQ(r[2], "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(r[3], "ff:ff:ff:ff:ff:ff");
    EXPECT_EQ(r[4], AddressText(a->CurrentAddress));
    EXPECT_EQ(r[8], "0,1,50") << "SSID, Supported Rates, Extended Supported Rates";
    EXPECT_EQ(r[10], std::to_string(broadcast ? 0 : ssid.size()) + ",4,8");
    EXPECT_EQ(RateValues(r[6]), kSupportedRates);
    EXPECT_EQ(RateValues(r[7]), kExtendedRates);
    const bool powerSave = !broadcast || mhz == *homeMhz;
    EXPECT_EQ(r[9] == "1" || r[9] == "True", powerSave) << mhz << " MHz, " << (broadcast ? "broadcast" : "directed");
  }
  // The two-pass RF chips walk the channels twice.
  const int passes = a->RfChipType == RfZpx6B01 || a->RfChipType == RfZpx6B01v2 ? 2 : 1;
  std::vector<unsigned> expected;
  for (int pass = 0; pass < passes; ++pass) {
    for (unsigned c : order) expected.push_back(ChannelMhz(c));
  }
  EXPECT_EQ(seen, expected);
  std::vector<std::string> perChannel;
  for (int pass = 0; pass < passes; ++pass) {
    perChannel.push_back(named);
    perChannel.push_back("");
  }
  for (const auto& [mhz, got] : ssids) EXPECT_EQ(got, perChannel) << mhz << " MHz";
  // Each channel is held for the minimum dwell (60 ms) before the next.
  for (size_t i = 1; i < firstTime.size(); ++i) {
    const double gapMs = (firstTime[i] - firstTime[i - 1]) * 1000;
    EXPECT_GE(gapMs, 60.0) << i;
    EXPECT_LT(gapMs, 90.0) << i;
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
  EXPECT_EQ(machine::air::TunedCentreMhz(*card_->Rf()), homeMhz) << "not back on the home channel";
  EXPECT_EQ(a->MlmeState, mlmeBefore);
}

TEST_F(SurveyAirTest, ActiveSurveyProbesEachChannelInOrderAndReturnsHome) { CheckSurveyProbes(""); }

TEST_F(SurveyAirTest, ASurveyForTheConfiguredSsidProbesForItAndBroadcastOnEachChannel) { CheckSurveyProbes("lab-net"); }

TEST_F(SurveyAirTest, TheSiteSurveyWorkItemRunsTheSameSurvey) { CheckSurveyProbes("", true); }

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
