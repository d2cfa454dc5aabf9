// The site survey against the machine's scripted access points, asked for
// and read through the OIDs the operating system uses: the BSSID-list scan
// and the BSSID list in both entry formats list every access point as its
// script describes it; a hidden SSID appears once a directed probe is
// answered; an access point that left ages out of the list after the
// surveys the ageing allows; a passive survey hears the access points by
// their beacons alone. tshark dissects every frame on the air.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/miniport/tests/scripted_air_fixture.h"

namespace miniport_testing {
namespace {

using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;
namespace capability = machine::air::capability;

constexpr machine::air::MacAddress kAlpha = {0x02, 0x00, 0x00, 0x00, 0x30, 0x01};
constexpr machine::air::MacAddress kBravo = {0x02, 0x00, 0x00, 0x00, 0x30, 0x02};
constexpr machine::air::MacAddress kCharlie = {0x02, 0x00, 0x00, 0x00, 0x30, 0x03};
constexpr machine::air::MacAddress kHidden = {0x02, 0x00, 0x00, 0x00, 0x30, 0x04};

// An RSN element body: version 1, CCMP group and pairwise, PSK.
const std::vector<uint8_t> kRsnBody = {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F,
                                       0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
const std::vector<uint8_t> kGRates = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6C};
const std::vector<uint8_t> kBRates = {0x82, 0x84, 0x0B, 0x16};

PeerScript Ap(const std::string& ssid, const machine::air::MacAddress& bssid, unsigned channel) {
  PeerScript s;
  s.ssid = ssid;
  s.address = bssid;
  s.channel = channel;
  return s;
}

// The elements of an Ex entry's IEs (after the 12 bytes of fixed fields).
std::map<uint8_t, std::vector<uint8_t>> Elements(const std::vector<UCHAR>& ies) {
  std::map<uint8_t, std::vector<uint8_t>> out;
  for (size_t at = 12; at + 2 <= ies.size() && at + 2 + ies[at + 1] <= ies.size(); at += 2 + ies[at + 1]) {
    out.emplace(ies[at], std::vector<uint8_t>(ies.begin() + at + 2, ies.begin() + at + 2 + ies[at + 1]));
  }
  return out;
}

class SurveyBssidListAirTest : public ScriptedAirFixture {
 protected:
  // Three access points, two of them on one channel: an 11g one with
  // privacy; an 11b one with an RSN element and a longer beacon interval;
  // an open 11g one.
  void ThreeAps() {
    PeerScript alpha = Ap("alpha-net", kAlpha, 1);
    alpha.rates = kGRates;
    alpha.capability = capability::kEss | capability::kPrivacy;
    PeerScript bravo = Ap("bravo-net", kBravo, 6);
    bravo.rates = kBRates;
    bravo.capability = capability::kEss | capability::kPrivacy;
    bravo.rsn = kRsnBody;
    bravo.beaconIntervalTu = 200;
    PeerScript charlie = Ap("charlie-net", kCharlie, 6);
    charlie.rates = kGRates;
    AddAp(alpha);
    AddAp(bravo);
    AddAp(charlie);
  }
  std::vector<std::string> ListedBssids() {
    std::vector<std::string> bssids;
    for (const ListedBss& b : BssidList()) bssids.push_back(b.bssid);
    return bssids;
  }
};

TEST_F(SurveyBssidListAirTest, ScanListsEveryAccessPointInBothEntryFormats) {
  ThreeAps();
  ScanByOid();
  struct Expected {
    machine::air::MacAddress bssid;
    std::string ssid;
    unsigned channel;
    ULONG privacy;
    ULONG beaconTu;
    std::vector<uint8_t> rates;
    ULONG networkTypeEx;  // NDIS: DS 1 for 11b, OFDM24 3 for 11g
  };
  const Expected expected[] = {
      {kAlpha, "alpha-net", 1, 1, 100, kGRates, 3},
      {kBravo, "bravo-net", 6, 1, 200, kBRates, 1},
      {kCharlie, "charlie-net", 6, 0, 100, kGRates, 3},
  };
  for (bool ex : {false, true}) {
    Adapter()->BssidListExFormat = ex ? 1 : 0;
    const std::vector<ListedBss> list = BssidList();
    EXPECT_EQ(list.size(), 3u) << (ex ? "Ex" : "short") << " format";
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.ssid + (ex ? ", Ex format" : ", short format"));
      const ListedBss* b = Find(list, MacText(e.bssid));
      ASSERT_NE(b, nullptr) << "not listed";
      EXPECT_EQ(b->ssid, e.ssid);
      EXPECT_EQ(b->dsConfigKhz, ChannelMhz(e.channel) * 1000);
      EXPECT_EQ(b->privacy, e.privacy);
      EXPECT_EQ(b->beaconPeriod, e.beaconTu);
      EXPECT_EQ(b->infrastructureMode, 1u) << "Ndis802_11Infrastructure";
      // The Supported Rates element's rates (the first eight of the
      // script's) in both formats; the rest are in the elements.
      const size_t supported = std::min<size_t>(8, e.rates.size());
      EXPECT_EQ(b->rates, std::vector<UCHAR>(e.rates.begin(), e.rates.begin() + supported));
      EXPECT_LT(b->rssi, 0);
      if (!ex) continue;
      EXPECT_EQ(b->networkType, e.networkTypeEx);
      const auto elements = Elements(b->elements);
      ASSERT_TRUE(elements.count(0)) << "no SSID element in the IEs";
      EXPECT_EQ(std::string(elements.at(0).begin(), elements.at(0).end()), e.ssid);
      if (e.rates.size() > 8) {
        ASSERT_TRUE(elements.count(50)) << "no extended rates in the IEs";
        EXPECT_EQ(elements.at(50), std::vector<uint8_t>(e.rates.begin() + 8, e.rates.end()));
      }
      ASSERT_GE(b->elements.size(), 12u);
      EXPECT_EQ(b->elements[10] & capability::kPrivacy ? 1u : 0u, e.privacy) << "the capability in the IEs";
    }
    const ListedBss* bravo = Find(list, MacText(kBravo));
    if (ex && bravo != nullptr) {
      const auto elements = Elements(bravo->elements);
      ASSERT_TRUE(elements.count(48)) << "the RSN element is not in the IEs";
      EXPECT_EQ(elements.at(48), kRsnBody);
    }
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(SurveyBssidListAirTest, HiddenSsidAppearsOnceADirectedProbeIsAnswered) {
  ThreeAps();
  // It answers only probe requests that name its SSID, and beacons (with
  // an empty SSID) once a minute, outside the time of this test: a beacon
  // after its answer would mark the entry hidden again.
  PeerScript hidden = Ap("secret-net", kHidden, 11);
  hidden.hiding = machine::air::SsidHiding::kEmpty;
  hidden.answerWildcardProbes = false;
  hidden.beaconIntervalTu = 60000;
  hidden.tsfOffsetUs = 1000000;
  AddAp(hidden);
  ScanByOid();
  EXPECT_FALSE(Listed(MacText(kHidden))) << "listed before any probe named it";

  // The operating system names the network; the next scan probes for it.
  ASSERT_EQ(SetSsid("secret-net").status, NDIS_STATUS_SUCCESS);
  UntilSurveyEnds();
  ScanByOid();
  const auto answers = TsharkFields(capture_, {"wlan.ssid"},
                                    "wlan.fc.type_subtype == 0x0005 && wlan.sa == " + MacText(kHidden));
  ASSERT_FALSE(answers.empty()) << "the hidden access point answered no probe";
  const std::vector<ListedBss> list = BssidList();
  const ListedBss* b = Find(list, MacText(kHidden));
  ASSERT_NE(b, nullptr) << "not listed after its probe response";
  EXPECT_EQ(b->ssid, "secret-net");
  EXPECT_EQ(b->dsConfigKhz, ChannelMhz(11) * 1000);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(SurveyBssidListAirTest, AnAccessPointThatLeftAgesOutAfterThreeMoreSurveys) {
  ThreeAps();
  ScanByOid();
  ASSERT_TRUE(Listed(MacText(kBravo)));
  aps_[1]->Leave();
  // Not heard again, the entry survives three surveys and is dropped at
  // the fourth; the others stay.
  for (int survey = 1; survey <= 4; ++survey) {
    ScanByOid();
    const std::vector<std::string> listed = ListedBssids();
    const bool bravo = std::find(listed.begin(), listed.end(), MacText(kBravo)) != listed.end();
    EXPECT_EQ(bravo, survey < 4) << "survey " << survey << " after it left";
    EXPECT_NE(std::find(listed.begin(), listed.end(), MacText(kAlpha)), listed.end()) << "survey " << survey;
    EXPECT_NE(std::find(listed.begin(), listed.end(), MacText(kCharlie)), listed.end()) << "survey " << survey;
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

class PassiveSurveyBssidListAirTest : public SurveyBssidListAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"RegScanType", 1}}; }
};

TEST_F(PassiveSurveyBssidListAirTest, PassiveScanHearsTheBeaconsAndSendsNoProbe) {
  ThreeAps();
  ScanByOid();
  const auto probes = TsharkFields(capture_, {"frame.number"}, "wlan.fc.type_subtype == 0x0004");
  EXPECT_TRUE(probes.empty()) << probes.size() << " probe requests in a passive survey";
  const std::vector<std::string> listed = ListedBssids();
  for (const auto& ap : {kAlpha, kBravo, kCharlie}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), MacText(ap)), listed.end()) << MacText(ap) << " not heard";
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// The listed signal follows each access point's path loss. The level a
// card hears is the access point's 15 dBm less the loss; the card's chip
// (RfZpx6B01) reads it as s = (level + 92) * 100 / 72 and reports the CCK
// AGC gain a = 95 - 0.65 s, gains of 64 and above as a - 64 with the LNA
// byte low. The driver takes the strength back as (95 - a) * 100 / 65 and
// lists Rssi = the percent scale of (strength >> 1), less 95. Each row's
// value is that chain worked by hand.
TEST_F(SurveyBssidListAirTest, ListedRssiFollowsThePathLoss) {
  struct Row {
    double lossDb;
    machine::air::MacAddress bssid;
    unsigned channel;
    LONG rssi;
  };
  const Row rows[] = {
      {45, {0x02, 0x00, 0x00, 0x00, 0x31, 0x01}, 1, -32},   // -30 dBm: s 86, a 40, strength 84
      {60, {0x02, 0x00, 0x00, 0x00, 0x31, 0x02}, 6, -36},   // -45 dBm: s 65, a 53, strength 64
      {75, {0x02, 0x00, 0x00, 0x00, 0x31, 0x03}, 11, -49},  // -60 dBm: s 44, a 67, strength 43
      {90, {0x02, 0x00, 0x00, 0x00, 0x31, 0x04}, 6, -65},   // -75 dBm: s 23, a 81, strength 21
      {100, {0x02, 0x00, 0x00, 0x00, 0x31, 0x05}, 1, -77},  // -85 dBm: s 9, a 90, strength 7
  };
  for (const Row& r : rows) {
    PeerScript script = Ap("level-" + std::to_string(int(r.lossDb)), r.bssid, r.channel);
    script.rates = kBRates;
    script.pathLossDb = r.lossDb;
    AddAp(script);
  }
  ScanByOid();
  const std::vector<ListedBss> list = BssidList();
  LONG previous = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "path loss " << r.lossDb << " dB");
    const ListedBss* b = Find(list, MacText(r.bssid));
    ASSERT_NE(b, nullptr) << "not listed";
    EXPECT_EQ(b->rssi, r.rssi);
    if (&r != &rows[0]) {
      EXPECT_LT(b->rssi, previous) << "a weaker access point listed as strong";
    }
    previous = b->rssi;
  }
}

}  // namespace
}  // namespace miniport_testing
