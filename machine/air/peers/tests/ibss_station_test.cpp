// The scripted IBSS station on the air, judged by tshark: beacons in IBSS
// form after a random delay of whole slots within 2 * aCWmin of each TBTT,
// one station's beacon standing for the other's; the probe response from
// the station that sent the last beacon; a later (older) TSF adopted and
// the merge onto the older IBSS of the same SSID; data both ways.
#include "machine/air/peers/ibss_station.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "machine/air/tests/peer_air_fixture.h"

namespace machine::air {
namespace {

using testing::TsharkProblems;

class IbssStationTest : public PeerAirTest {};

constexpr MacAddress kIbss = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr MacAddress kA = {0x02, 0, 0, 0, 0x0D, 0x01};
constexpr MacAddress kB = {0x02, 0, 0, 0, 0x0D, 0x02};

PeerScript Ibss(const MacAddress& self, std::optional<MacAddress> bssid, int64_t tsfOffsetUs) {
  PeerScript s = Script("Adhoc", 6, self);
  s.bssid = bssid;
  s.tsfOffsetUs = tsfOffsetUs;
  s.atimWindowTu = 5;
  return s;
}

TEST_F(IbssStationTest, BeaconsAfterARandomDelayOfSlotsFromOneStationAPeriod) {
  // Both keep the TSF of the machine clock, so their TBTTs coincide.
  IbssStation a(medium, "a", Ibss(kA, kIbss, 0));
  IbssStation b(medium, "b", Ibss(kB, kIbss, 0));
  const uint64_t start = NowUs();
  RunForMs(3000);
  // A probe request for any SSID: the station that beaconed last answers.
  AckingPeer prober(medium, "prober", MacAddress{2, 0, 0, 0, 0x0B, 1}, 2437);
  const uint64_t probedAt = NowUs();
  Send(prober, {Scapy({"probes", Text(kIbss), "Adhoc"}).at(0)});

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  const auto rows = Fields({"radiotap.mactime", "wlan.ta", "wlan.bssid", "wlan.fixed.capabilities.ibss",
                            "wlan.fixed.capabilities.ess", "wlan.ibss.atim_windows", "wlan.tim.dtim_count",
                            "wlan.fixed.timestamp", "wlan.ssid", "wlan.fc.type_subtype"},
                           "wlan.fc.type_subtype == 0x0008 || wlan.fc.type_subtype == 0x0005");
  const uint64_t periodUs = 102400;
  std::map<uint64_t, std::vector<std::string>> byPeriod;  // TBTT -> senders
  std::string lastBeaconer;
  std::vector<std::string> responders;
  for (const auto& r : rows) {
    const uint64_t mactime = std::stoull(r[0]);
    EXPECT_EQ(r[2], Text(kIbss));
    EXPECT_EQ(r[3], "1");
    EXPECT_EQ(r[4], "0");
    EXPECT_EQ(r[5], "0x0005") << "the IBSS parameter set's ATIM window";
    EXPECT_EQ(r[6], "") << "no TIM";
    EXPECT_EQ(r[8], "4164686f63");  // "Adhoc"
    // The TSF of the machine clock when the timestamp left: 24 bytes at 1 Mb/s.
    EXPECT_EQ(std::stoull(r[7]), mactime + 192);
    if (r[9] == "0x0005") {
      EXPECT_GT(mactime, probedAt);
      responders.push_back(r[1]);
      continue;
    }
    // The PPDU begins a whole number of 20 us slots, 0 to 62, after TBTT.
    const uint64_t ppdu = mactime - 192;
    const uint64_t tbtt = ppdu / periodUs * periodUs;
    const uint64_t delay = ppdu - tbtt;
    EXPECT_EQ(delay % 20, 0u) << mactime;
    EXPECT_LE(delay, 62u * 20) << mactime;
    byPeriod[tbtt].push_back(r[1]);
    lastBeaconer = r[1];
  }
  const uint64_t tbtts = (probedAt - 1) / periodUs - start / periodUs;
  EXPECT_EQ(byPeriod.size(), tbtts) << "a beacon at every TBTT";
  std::set<std::string> senders;
  for (const auto& [tbtt, who] : byPeriod) {
    senders.insert(who.begin(), who.end());
    // The other's delay stops while a beacon is on the air, which is heard
    // before it runs out: one beacon a period.
    EXPECT_EQ(who.size(), 1u) << tbtt;
  }
  EXPECT_EQ(senders, (std::set<std::string>{Text(kA), Text(kB)})) << "both stations beacon in turn";
  EXPECT_EQ(responders, std::vector<std::string>{lastBeaconer});
}

TEST_F(IbssStationTest, AdoptsALaterTsfMergesOntoTheOlderIbssAndExchangesData) {
  // `older` has run for ten seconds longer: its TSF is later. `younger`
  // started an IBSS of its own with the same SSID.
  const int64_t tenSeconds = 10'000'000;
  IbssStation older(medium, "older", Ibss(kA, kIbss, tenSeconds));
  IbssStation younger(medium, "younger", Ibss(kB, std::nullopt, 0));
  const MacAddress own = younger.Bssid();
  EXPECT_NE(own, kIbss);
  EXPECT_EQ(own[0] & 0x03, 0x02) << "an individual, locally administered BSSID";
  RunForMs(1000);
  EXPECT_EQ(younger.Bssid(), kIbss);
  EXPECT_EQ(older.Bssid(), kIbss);
  const int64_t apart = int64_t(younger.TsfUs()) - int64_t(older.TsfUs());
  EXPECT_LE(std::abs(apart), 2) << "the TSF adopted";

  DistributionEndpoint hostA, hostB;
  older.SetHost(&hostA);
  younger.SetHost(&hostB);
  std::vector<uint8_t> toA(kA.begin(), kA.end());
  toA.insert(toA.end(), kB.begin(), kB.end());
  toA.insert(toA.end(), {0x88, 0xB5, 'h', 'e', 'l', 'l', 'o'});
  std::vector<uint8_t> toAll(kBroadcast.begin(), kBroadcast.end());
  toAll.insert(toAll.end(), kA.begin(), kA.end());
  toAll.insert(toAll.end(), {0x88, 0xB5, 'a', 'l', 'l'});
  const uint64_t from = NowUs();
  EXPECT_TRUE(younger.FromHost(toA));
  EXPECT_TRUE(older.FromHost(toAll));
  RunForMs(10);
  EXPECT_EQ(hostA.Take(), std::vector<std::vector<uint8_t>>{toA});
  EXPECT_EQ(hostB.Take(), std::vector<std::vector<uint8_t>>{toAll});

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  // The younger station's own IBSS until it heard the older one's beacon;
  // then only the older BSSID.
  const auto beacons = Fields({"radiotap.mactime", "wlan.ta", "wlan.bssid"}, "wlan.fc.type_subtype == 0x0008");
  bool merged = false;
  for (const auto& r : beacons) {
    if (r[2] == Text(kIbss) && r[1] == Text(kA)) merged = true;
    if (merged) {
      EXPECT_EQ(r[2], Text(kIbss)) << r[0];
    }
  }
  const auto data = Fields({"wlan.fc.ds", "wlan.da", "wlan.sa", "wlan.bssid", "data.data"},
                           "wlan.fc.type_subtype == 0x0020 && radiotap.mactime > " + std::to_string(from));
  EXPECT_EQ(data, (std::vector<std::vector<std::string>>{
                      {"0x00", Text(kA), Text(kB), Text(kIbss), "68656c6c6f"},
                      {"0x00", "ff:ff:ff:ff:ff:ff", Text(kA), Text(kIbss), "616c6c"}}));
  const auto acks = Fields({"wlan.ra"}, "wlan.fc.type_subtype == 0x001d && radiotap.mactime > " + std::to_string(from));
  EXPECT_EQ(acks, (std::vector<std::vector<std::string>>{{Text(kB)}})) << "the unicast frame acknowledged";
}

}  // namespace
}  // namespace machine::air
