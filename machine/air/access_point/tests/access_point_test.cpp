// The scripted access point on the air, judged by tshark: beacons at every
// TBTT of its TSF with the timestamp the standard says and the scripted
// elements; probe responses to the wildcard and its own SSID only; open
// and shared-key authentication (the challenge encrypted by scapy),
// association ids, each scripted refusal and silence, the later
// deauthentication, leaving the air; data relayed between stations and the
// distribution system; frames held for dozing stations. Station frames are built by scapy.
#include "machine/air/access_point/access_point.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "machine/air/tests/peer_air_fixture.h"

namespace machine::air {
namespace {

using kernel::Clock;
using testing::TsharkProblems;

class AccessPointTest : public PeerAirTest {};

TEST_F(AccessPointTest, BeaconsAtEveryTbttOfItsTsfWithTheScriptedElements) {
  struct Case {
    std::string name;
    PeerScript script;
    std::string ssidHex;    // the SSID element's body in the beacon
    unsigned firstBitUs;    // from the MPDU's first bit to the timestamp's, by the rate's timing
    std::string freq;
  };
  std::vector<Case> cases;
  {
    PeerScript s = Script("Home Net", 6, {0x02, 0, 0, 0, 0x01, 0x01});
    s.beaconIntervalTu = 100;
    s.tsfOffsetUs = 12345;
    s.capability = 0x0431;
    s.dtimPeriod = 3;
    s.erp = 0x02;
    s.country = {'D', 'E', ' ', 1, 13, 20};
    s.rsn = {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04,
             0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
    // 24 bytes at 1 Mb/s: 8 us a byte.
    cases.push_back({"visible", s, Hex(std::vector<uint8_t>(s.ssid.begin(), s.ssid.end())), 192, "2437"});
  }
  {
    PeerScript s = Script("Hidden", 6, {0x02, 0, 0, 0, 0x01, 0x02});
    s.beaconIntervalTu = 200;
    s.hiding = SsidHiding::kEmpty;
    s.tsfOffsetUs = -40000;
    cases.push_back({"hidden empty", s, "", 192, "2437"});
  }
  {
    PeerScript s = Script("Zeroed", 11, {0x02, 0, 0, 0, 0x01, 0x03});
    s.hiding = SsidHiding::kZeros;
    s.wpa = {0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00,
             0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02};
    cases.push_back({"hidden zeros", s, "000000000000", 192, "2462"});
  }
  {
    PeerScript s = Script("Five", 36, {0x02, 0, 0, 0, 0x01, 0x04});
    // 6 Mb/s OFDM: 24 bits a 4 us symbol; the timestamp's first bit is bit
    // 16 + 192 of SERVICE and PSDU, in symbol 8 after the SIGNAL field.
    cases.push_back({"5 GHz", s, Hex(std::vector<uint8_t>(s.ssid.begin(), s.ssid.end())), 32, "5180"});
  }
  std::vector<std::unique_ptr<AccessPoint>> aps;
  for (const Case& c : cases) aps.push_back(std::make_unique<AccessPoint>(medium, c.name, c.script));
  const uint64_t startUs = NowUs();
  RunForMs(1000);
  aps.clear();

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  // One tshark run for all: the BSSID last, each access point's rows picked by it.
  const auto all = Fields(
        {"radiotap.mactime", "wlan.fixed.timestamp", "wlan.fixed.beacon", "wlan.fixed.capabilities",
         "wlan.ssid", "wlan.tag.length", "wlan.ds.current_channel", "wlan.tim.dtim_count",
         "wlan.tim.dtim_period", "wlan.erp_info", "wlan.country_info.code", "wlan.rsn.version",
         "wlan.wfa.ie.wpa.version", "radiotap.channel.freq", "wlan.da", "wlan.supported_rates",
         "wlan.extended_supported_rates", "wlan.bssid"},
        "wlan.fc.type_subtype == 0x0008");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerScript& s = c.script;
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : all)
      if (r.back() == Text(s.address)) rows.push_back(r);
    const uint64_t periodUs = uint64_t(s.beaconIntervalTu) * 1024;
    ASSERT_GE(rows.size(), 1000000 / periodUs) << "beacons in a second";
    ASSERT_LE(rows.size(), 1000000 / periodUs + 1);
    uint64_t previous = 0;
    for (const auto& row : rows) {
      const uint64_t mactime = std::stoull(row[0]);
      const uint64_t timestamp = std::stoull(row[1]);
      EXPECT_EQ(timestamp, mactime + c.firstBitUs + s.tsfOffsetUs) << "the TSF when the timestamp is sent";
      // The PPDU starts at TBTT: the preamble before the MPDU's first bit.
      const uint64_t preambleUs = c.freq == "5180" ? 20 : 192;
      const int64_t tbtt = int64_t(mactime - preambleUs) + s.tsfOffsetUs;
      EXPECT_EQ(tbtt % int64_t(periodUs), 0) << mactime;
      if (previous != 0) {
        EXPECT_EQ(mactime - previous, periodUs);
      }
      previous = mactime;
      EXPECT_GE(mactime, startUs);
      EXPECT_EQ(row[2], std::to_string(s.beaconIntervalTu));
      EXPECT_EQ(std::stoul(row[3], nullptr, 16), BssCapability(s, false));
      EXPECT_EQ(row[6], std::to_string(s.channel));
      EXPECT_EQ(row[13], c.freq);
      EXPECT_EQ(row[14], "ff:ff:ff:ff:ff:ff");
    }
    const auto& row = rows[0];
    // The SSID element's length, first in the element list.
    EXPECT_EQ(row[5].substr(0, row[5].find(',')), std::to_string(c.ssidHex.size() / 2));
    if (c.name == "visible") {
      EXPECT_EQ(row[4], c.ssidHex);
      EXPECT_EQ(row[8], "3");
      EXPECT_EQ(row[9], "0x02");
      EXPECT_EQ(row[10], "DE");
      EXPECT_EQ(row[11], "1");
      EXPECT_EQ(row[12], "");
      // The DTIM count falls by one a beacon: 2, 1, 0, 2, ...
      for (size_t i = 1; i < rows.size(); ++i) {
        const int before = std::stoi(rows[i - 1][7]), now = std::stoi(rows[i][7]);
        EXPECT_EQ(now, before == 0 ? 2 : before - 1);
      }
    }
    if (c.name == "hidden zeros") {
      EXPECT_EQ(row[12], "1");
      EXPECT_EQ(row[11], "");
    }
    if (c.freq == "2437" || c.freq == "2462") {
      // The 802.11b/g set: four basic CCK rates, then OFDM, four of them extended.
      EXPECT_EQ(row[15], "0x82,0x84,0x8b,0x96,0x0c,0x12,0x18,0x24");
      EXPECT_EQ(row[16], "0x30,0x48,0x60,0x6c");
      if (c.name != "visible") {
        EXPECT_EQ(row[9], "0x00");
      }
    } else {
      EXPECT_EQ(row[15], "0x8c,0x12,0x98,0x24,0xb0,0x48,0x60,0x6c");
      EXPECT_EQ(row[16], "");
      EXPECT_EQ(row[9], "") << "no ERP element at 5 GHz";
    }
  }
}

TEST_F(AccessPointTest, ProbeResponsesToTheWildcardAndItsOwnSsidOnly) {
  const auto probes = Scapy({"probes", Text(kBssid), "Lab"});
  ASSERT_EQ(probes.size(), 6u);
  // The visible access point first, then the hidden one, on one capture.
  uint64_t hiddenFrom = 0;
  for (bool hidden : {false, true}) {
    if (hidden) hiddenFrom = NowUs();
    PeerScript s = Script("Lab", 1);
    if (hidden) s.hiding = SsidHiding::kZeros;
    auto ap = std::make_unique<AccessPoint>(medium, "ap", s);
    std::vector<std::unique_ptr<AckingPeer>> stations;
    for (uint8_t n = 1; n <= 6; ++n)
      stations.push_back(std::make_unique<AckingPeer>(medium, "station", MacAddress{2, 0, 0, 0, 0x0B, n}, 2412));
    for (size_t i = 0; i < probes.size(); ++i) Send(*stations[i], {probes[i]});
  }

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  const auto rows = Fields({"radiotap.mactime", "wlan.fc.type_subtype", "wlan.ra", "wlan.ssid",
                            "wlan.fixed.beacon", "wlan.ds.current_channel", "wlan.tim.dtim_count",
                            "wlan.fixed.timestamp"},
                           "wlan.fc.type_subtype == 0x0005 || wlan.fc.type_subtype == 0x001d");
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "visible");
    std::vector<std::string> answered;
    size_t acksToAp = 0, acksToStation4 = 0, otherAcks = 0;
    for (const auto& r : rows) {
      const uint64_t mactime = std::stoull(r[0]);
      if ((mactime >= hiddenFrom) != hidden) continue;
      if (r[1] == "0x001d") {
        (r[2] == Text(kBssid) ? acksToAp : r[2] == "02:00:00:00:0b:04" ? acksToStation4 : otherAcks)++;
        continue;
      }
      answered.push_back(r[2]);
      EXPECT_EQ(r[3], "4c6162") << "a probe response names the SSID (Lab)";
      EXPECT_EQ(r[4], "100");
      EXPECT_EQ(r[5], "1");
      EXPECT_EQ(r[6], "") << "no TIM in a probe response";
      EXPECT_EQ(std::stoull(r[7]), mactime + 192) << "the TSF when the timestamp is sent";
    }
    // Station 1 asked for any SSID (answered unless hidden), station 2 for
    // this one and station 4 the wildcard of this BSSID; 3 for another SSID,
    // 5 another BSSID and 6 another BSSID in address 3.
    const std::vector<std::string> expected =
        hidden ? std::vector<std::string>{"02:00:00:00:0b:02"}
               : std::vector<std::string>{"02:00:00:00:0b:01", "02:00:00:00:0b:02", "02:00:00:00:0b:04"};
    EXPECT_EQ(answered, expected);
    // Each response was acknowledged by its station, and the access point
    // acknowledged the one probe addressed to it.
    EXPECT_EQ(acksToAp, expected.size());
    EXPECT_EQ(acksToStation4, 1u);
    EXPECT_EQ(otherAcks, 0u);
  }
}


// The frames the access point sent a station, beacons and ACKs left out:
// subtype, status or reason code, association id, challenge length.
struct Answered {
  std::string subtype;
  std::string code;
  std::string aid;
  std::string algorithmAndSequence;
  bool operator==(const Answered&) const = default;
};
void PrintTo(const Answered& a, std::ostream* os) {
  *os << "{" << a.subtype << " " << a.code << " " << a.aid << " " << a.algorithmAndSequence << "}";
}

TEST_F(AccessPointTest, OpenSystemAuthenticationAndAssociationWithAssociationIds) {
  auto ap = std::make_unique<AccessPoint>(medium, "ap", Script("Lab", 1));
  AckingPeer one(medium, "one", kStation, 2412);
  AckingPeer two(medium, "two", kStation2, 2412);
  const MacAddress kThree = {0x02, 0, 0, 0, 0x0A, 0x03};
  AckingPeer three(medium, "three", kThree, 2412);
  const auto built = Scapy(std::vector<std::vector<std::string>>{
      {"join", Text(kStation), Text(kBssid), "Lab", "0"},
      {"join", Text(kStation2), Text(kBssid), "Lab", "0", "reassoc", "02:00:00:00:0e:0e"},
      {"assoc", Text(kThree), Text(kBssid), "Lab"},
      {"assoc", Text(kStation), Text(kBssid), "Lab", "reassoc", Text(kBssid)},
      {"goodbye", Text(kStation), Text(kBssid), "deauth", "3"}});
  Send(one, built[0]);
  Send(two, built[1]);
  // Association without authentication: a class 2 frame from a station
  // not authenticated.
  Send(three, built[2]);
  auto stations = ap->Stations();
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0].address, kStation);
  EXPECT_TRUE(stations[0].associated);
  EXPECT_EQ(stations[0].aid, 1);
  EXPECT_EQ(stations[0].listenInterval, 10);
  EXPECT_EQ(stations[1].address, kStation2);
  EXPECT_EQ(stations[1].aid, 2);
  // Reassociation keeps the station's id; a deauthentication frees it.
  Send(one, built[3]);
  EXPECT_EQ(ap->Stations().at(0).aid, 1);
  Send(one, built[4]);
  stations = ap->Stations();
  ASSERT_EQ(stations.size(), 1u);
  EXPECT_EQ(stations[0].address, kStation2);
  ap.reset();

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  const auto rows = Fields({"wlan.da", "wlan.fc.type_subtype", "wlan.fixed.status_code",
                            "wlan.fixed.reason_code", "wlan.fixed.aid", "wlan.fixed.auth.alg",
                            "wlan.fixed.auth_seq", "wlan.fixed.capabilities", "wlan.supported_rates",
                            "wlan.extended_supported_rates"},
                           "wlan.sa == " + Text(kBssid) + " && wlan.fc.type == 0 && wlan.fc.type_subtype != 0x0008");
  std::map<std::string, std::vector<Answered>> to;
  for (const auto& r : rows) {
    to[r[0]].push_back({r[1], r[2] + r[3], r[4], r[5] + "/" + r[6]});
    if (r[1] == "0x0001" || r[1] == "0x0003") {
      EXPECT_EQ(r[7], "0x0001");
      EXPECT_EQ(r[8], "0x82,0x84,0x8b,0x96,0x0c,0x12,0x18,0x24");
      EXPECT_EQ(r[9], "0x30,0x48,0x60,0x6c");
    }
  }
  EXPECT_EQ(to[Text(kStation)], (std::vector<Answered>{{"0x000b", "0x0000", "", "0/0x0002"},
                                                       {"0x0001", "0x0000", "0x0001", "/"},
                                                       {"0x0003", "0x0000", "0x0001", "/"}}));
  EXPECT_EQ(to[Text(kStation2)], (std::vector<Answered>{{"0x000b", "0x0000", "", "0/0x0002"},
                                                        {"0x0003", "0x0000", "0x0002", "/"}}));
  EXPECT_EQ(to[Text(kThree)], (std::vector<Answered>{{"0x000c", "0x0006", "", "/"}}));
}

TEST_F(AccessPointTest, SharedKeyAuthenticationChecksTheEncryptedChallenge) {
  PeerScript s = Script("Lab", 1);
  s.sharedKeyAuth = true;
  s.wep = true;
  s.wepKeys[0] = {'a', 'b', 'c', 'd', 'e'};
  auto ap = std::make_unique<AccessPoint>(medium, "ap", s);
  const MacAddress kThree = {0x02, 0, 0, 0, 0x0A, 0x03}, kFour = {0x02, 0, 0, 0, 0x0A, 0x04};
  AckingPeer right(medium, "right key", kStation, 2412);
  AckingPeer wrong(medium, "wrong key", kStation2, 2412);
  AckingPeer early(medium, "third frame first", kThree, 2412);
  AckingPeer open(medium, "open system", kFour, 2412);
  const auto first = Scapy(std::vector<std::vector<std::string>>{
      {"join", Text(kStation), Text(kBssid), "Lab", "1"},
      {"join", Text(kStation2), Text(kBssid), "Lab", "1"},
      {"join", Text(kFour), Text(kBssid), "Lab", "0"}});
  Send(right, {first[0].at(0)});
  Send(wrong, {first[1].at(0)});
  // The challenge each station got, as tshark reads it.
  std::map<std::string, std::string> challenges;
  for (const auto& r : Fields({"wlan.da", "wlan.tag.challenge_text"}, "wlan.fixed.auth_seq == 2"))
    challenges[r[0]] = r[1];
  const std::string challenge = challenges[Text(kStation)], other = challenges[Text(kStation2)];
  ASSERT_EQ(challenge.size(), 2 * kChallengeBytes);
  ASSERT_EQ(other.size(), 2 * kChallengeBytes);
  EXPECT_NE(challenge, other) << "each station gets its own challenge";
  EXPECT_TRUE(ap->Stations().empty()) << "no station is authenticated before its third frame";
  const auto third = Scapy(std::vector<std::vector<std::string>>{
      {"shared3", Text(kStation), Text(kBssid), "abcde", "010203", challenge},
      {"shared3", Text(kStation2), Text(kBssid), "abcdf", "040506", other},
      {"shared3", Text(kThree), Text(kBssid), "abcde", "070809", challenge}});
  Send(right, third[0]);
  Send(wrong, third[1]);
  Send(early, third[2]);
  Send(open, {first[2].at(0)});
  const auto stations = ap->Stations();
  ASSERT_EQ(stations.size(), 1u);
  EXPECT_EQ(stations[0].address, kStation);
  EXPECT_FALSE(stations[0].associated);
  ap.reset();

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  const auto rows = Fields({"wlan.da", "wlan.fixed.auth.alg", "wlan.fixed.auth_seq", "wlan.fixed.status_code"},
                           "wlan.sa == " + Text(kBssid) + " && wlan.fc.type_subtype == 0x000b");
  std::map<std::string, std::string> status;
  for (const auto& r : rows) status[r[0]] += r[1] + "/" + r[2] + "/" + r[3] + " ";
  EXPECT_EQ(status[Text(kStation)], "1/0x0002/0x0000 1/0x0004/0x0000 ");
  EXPECT_EQ(status[Text(kStation2)], "1/0x0002/0x0000 1/0x0004/0x000f ") << "challenge failure";
  EXPECT_EQ(status[Text(kThree)], "1/0x0004/0x000e ") << "out of sequence";
  EXPECT_EQ(status[Text(kFour)], "0/0x0002/0x000d ") << "open system refused by a shared-key access point";
}

TEST_F(AccessPointTest, EveryScriptedAnswerRefusalAndLaterDrop) {
  struct Case {
    std::string name;
    std::function<void(PeerScript&)> script;
    std::vector<Answered> answered;  // what the station got, in order
    bool associated;
  };
  const std::vector<Case> cases = {
      {"accepted", [](PeerScript&) {},
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0000", "0x0001", "/"}}, true},
      {"authentication refused", [](PeerScript& s) { s.auth = Answer::kRefuse; s.authStatus = 17; },
       {{"0x000b", "0x0011", "", "0/0x0002"}, {"0x000c", "0x0006", "", "/"}}, false},
      {"authentication never answered", [](PeerScript& s) { s.auth = Answer::kSilent; },
       {{"0x000c", "0x0006", "", "/"}}, false},
      {"association refused, unspecified", [](PeerScript& s) { s.assoc = Answer::kRefuse; s.assocStatus = 1; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0001", "0x0000", "/"}}, false},
      {"association refused, capabilities", [](PeerScript& s) { s.assoc = Answer::kRefuse; s.assocStatus = 10; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x000a", "0x0000", "/"}}, false},
      {"association refused, full", [](PeerScript& s) { s.assoc = Answer::kRefuse; s.assocStatus = 17; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0011", "0x0000", "/"}}, false},
      {"association refused, rates", [](PeerScript& s) { s.assoc = Answer::kRefuse; s.assocStatus = 18; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0012", "0x0000", "/"}}, false},
      {"association never answered", [](PeerScript& s) { s.assoc = Answer::kSilent; },
       {{"0x000b", "0x0000", "", "0/0x0002"}}, false},
      {"a basic rate the station lacks", [](PeerScript& s) { s.rates = {0x82, 0x84, 0x8B, 0x96, 0xAC /* 22 Mb/s */}; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0012", "0x0000", "/"}}, false},
      {"deauthenticated later",
       [](PeerScript& s) { s.dropAfter = LaterDrop{100000, reason::kInactivity, true}; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0000", "0x0001", "/"}, {"0x000c", "0x0004", "", "/"}},
       false},
      {"disassociated later",
       [](PeerScript& s) { s.dropAfter = LaterDrop{100000, reason::kLeftBss, false}; },
       {{"0x000b", "0x0000", "", "0/0x0002"}, {"0x0001", "0x0000", "0x0001", "/"}, {"0x000a", "0x0008", "", "/"}},
       false},
  };
  const auto join = Scapy({"join", Text(kStation), Text(kBssid), "Lab", "0"});
  std::vector<uint64_t> starts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    starts.push_back(NowUs());
    PeerScript s = Script("Lab", 1);
    c.script(s);
    AccessPoint ap(medium, "ap", s);
    AckingPeer station(medium, "station", kStation, 2412);
    Send(station, join);
    RunForMs(150);
    const auto stations = ap.Stations();
    EXPECT_EQ(!stations.empty() && stations[0].associated, c.associated);
  }
  starts.push_back(NowUs());

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  const auto rows = Fields({"radiotap.mactime", "wlan.fc.type_subtype", "wlan.fixed.status_code",
                            "wlan.fixed.reason_code", "wlan.fixed.aid", "wlan.fixed.auth.alg",
                            "wlan.fixed.auth_seq"},
                           "wlan.da == " + Text(kStation) + " && wlan.fc.type == 0");
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::vector<Answered> got;
    uint64_t assocAt = 0, dropAt = 0;
    for (const auto& r : rows) {
      const uint64_t t = std::stoull(r[0]);
      if (t < starts[i] || t >= starts[i + 1]) continue;
      got.push_back({r[1], r[2] + r[3], r[4], r[5] + "/" + r[6]});
      if (r[1] == "0x0001") assocAt = t;
      if (r[1] == "0x000c" || r[1] == "0x000a") dropAt = t;
    }
    EXPECT_EQ(got, cases[i].answered);
    if (cases[i].name.find("later") != std::string::npos) {
      // 100 ms after the association response, less its air time.
      EXPECT_GE(dropAt - assocAt, 99000u);
      EXPECT_LE(dropAt - assocAt, 101000u);
    }
  }
}

TEST_F(AccessPointTest, LeavesTheAirAtItsScriptedTime) {
  PeerScript s = Script("Lab", 1);
  const uint64_t start = NowUs();
  s.leaveAtUs = start + 350000;
  AccessPoint ap(medium, "ap", s);
  AckingPeer station(medium, "station", MacAddress{2, 0, 0, 0, 0x0B, 4}, 2412);
  const auto probes = Scapy({"probes", Text(kBssid), "Lab"});
  RunForMs(400);
  EXPECT_FALSE(ap.OnAir());
  Send(station, {probes.at(3)});  // the wildcard to this BSSID
  RunForMs(300);
  const auto rows = Fields({"radiotap.mactime", "wlan.fc.type_subtype"}, "wlan.sa == " + Text(kBssid));
  for (const auto& r : rows) {
    EXPECT_LT(std::stoull(r[0]), *s.leaveAtUs);
    EXPECT_EQ(r[1], "0x0008");
  }
  // A beacon at every multiple of 102.4 ms before it left.
  EXPECT_EQ(rows.size(), (*s.leaveAtUs - 1) / 102400 - start / 102400);
  EXPECT_TRUE(Fields({"wlan.ra"}, "wlan.fc.type_subtype == 0x001d").empty())
      << "nothing acknowledged off the air";
}

// Described off the air, it is silent until switched on, then beacons at
// every TBTT and answers probes; switched off and on again, the same.
TEST_F(AccessPointTest, ComesOnTheAirWhenSwitchedOn) {
  PeerScript s = Script("Lab", 1);
  s.offAirAtStart = true;
  AccessPoint ap(medium, "ap", s);
  AckingPeer station(medium, "station", MacAddress{2, 0, 0, 0, 0x0B, 4}, 2412);
  const auto probes = Scapy({"probes", Text(kBssid), "Lab"});
  RunForMs(300);
  EXPECT_FALSE(ap.OnAir());
  Send(station, {probes.at(3)});
  RunForMs(100);
  EXPECT_TRUE(Fields({"wlan.fc.type_subtype"}, "wlan.sa == " + Text(kBssid)).empty()) << "heard before it arrived";

  const uint64_t on = NowUs();
  ap.Arrive();
  EXPECT_TRUE(ap.OnAir());
  Send(station, {probes.at(3)});
  RunForMs(500);
  const uint64_t off = NowUs();
  ap.Leave();
  RunForMs(300);
  ap.Arrive();
  const uint64_t again = NowUs();
  RunForMs(300);
  const auto rows = Fields({"radiotap.mactime", "wlan.fc.type_subtype"}, "wlan.sa == " + Text(kBssid));
  size_t beacons = 0, responses = 0, beaconsAgain = 0;
  for (const auto& r : rows) {
    const uint64_t t = std::stoull(r[0]);
    EXPECT_TRUE((t >= on && t < off) || t >= again) << "heard at " << t << " while off the air";
    if (r[1] == "0x0008") ++(t >= again ? beaconsAgain : beacons);
    if (r[1] == "0x0005") ++responses;
  }
  // A beacon at every multiple of 102.4 ms while on the air.
  EXPECT_EQ(beacons, (off - 1) / 102400 - (on - 1) / 102400);
  EXPECT_EQ(beaconsAgain, (NowUs() - 1) / 102400 - (again - 1) / 102400);
  EXPECT_EQ(responses, 1u);
}

TEST_F(AccessPointTest, DataRelayedBetweenStationsAndTheDistributionSystem) {
  auto ap = std::make_unique<AccessPoint>(medium, "ap", Script("Lab", 1));
  DistributionEndpoint ds;
  ap->SetDistributionSystem(&ds);
  AckingPeer one(medium, "one", kStation, 2412);
  AckingPeer two(medium, "two", kStation2, 2412);
  const MacAddress kStranger = {0x02, 0, 0, 0, 0x0A, 0x03};
  AckingPeer stranger(medium, "stranger", kStranger, 2412);
  const MacAddress kWired = {0x02, 0, 0, 0, 0x0C, 0x01};
  const std::string payload = "000102030405060708090a0b0c0d0e0f";
  const auto built = Scapy(std::vector<std::vector<std::string>>{
      {"join", Text(kStation), Text(kBssid), "Lab", "0"},
      {"join", Text(kStation2), Text(kBssid), "Lab", "0"},
      {"data", Text(kStation), Text(kBssid), Text(kStation2), payload},
      {"data", Text(kStation), Text(kBssid), Text(kWired), payload},
      {"data", Text(kStation), Text(kBssid), "ff:ff:ff:ff:ff:ff", payload},
      {"data", Text(kStranger), Text(kBssid), Text(kWired), payload}});
  Send(one, built[0]);
  Send(two, built[1]);
  const uint64_t from = NowUs();
  Send(one, built[2]);
  Send(one, built[3]);
  Send(one, built[4]);
  Send(stranger, built[5]);
  // The wired side's frames: to station two, and to someone not here.
  std::vector<uint8_t> eth(kStation2.begin(), kStation2.end());
  eth.insert(eth.end(), kWired.begin(), kWired.end());
  eth.insert(eth.end(), {0x88, 0xB5});
  for (int i = 0; i < 16; ++i) eth.push_back(uint8_t(i));
  EXPECT_TRUE(ap->FromDistributionSystem(eth));
  std::vector<uint8_t> elsewhere = eth;
  elsewhere[5] = 0x77;
  EXPECT_FALSE(ap->FromDistributionSystem(elsewhere)) << "for no station of the BSS";
  RunForMs(10);
  ap.reset();

  // What reached the distribution system: the frame for the wired station
  // and the broadcast, as 802.3 frames with their EtherType.
  const auto wired = ds.Take();
  ASSERT_EQ(wired.size(), 2u);
  const std::string tail = "88b5" + payload;
  EXPECT_EQ(Hex(wired[0]), Hex(kWired) + Hex(kStation) + tail);
  EXPECT_EQ(Hex(wired[1]), "ffffffffffff" + Hex(kStation) + tail);

  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
  const auto rows = Fields({"wlan.da", "wlan.sa", "wlan.ta", "llc.type", "data.data"},
                           "wlan.fc.ds == 0x2 && radiotap.mactime > " + std::to_string(from));
  const std::vector<std::vector<std::string>> expected = {
      {Text(kStation2), Text(kStation), Text(kBssid), "0x88b5", payload},
      {"ff:ff:ff:ff:ff:ff", Text(kStation), Text(kBssid), "0x88b5", payload},
      {Text(kStation2), Text(kWired), Text(kBssid), "0x88b5", payload}};
  EXPECT_EQ(rows, expected);
  const auto deauth = Fields({"wlan.fixed.reason_code"}, "wlan.fc.type_subtype == 0x000c && wlan.da == " + Text(kStranger));
  ASSERT_EQ(deauth.size(), 1u);
  EXPECT_EQ(deauth[0][0], "0x0007") << "a class 3 frame from a station not associated";
}

// A station's MSDU in fragments (scapy's, in the open and under WEP, each
// fragment encrypted on its own) reaches the distribution system whole
// only when its fragments came in order under one sequence number; a
// missing fragment or one of another sequence drops what was gathered.
TEST_F(AccessPointTest, FragmentsAreReassembledBeforeTheDistributionSystem) {
  const MacAddress kWired = {0x02, 0, 0, 0, 0x0C, 0x01};
  std::string payload;
  for (int i = 0; i < 200; ++i) payload += "0123456789abcdef"[i % 16], payload += "fedcba9876543210"[i % 16];
  const std::string tail = "88b5" + payload;
  struct Case {
    const char* name;
    std::vector<size_t> order;  // fragments of the first MSDU sent, by number (-1: one of the next MSDU's)
    bool delivered;
  };
  // 208 MSDU bytes in pieces of 64: four fragments.
  const Case cases[] = {
      {"all four in order", {0, 1, 2, 3}, true},
      {"the third missing", {0, 1, 3}, false},
      {"the second from another MSDU", {0, 5, 2, 3}, false},
      {"the first one again, then the rest", {0, 0, 1, 2, 3}, true},
  };
  for (const bool wep : {false, true}) {
    SCOPED_TRACE(wep ? "WEP" : "open");
    PeerScript script = Script("Lab", 1);
    if (wep) {
      script.wep = true;
      script.wepKeys[0] = {'a', 'b', 'c', 'd', 'e'};
    }
    auto ap = std::make_unique<AccessPoint>(medium, "ap", script);
    DistributionEndpoint ds;
    ap->SetDistributionSystem(&ds);
    AckingPeer one(medium, "one", kStation, 2412);
    std::vector<std::vector<std::string>> commands = {{"join", Text(kStation), Text(kBssid), "Lab", "0"}};
    for (size_t n = 0; n < std::size(cases); ++n) {
      for (const unsigned sequence : {unsigned(10 + 2 * n), unsigned(11 + 2 * n)}) {
        std::vector<std::string> c = {"fragments", Text(kStation), Text(kBssid), Text(kWired), payload,
                                      std::to_string(sequence), "64"};
        if (wep) c.push_back("abcde");
        commands.push_back(c);
      }
    }
    const auto built = Scapy(commands);
    Send(one, built[0]);
    for (size_t n = 0; n < std::size(cases); ++n) {
      SCOPED_TRACE(cases[n].name);
      const auto& mine = built[1 + 2 * n];
      const auto& next = built[2 + 2 * n];
      ASSERT_EQ(mine.size(), 4u);
      std::vector<std::vector<uint8_t>> sent;
      for (size_t k : cases[n].order) sent.push_back(k < mine.size() ? mine[k] : next[k - 4]);
      Send(one, sent);
      const auto wired = ds.Take();
      if (cases[n].delivered) {
        ASSERT_EQ(wired.size(), 1u);
        EXPECT_EQ(Hex(wired[0]), Hex(kWired) + Hex(kStation) + tail);
      } else {
        EXPECT_TRUE(wired.empty()) << "a broken MSDU was handed on";
      }
    }
    EXPECT_EQ(ap->CipherCounts().undecryptable, 0u);
  }
  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
}

// Power save: stations that send a null frame with the Power Management
// bit have their frames held; the beacons name their association ids in
// the TIM (tshark decodes the partial virtual bitmap); each PS-Poll gets
// one held frame, More Data while more remain; a frame without the bit
// sends the rest at once; a group frame waits for the next DTIM beacon,
// whose TIM carries the group bit. Station frames are built by scapy.
TEST_F(AccessPointTest, HoldsFramesForDozingStationsAndDeliversOnPsPollAndWake) {
  PeerScript script = Script("Lab", 1);
  script.firstAid = 17;  // the bitmap starts past its first two bytes
  auto ap = std::make_unique<AccessPoint>(medium, "ap", script);
  AckingPeer one(medium, "one", kStation, 2412);
  AckingPeer two(medium, "two", kStation2, 2412);
  const auto built = Scapy(std::vector<std::vector<std::string>>{
      {"join", Text(kStation), Text(kBssid), "Lab", "0"},
      {"join", Text(kStation2), Text(kBssid), "Lab", "0"},
      {"null", Text(kStation), Text(kBssid), "doze"},
      {"null", Text(kStation2), Text(kBssid), "doze"},
      {"pspoll", Text(kStation), Text(kBssid), "17"},
      {"null", Text(kStation2), Text(kBssid), "awake"}});
  Send(one, built[0]);
  Send(two, built[1]);
  const auto stations = ap->Stations();
  ASSERT_EQ(stations.size(), 2u);
  ASSERT_EQ(stations[0].aid, 17);
  ASSERT_EQ(stations[1].aid, 18);
  Send(one, built[2]);
  Send(two, built[3]);

  const MacAddress kWired = {0x02, 0, 0, 0, 0x0C, 0x01};
  auto down = [&](const MacAddress& to, uint8_t mark) {
    std::vector<uint8_t> eth(to.begin(), to.end());
    eth.insert(eth.end(), kWired.begin(), kWired.end());
    eth.insert(eth.end(), {0x88, 0xB5});
    for (int i = 0; i < 16; ++i) eth.push_back(static_cast<uint8_t>(mark + i));
    return eth;
  };
  const uint64_t held = NowUs();
  EXPECT_TRUE(ap->FromDistributionSystem(down(kStation, 0x10)));
  EXPECT_TRUE(ap->FromDistributionSystem(down(kStation, 0x20)));
  EXPECT_TRUE(ap->FromDistributionSystem(down(kStation2, 0x30)));
  RunForMs(110);  // past a beacon
  const uint64_t polled = NowUs();
  Send(one, built[4]);
  Send(one, built[4]);
  const uint64_t woke = NowUs();
  Send(two, built[5]);
  RunForMs(110);
  const uint64_t group = NowUs();
  EXPECT_TRUE(ap->FromDistributionSystem(down(kBroadcast, 0x40)));
  RunForMs(110);
  ap.reset();

  auto after = [](uint64_t us) { return " && radiotap.mactime > " + std::to_string(us); };
  auto before = [](uint64_t us) { return " && radiotap.mactime < " + std::to_string(us); };
  const std::string data = "wlan.fc.type_subtype == 0x0020 && wlan.ra == ";
  EXPECT_TRUE(Fields({"frame.number"}, data + Text(kStation) + after(held) + before(polled)).empty());
  EXPECT_TRUE(Fields({"frame.number"}, data + Text(kStation2) + after(held) + before(woke)).empty());
  const auto tims = Fields({"wlan.tim.aid"}, "wlan.fc.type_subtype == 0x0008" + after(held) + before(polled));
  ASSERT_FALSE(tims.empty());
  EXPECT_EQ(tims.back()[0], "0x11,0x12");  // 17 and 18
  // One held frame per PS-Poll, each acknowledged first.
  const auto toOne = Fields({"wlan.fc.moredata", "data.data"}, data + Text(kStation) + after(polled));
  ASSERT_EQ(toOne.size(), 2u);
  EXPECT_EQ(toOne[0], (std::vector<std::string>{"1", "101112131415161718191a1b1c1d1e1f"}));
  EXPECT_EQ(toOne[1], (std::vector<std::string>{"0", "202122232425262728292a2b2c2d2e2f"}));
  EXPECT_EQ(Fields({"frame.number"}, "wlan.fc.type_subtype == 0x001d && wlan.ra == " + Text(kStation) +
                                         after(polled) + before(woke)).size(), 2u);
  const auto toTwo = Fields({"data.data"}, data + Text(kStation2) + after(woke) + before(group));
  ASSERT_EQ(toTwo.size(), 1u);
  EXPECT_EQ(toTwo[0][0], "303132333435363738393a3b3c3d3e3f");
  // Nothing is held any more: the TIM names no one.
  const auto quiet = Fields({"wlan.tim.aid"}, "wlan.fc.type_subtype == 0x0008" + after(woke) + before(group));
  ASSERT_FALSE(quiet.empty());
  EXPECT_EQ(quiet.back()[0], "");
  // Station one still dozes: the broadcast follows the next DTIM beacon,
  // which has the group bit.
  const auto groupRows = Fields({"frame.number", "wlan.fc.type_subtype", "wlan.tim.bmapctl.multicast", "wlan.da"},
                                "(wlan.fc.type_subtype == 0x0008 || wlan.fc.type_subtype == 0x0020)" + after(group));
  size_t broadcast = groupRows.size();
  for (size_t i = 0; i < groupRows.size(); ++i)
    if (groupRows[i][3] == "ff:ff:ff:ff:ff:ff" && std::stoul(groupRows[i][1], nullptr, 0) == 0x20) broadcast = i;
  ASSERT_LT(broadcast, groupRows.size()) << "the broadcast never went";
  ASSERT_GT(broadcast, 0u) << "the broadcast went before any beacon";
  EXPECT_EQ(std::stoul(groupRows[broadcast - 1][1], nullptr, 0), 0x08u);
  EXPECT_TRUE(groupRows[broadcast - 1][2] == "1" || groupRows[broadcast - 1][2] == "True") << groupRows[broadcast - 1][2];
  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});
}

}  // namespace
}  // namespace machine::air

namespace machine::air {
namespace {

// 802.11h: the switch counted down in the beacons (the first announcement
// also as an action frame), the access point then on the new channel with
// its station still associated and beacons that name it; the Quiet element
// in every beacon; the scripted TPC and measurement requests to the
// station, all as tshark reads them.
TEST_F(AccessPointTest, AnnouncesItsChannelSwitchMovesWithItsStationsAndSendsSpectrumRequests) {
  PeerScript s = Script("Lab", 1);
  const uint64_t start = NowUs();
  s.channelSwitch = ChannelSwitchPlan{start + 400000, 6, 3, 1, true};
  s.quiet = QuietPlan{2, 10, 5, 1};
  SpectrumRequest tpc;
  tpc.atUs = start + 200000;
  tpc.dialogToken = 9;
  SpectrumRequest measure;
  measure.atUs = start + 250000;
  measure.kind = SpectrumRequestKind::kMeasurement;
  measure.dialogToken = 10;
  measure.measurementToken = 4;
  measure.measurementType = 1;
  measure.startOffsetUs = 5000;
  measure.durationTu = 300;
  s.spectrumRequests = {tpc, measure};
  AccessPoint ap(medium, "ap", s);
  AckingPeer station(medium, "station", kStation, 2412);
  Send(station, Scapy({"join", Text(kStation), Text(kBssid), "Lab", "0"}));
  RunForMs(1000);
  ASSERT_EQ(ap.Stations().size(), 1u);
  EXPECT_TRUE(ap.Stations()[0].associated) << "the station was lost with the switch";
  EXPECT_EQ(TsharkProblems(medium.CapturePath()), std::vector<std::string>{});

  const auto beacons = Fields({"wlan_radio.channel", "wlan.ds.current_channel", "wlan.csa.channel_switch.count",
                               "wlan.csa.new_channel_number", "wlan.quiet.count", "wlan.quiet.period",
                               "wlan.quiet.duration", "wlan.quiet.offset"},
                              "wlan.sa == " + Text(kBssid) + " && wlan.fc.type_subtype == 0x0008");
  std::vector<std::string> counts;
  bool moved = false;
  for (const auto& b : beacons) {
    EXPECT_EQ(std::vector<std::string>(b.begin() + 4, b.end()), (std::vector<std::string>{"2", "10", "5", "1"}));
    if (!b[2].empty()) {
      EXPECT_FALSE(moved) << "an announcement after the switch";
      EXPECT_EQ(b[0], "1");
      EXPECT_EQ(b[3], "6");
      counts.push_back(b[2]);
    } else if (b[0] == "6") {
      moved = true;
      EXPECT_EQ(b[1], "6");
    } else {
      EXPECT_FALSE(moved) << "a beacon on channel 1 after the switch";
    }
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_TRUE(moved);

  const auto actions = Fields({"wlan.da", "wlan.fixed.action_code", "wlan.fixed.dialog_token",
                               "wlan.csa.channel_switch.count", "wlan.measure.req.token", "wlan.measure.req.reqtype",
                               "wlan.measure.req.channelnumber", "wlan.measure.req.duration", "wlan.measure.req.starttime",
                               "radiotap.mactime"},
                              "wlan.sa == " + Text(kBssid) + " && wlan.fixed.category_code == 0 && wlan.fc.retry == 0");
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(actions[0].begin(), actions[0].begin() + 4),
            (std::vector<std::string>{Text(kStation), "2", "0x09", ""}));
  EXPECT_EQ(std::vector<std::string>(actions[1].begin(), actions[1].begin() + 8),
            (std::vector<std::string>{Text(kStation), "0", "0x0a", "", "0x04", "0x01", "1", "0x012c"}));
  // The start: the access point's TSF (the machine clock) when it sent the
  // request, plus 5 ms.
  const uint64_t startTsf = std::stoull(actions[1][8], nullptr, 16);
  const uint64_t sentAt = std::stoull(actions[1][9]);
  EXPECT_GE(startTsf, sentAt + 5000 - 1000);
  EXPECT_LE(startTsf, sentAt + 5000);
  EXPECT_EQ(std::vector<std::string>(actions[2].begin(), actions[2].begin() + 4),
            (std::vector<std::string>{"ff:ff:ff:ff:ff:ff", "4", "", "3"}));
}

}  // namespace
}  // namespace machine::air
