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

#include "driver/mac/node/connection.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/chip/chip_registers.h"
#include "platform/kernel/miniport/miniport_host.h"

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

// The card as an access point that picks its own channel: it waits for
// the start's survey and then starts on the least used channel. With
// networks on channels 1 and 6 of the plan's 1-11, only channel 11 is out
// of reach of both (a network weighs on its own channel and the four on
// each side: 6 is five away from 11).
// With the dynamic carrier-sense threshold on (an evaluation only every
// 100 hang checks), NDIS's hang checks leave the chip's carrier-sense
// counter counting; after a survey, whose channel visits it counted too,
// the next one restarts it (0, then 0x8000), once.
class DcstSurveyAirTest : public SurveyBssidListAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"bDCST", 1}, {"DCST_EvaluatePeriod", 100}}; }
  // The counter at `count` (as the chip counted), then the next hang check
  // of NDIS: the counter as that check leaves it.
  uint32_t CounterAfterNextHangCheck(uint16_t count) {
    card_->Chip().Write(machine::chip::kRegCcaCounter, count, 2);
    const unsigned calls = kernel::PeriodicHangCheckCounts(miniport_).Calls;
    EXPECT_TRUE(RunUntil(5000, [&](AdapterContext*) { return kernel::PeriodicHangCheckCounts(miniport_).Calls > calls; }));
    return Stored(machine::chip::kRegCcaCounter);
  }
};

TEST_F(DcstSurveyAirTest, TheHangCheckAfterASurveyRestartsTheCarrierSenseCounter) {
  // The start's own connect attempts survey too: once a hang check comes
  // with no survey before it, the counter counts on.
  bool countsOn = false;
  for (int check = 0; check < 10 && !countsOn; ++check) countsOn = CounterAfterNextHangCheck(0x0123) == 0x0123u;
  ASSERT_TRUE(countsOn) << "every hang check restarted the counter";
  // The survey's set-up asks the next hang check to restart the counter.
  // NDIS's own two-second checks go on meanwhile, so that check may come
  // while the survey still runs, and one may come between the counter's
  // write and the scan request: one of the first two checks from the
  // write on restarts it.
  card_->Chip().Write(machine::chip::kRegCcaCounter, 0x0123, 2);
  const unsigned before = kernel::PeriodicHangCheckCounts(miniport_).Calls;
  ScanByOid();
  EXPECT_TRUE(RunUntil(10000, [&](AdapterContext*) {
    return Stored(machine::chip::kRegCcaCounter) == 0x8000u ||
           kernel::PeriodicHangCheckCounts(miniport_).Calls >= before + 2;
  }));
  EXPECT_EQ(Stored(machine::chip::kRegCcaCounter), 0x8000u) << "restarted after the survey";
  // Restarted once: the card's own connect attempts may survey again
  // before a later check (when depends on the threads' turns), but a
  // check with no survey before it leaves the counter counting.
  bool countsOnAgain = false;
  for (int check = 0; check < 10 && !countsOnAgain; ++check)
    countsOnAgain = CounterAfterNextHangCheck(0x0123) == 0x0123u;
  EXPECT_TRUE(countsOnAgain) << "every hang check after the survey restarted the counter";
}

TEST_F(SurveyBssidListAirTest, AnAccessPointThatPicksItsChannelStartsOnTheLeastUsedOneWhenTheSurveyEnds) {
  AddAp(Ap("alpha-net", kAlpha, 1));
  AddAp(Ap("bravo-net", kBravo, 6));
  AdapterContext* a = Adapter();
  ASSERT_EQ(a->ScanChannelCount, 11) << "a plan of channels 1-11 is assumed";
  NdisAcquireSpinLock(&a->AdapterLock);
  a->ActingAsAp = 1;
  a->ChannelAutoSel = 1;
  NdisReleaseSpinLock(&a->AdapterLock);
  MacInitialConnect(a);
  EXPECT_EQ(a->ActingAsAp, 0) << "the access point does not wait for the survey";
  ASSERT_TRUE(a->SurveyRunning) << "no survey to pick the channel";
  UntilSurveyEnds();
  Settle(500000);
  EXPECT_EQ(a->ActingAsAp, 1) << "the access point did not start when the survey ended";
  const auto beacons = TsharkFields(capture_, {"wlan_radio.frequency", "wlan.ds.current_channel", "wlan.fixed.capabilities.ess"},
                                    "wlan.fc.type_subtype == 0x0008 && wlan.sa == " + AddressText(a->CurrentAddress));
  ASSERT_FALSE(beacons.empty()) << "the access point sends no beacon";
  for (const auto& b : beacons) {
    EXPECT_EQ(b[0], std::to_string(ChannelMhz(11)));
    EXPECT_EQ(b[1], "11");
    EXPECT_TRUE(b[2] == "1" || b[2] == "True") << b[2];
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// A wireless mode set while a survey runs is applied when the survey ends
// (cut short by the request): the card leaves its network and takes the
// new mode; connected again, it offers 802.11b rates only.
TEST_F(SurveyBssidListAirTest, AWirelessModeSetDuringASurveyIsAppliedWhenItEndsAndTheCardConnectsAgain) {
  PeerScript alpha = Ap("alpha-net", kAlpha, 1);
  alpha.rates = kGRates;
  AddAp(alpha);
  auto connected = [](AdapterContext* a) { return a->LinkUp != 0 && a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT; };
  ScanByOid();
  ASSERT_EQ(SetSsid("alpha-net").status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(RunUntil(10000, connected)) << "not connected";
  AdapterContext* a = Adapter();
  ASSERT_EQ(a->CurrentWirelessMode, 4) << "802.11b/g before the change";
  const std::string card = AddressText(a->CurrentAddress);
  const std::string fromCard = "wlan.sa == " + card + " && wlan.fc.retry == 0 && ";
  const size_t associations = TsharkFields(capture_, {"frame.number"}, fromCard + "wlan.fc.type_subtype == 0x0000").size();
  ASSERT_EQ(associations, 1u);
  Settle(1500000);  // a scan right after the association is dropped
  ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(a->SurveyRunning);
  Settle(100000);
  ASSERT_TRUE(a->SurveyRunning) << "the survey ended before the mode was set";
  ASSERT_EQ(Set(miniport_, OID_ZX_WIRELESS_MODE, {2}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a->CurrentWirelessMode, 4) << "applied before the survey's end";
  ASSERT_TRUE(RunUntil(10000, [](AdapterContext* x) { return x->SurveyRunning == 0; }));
  EXPECT_EQ(a->CurrentWirelessMode, 2) << "the new mode is not applied";
  EXPECT_EQ(a->LinkUp, 0) << "still on the old link";
  EXPECT_EQ(a->MediaStatus, static_cast<NDIS_STATUS>(NDIS_STATUS_MEDIA_DISCONNECT));
  // The lists were emptied with the change, so its own connect finds
  // nothing; the next scan and SSID connect in the new mode.
  ScanByOid();
  ASSERT_EQ(SetSsid("alpha-net").status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(RunUntil(10000, connected)) << "not connected again";
  const auto requests = TsharkFields(capture_, {"wlan.supported_rates", "wlan.extended_supported_rates"},
                                     fromCard + "wlan.fc.type_subtype == 0x0000");
  EXPECT_EQ(requests.back()[0], "0x82,0x84,0x8b,0x96") << "the access point's 802.11b rates";
  EXPECT_EQ(requests.back()[1], "");
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// 802.11b only: the survey ends without the link parameters being put
// back. A scan for one SSID by the vendor OID probes once per channel,
// with that SSID; the next survey, asked for by the operating system, is
// a plain one again: a directed and a broadcast probe on each channel.
class BOnlySurveyBssidListAirTest : public SurveyBssidListAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"WirelessMode", 2}}; }
};

TEST_F(BOnlySurveyBssidListAirTest, AScanForOneSsidProbesOnceAndTheNextSurveyTwicePerChannel) {
  PeerScript alpha = Ap("alpha-net", kAlpha, 1);
  alpha.rates = kBRates;
  AddAp(alpha);
  AdapterContext* a = Adapter();
  ASSERT_EQ(a->CurrentWirelessMode, 2);
  const std::string probes = "wlan.fc.type_subtype == 0x0004 && wlan.sa == " + AddressText(a->CurrentAddress);
  const size_t before = TsharkFields(capture_, {"frame.number"}, probes).size();
  std::vector<UCHAR> record = {9, 0, 0, 0};
  for (char c : std::string("alpha-net")) record.push_back(static_cast<UCHAR>(c));
  ASSERT_EQ(Set(miniport_, OID_ZX_SCAN_SSID, record).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(a->SurveyRunning);
  UntilSurveyEnds();
  Settle(1500000);  // the connect that followed, and the second after it
  ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(a->SurveyRunning);
  UntilSurveyEnds();
  const auto rows = TsharkFields(capture_, {"wlan_radio.frequency", "wlan.ssid", "frame.time_relative"}, probes);
  ASSERT_GT(rows.size(), before);
  // The two surveys: split at the longest gap between probes.
  size_t split = before + 1;
  for (size_t i = before + 1; i < rows.size(); ++i) {
    if (std::stod(rows[i][2]) - std::stod(rows[i - 1][2]) > std::stod(rows[split][2]) - std::stod(rows[split - 1][2])) {
      split = i;
    }
  }
  const std::string named = Hex(std::vector<uint8_t>{'a', 'l', 'p', 'h', 'a', '-', 'n', 'e', 't'});
  std::map<std::string, int> first, second;
  for (size_t i = before; i < rows.size(); ++i) {
    if (i < split) {
      EXPECT_EQ(rows[i][1], named) << "a broadcast probe in the scan for one SSID";
      ++first[rows[i][0]];
    } else {
      ++second[rows[i][0]];
    }
  }
  const int passes = a->RfChipType == RfZpx6B01 || a->RfChipType == RfZpx6B01v2 ? 2 : 1;
  EXPECT_EQ(first.size(), static_cast<size_t>(a->ScanChannelCount));
  EXPECT_EQ(second.size(), static_cast<size_t>(a->ScanChannelCount));
  for (const auto& [mhz, n] : first) EXPECT_EQ(n, passes) << mhz << " MHz, the scan for one SSID";
  for (const auto& [mhz, n] : second) EXPECT_EQ(n, 2 * passes) << mhz << " MHz, the next survey";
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
