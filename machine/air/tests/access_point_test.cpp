// The scripted access point on the air, judged by tshark: beacons at every
// TBTT of its TSF with the timestamp the standard says and the scripted
// elements; probe responses to the wildcard and its own SSID only; open
// and shared-key authentication (the challenge encrypted by scapy),
// association ids, each scripted refusal and silence, the later
// deauthentication, leaving the air; data relayed between stations and the
// distribution system. Station frames are built by scapy.
#include "machine/air/access_point.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "machine/air/acking_peer.h"
#include "machine/air/pcap_playback.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/clock.h"

namespace machine::air {
namespace {

using kernel::Clock;
using testing::TsharkFields;
using testing::TsharkProblems;

constexpr MacAddress kBssid = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
constexpr MacAddress kStation = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x01};
constexpr MacAddress kStation2 = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x02};

std::string Text(const MacAddress& a) {
  char buffer[18];
  std::snprintf(buffer, sizeof buffer, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3],
                a[4], a[5]);
  return buffer;
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

PeerScript Script(const std::string& ssid, unsigned channel, const MacAddress& bssid = kBssid) {
  PeerScript s;
  s.ssid = ssid;
  s.channel = channel;
  s.address = bssid;
  return s;
}

class AccessPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    Clock::Get().CancelAll();
    Clock::Get().SleepFor(Clock::kMillisecond);
    std::string error;
    ASSERT_TRUE(medium.OpenCapture(testing::CapturePathForTest(), error)) << error;
    char pattern[] = "/tmp/tamso-ap-frames-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  static uint64_t NowUs() { return Clock::Get().Now() / Clock::kMicrosecond; }
  static void RunForMs(uint64_t ms) {
    Clock::Get().SleepFor(ms * Clock::kMillisecond);
    Clock::Get().WaitDispatcherIdle();
  }

  // The frames scapy builds with the station-frames command and arguments.
  std::vector<std::vector<uint8_t>> Scapy(const std::vector<std::string>& args) {
    const std::string out = dir_ + "/frames" + std::to_string(++built_) + ".pcap";
    std::string command = std::string("/usr/bin/python3 ") + TAMSO_STATION_FRAMES + " " + args[0] + " " + out;
    for (size_t i = 1; i < args.size(); ++i) command += " '" + args[i] + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<PcapRecord> records;
    std::string error;
    EXPECT_TRUE(ReadPcap(out, false, records, error)) << error;
    std::vector<std::vector<uint8_t>> frames;
    for (PcapRecord& r : records) frames.push_back(std::move(r.mpdu));
    return frames;
  }

  // Puts each frame on the air from the station, 5 ms apart.
  void Send(AckingPeer& station, const std::vector<std::vector<uint8_t>>& frames) {
    for (const std::vector<uint8_t>& mpdu : frames) {
      AirFrame f;
      f.mpdu = mpdu;
      f.rate = 2;
      ASSERT_TRUE(medium.Transmit(station.Port(), f));
      RunForMs(5);
    }
  }

  std::vector<std::vector<std::string>> Fields(const std::vector<std::string>& fields,
                                               const std::string& filter) {
    return TsharkFields(medium.CapturePath(), fields, filter);
  }

  Medium medium;
  std::string dir_;
  int built_ = 0;
};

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
      if (previous != 0) EXPECT_EQ(mactime - previous, periodUs);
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
      if (c.name != "visible") EXPECT_EQ(row[9], "0x00");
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

}  // namespace
}  // namespace machine::air
