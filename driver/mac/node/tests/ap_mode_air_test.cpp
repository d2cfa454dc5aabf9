// The card as an access point on the air: scripted client stations
// authenticate and associate to it, their data is relayed between them and
// to the protocol above the miniport, and a dozing station's packets wait
// on the hold queue until it wakes. tshark judges every frame the card
// sends; the stations read the frames they are given as 802.3 frames.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/ap_mode_air_fixture.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/peers/client_station.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::ClientStation;
using machine::air::MacAddress;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr auto& kSsid = kSoftApSsid;
constexpr MacAddress kStationA = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x0A};
constexpr MacAddress kStationB = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x0B};

std::string MacText(const MacAddress& a) { return AddressText(a.data()); }

std::vector<uint8_t> Ethernet(const UCHAR* destination, const UCHAR* source, uint16_t type, uint8_t fill,
                              size_t length) {
  std::vector<uint8_t> f(destination, destination + 6);
  f.insert(f.end(), source, source + 6);
  f.push_back(static_cast<uint8_t>(type >> 8));
  f.push_back(static_cast<uint8_t>(type));
  for (size_t i = 0; i < length; ++i) f.push_back(static_cast<uint8_t>(fill + i));
  return f;
}

class ApModeAirTest : public ApModeAirFixture {};

TEST_F(ApModeAirTest, StationsAuthenticateAssociateAndTheirDataIsRelayedOrIndicated) {
  ClientStation& a = Join(kStationA);
  ClientStation& b = Join(kStationB);
  EXPECT_EQ(a.AuthStatuses(), std::vector<uint16_t>{0});
  EXPECT_EQ(a.AssocStatuses(), std::vector<uint16_t>{0});
  EXPECT_EQ(a.Aid(), 1);
  EXPECT_EQ(b.Aid(), 2);
  // NDIS sees the access point connected.
  const auto statuses = protocol_.Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), NDIS_STATUS_MEDIA_CONNECT), statuses.end());

  // The adapter library's view of the table: both stations associated.
  const OidAnswer table = Query(miniport_, OID_ZX_AP_STATION_TABLE, 6408);
  ASSERT_EQ(table.status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(table.bytesDone, 6408u);
  EXPECT_EQ(table.Ulong(0), 6400u);
  EXPECT_EQ(table.Ulong(4), 100u);
  std::map<std::string, std::pair<int, int>> listed;  // address: associated, AID
  for (size_t i = 0; i < 64; ++i) {
    const UCHAR* r = table.bytes.data() + 8 + i * 100;
    if (r[0] != 1) continue;
    listed[AddressText(r + 2)] = {r[13], r[14] | r[15] << 8};
  }
  EXPECT_EQ(listed, (std::map<std::string, std::pair<int, int>>{{MacText(kStationA), {1, 1}},
                                                                 {MacText(kStationB), {1, 2}}}));

  protocol_.Take();
  // A to B: relayed on the air, not indicated. An IPv4 packet (protocol
  // 253, for experiments) from 10.0.0.1 to 10.0.0.2.
  std::vector<uint8_t> toB = Ethernet(kStationB.data(), kStationA.data(), 0x0800, 0, 0);
  const std::vector<uint8_t> ipv4 = {0x45, 0, 0, 20 + 80, 0, 0, 0, 0, 64, 253, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
  toB.insert(toB.end(), ipv4.begin(), ipv4.end());
  for (int i = 0; i < 80; ++i) toB.push_back(static_cast<uint8_t>(0x10 + i));
  ASSERT_TRUE(a.SendData(toB));
  Run(50);
  EXPECT_EQ(b.TakeReceived(), std::vector<std::vector<uint8_t>>{toB});
  EXPECT_TRUE(protocol_.Take().empty()) << "a frame between two stations reached the protocol";
  // A to the card: indicated only.
  const auto toCard = Ethernet(bssid_.data(), kStationA.data(), 0x88B5, 0x20, 60);
  ASSERT_TRUE(a.SendData(toCard));
  Run(50);
  auto got = protocol_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0].bytes), Hex(toCard));
  EXPECT_TRUE(b.TakeReceived().empty());
  // A broadcast from A: relayed to the stations and indicated.
  const auto toAll = Ethernet(machine::air::kBroadcast.data(), kStationA.data(), 0x88B5, 0x30, 28);
  ASSERT_TRUE(a.SendData(toAll));
  Run(50);
  EXPECT_EQ(b.TakeReceived(), std::vector<std::vector<uint8_t>>{toAll});
  got = protocol_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0].bytes), Hex(toAll));
  // The protocol's packet to B goes out FromDS.
  PacketMaker packets;
  const std::vector<UCHAR> payload(80, 0x5C);
  PNDIS_PACKET p = packets.Make(kStationB.data(), bssid_.data(), 0x88B5, payload);
  kernel::SendPackets(miniport_, &p, 1);
  Run(50);
  const auto down = b.TakeReceived();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(Hex(down[0]), Hex(Ethernet(kStationB.data(), bssid_.data(), 0x88B5, 0x5C, 0)) + Hex(payload));
  ASSERT_EQ(protocol_.Completions().size(), 1u);
  EXPECT_EQ(protocol_.Completions()[0].second, NDIS_STATUS_SUCCESS);

  // tshark's reading of the card's answers: authentication sequence 2 with
  // status 0 and the association response with AIDs 1 and 2.
  const auto auth = TsharkFields(capture_, {"wlan.ra", "wlan.bssid", "wlan.fixed.auth.alg", "wlan.fixed.auth_seq",
                                            "wlan.fixed.status_code"},
                                 "wlan.fc.type_subtype == 0x000b && wlan.ta == " + Card() + " && wlan.fc.retry == 0");
  ASSERT_EQ(auth.size(), 2u);
  EXPECT_EQ(auth[0], (std::vector<std::string>{MacText(kStationA), Card(), "0", "0x0002", "0x0000"}));
  EXPECT_EQ(auth[1][0], MacText(kStationB));
  const auto assoc = TsharkFields(capture_, {"wlan.ra", "wlan.fixed.status_code", "wlan.fixed.aid",
                                             "wlan.fixed.capabilities.ess"},
                                  "wlan.fc.type_subtype == 0x0001 && wlan.fc.retry == 0");
  ASSERT_EQ(assoc.size(), 2u);
  EXPECT_EQ(assoc[0][0], MacText(kStationA));
  EXPECT_EQ(assoc[0][1], "0x0000");
  EXPECT_EQ(std::stoul(assoc[0][2], nullptr, 0) & 0x3FFF, 1u);
  EXPECT_EQ(std::stoul(assoc[1][2], nullptr, 0) & 0x3FFF, 2u);
  EXPECT_TRUE(assoc[0][3] == "1" || assoc[0][3] == "True") << assoc[0][3];
  // The relayed frames: FromDS, from the card, with the first station as
  // the source; the unicast one carries the RFC 1042 header before IPv4.
  const auto relayed = TsharkFields(capture_, {"wlan.fc.ds", "wlan.ta", "wlan.da", "wlan.sa", "llc.oui", "llc.type"},
                                    "wlan.fc.type_subtype == 0x0020 && wlan.ta == " + Card() +
                                        " && wlan.sa == " + MacText(kStationA) + " && wlan.fc.retry == 0");
  ASSERT_EQ(relayed.size(), 2u);
  EXPECT_EQ(relayed[0], (std::vector<std::string>{"0x02", Card(), MacText(kStationB), MacText(kStationA),
                                                  "0", "0x0800"}));
  EXPECT_EQ(relayed[1][2], "ff:ff:ff:ff:ff:ff");
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(ApModeAirTest, PacketsForADozingStationWaitUntilItWakesAndGoOutInOrderEachCompletedOnce) {
  ClientStation& a = Join(kStationA);
  a.SetDozing(true);
  Run(50);
  PacketMaker packets;
  std::vector<PNDIS_PACKET> sent;
  for (UCHAR i = 0; i < 3; ++i) {
    sent.push_back(packets.Make(kStationA.data(), bssid_.data(), 0x88B5, std::vector<UCHAR>(40 + i, 0x70 + i)));
  }
  kernel::SendPackets(miniport_, sent.data(), static_cast<UINT>(sent.size()));
  Run(200);
  // Held: nothing on the air for the station, nothing completed yet, and
  // the TIM names AID 1 (bit 1 of bitmap byte 0).
  const std::string toA = "wlan.fc.type_subtype == 0x0020 && wlan.ra == " + MacText(kStationA);
  EXPECT_TRUE(TsharkFields(capture_, {"frame.number"}, toA).empty());
  EXPECT_TRUE(protocol_.Completions().empty());
  NdisAcquireSpinLock(&Adapter()->AdapterLock);
  MacBuildTim(Adapter());
  const std::vector<UCHAR> tim(Adapter()->TimBody + Adapter()->TimStart + 2,
                               Adapter()->TimBody + Adapter()->TimStart + Adapter()->TimLength);
  NdisReleaseSpinLock(&Adapter()->AdapterLock);
  EXPECT_EQ(tim, (std::vector<UCHAR>{0x00, 0x02}));

  a.SetDozing(false);
  Run(200);
  const auto got = a.TakeReceived();
  ASSERT_EQ(got.size(), 3u);
  for (UCHAR i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].size(), 14u + 40 + i) << int(i);
    EXPECT_EQ(got[i].back(), 0x70 + i) << int(i);
  }
  const auto completions = protocol_.Completions();
  ASSERT_EQ(completions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(completions[i].first, sent[i]);
    EXPECT_EQ(completions[i].second, NDIS_STATUS_SUCCESS);
  }
  EXPECT_EQ(TsharkFields(capture_, {"frame.number"}, toA + " && wlan.fc.retry == 0").size(), 3u);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(ApModeAirTest, PacketsStillHeldAtTheHaltAreCompletedOnceUnsent) {
  ClientStation& a = Join(kStationA);
  a.SetDozing(true);
  Run(50);
  PacketMaker packets;
  std::vector<PNDIS_PACKET> sent;
  for (UCHAR i = 0; i < 2; ++i) sent.push_back(packets.Make(kStationA.data(), bssid_.data(), 0x88B5, {1, 2, 3, i}));
  kernel::SendPackets(miniport_, sent.data(), static_cast<UINT>(sent.size()));
  Run(100);
  ASSERT_TRUE(protocol_.Completions().empty());
  Halt();
  const auto completions = protocol_.Completions();
  ASSERT_EQ(completions.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(completions[i].first, sent[i]);
    EXPECT_EQ(completions[i].second, NDIS_STATUS_FAILURE);
  }
  EXPECT_TRUE(a.TakeReceived().empty());
}

// Probe requests built by scapy, heard by the card's access point: those
// for its SSID, for any SSID (an empty SSID element) and without an SSID
// element are answered with a probe response to the requester (tshark
// reads the SSID, the channel, ESS without IBSS, and no TIM); the one
// for another network's SSID is not.
// On the configured channel (no channel of its own choosing), so that the
// channel the access point works on is the one its elements name.
// The access point's beacons as tshark reads them: one each beacon
// interval (100 TU) at the TBTT of the card's TSF, the ESS capability, its
// SSID and channel, a TIM whose DTIM count runs down from the DTIM period
// (3 by default) less one to 0 and starts again, no IBSS parameter set;
// with a dozing station's frames held, its association id in the TIM.
TEST_F(ApModeAirTest, BeaconsGoOutEachIntervalWithTheTimAndItsDtimCountRunningDown) {
  ClientStation& a = Join(kStationA);
  Run(1100);
  const auto beacons = TsharkFields(capture_,
                                    {"frame.time_epoch", "wlan.fixed.timestamp", "wlan.fixed.beacon",
                                     "wlan.fixed.capabilities.ess", "wlan.fixed.capabilities.ibss", "wlan.ssid",
                                     "wlan.ds.current_channel", "wlan.tim.dtim_count", "wlan.tim.dtim_period",
                                     "wlan.ibss.atim_windows", "wlan.bssid", "wlan.supported_rates",
                                     "wlan.extended_supported_rates", "wlan.erp_info"},
                                    "wlan.fc.type_subtype == 0x0008 && wlan.ta == " + Card());
  const auto count = [](const std::string& list) {
    return list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), ',');
  };
  ASSERT_GE(beacons.size(), 9u) << "about ten beacon intervals ran";
  constexpr double kIntervalUs = 100 * 1024;
  for (size_t i = 0; i < beacons.size(); ++i) {
    const auto& b = beacons[i];
    SCOPED_TRACE("beacon " + std::to_string(i));
    EXPECT_EQ(b[2], "100");
    EXPECT_TRUE(b[3] == "1" || b[3] == "True") << b[3];
    EXPECT_TRUE(b[4] == "0" || b[4] == "False") << b[4];
    EXPECT_EQ(b[5], Hex(std::vector<uint8_t>(kSsid, kSsid + sizeof kSsid - 1)));
    EXPECT_EQ(b[6], "6");
    EXPECT_EQ(b[8], "3");
    EXPECT_EQ(b[9], "") << "an IBSS parameter set in an access point's beacon";
    EXPECT_EQ(b[10], Card());
    // 802.11b/g: eight rates in Supported Rates, the other four in
    // Extended Supported Rates, and the ERP element.
    EXPECT_EQ(count(b[11]), 8) << b[11];
    EXPECT_EQ(count(b[12]), 4) << b[12];
    ASSERT_FALSE(b[13].empty()) << "no ERP element";
    EXPECT_EQ(std::stoul(b[13], nullptr, 0), 0u) << b[13];
    // The timestamp is the TSF as its first bit leaves, just after a TBTT.
    const double timestamp = std::stod(b[1]);
    EXPECT_LT(std::fmod(timestamp, kIntervalUs), 2000.0) << b[1];
    if (i == 0) continue;
    const auto& p = beacons[i - 1];
    const int before = std::stoi(p[7]);
    EXPECT_EQ(std::stoi(b[7]), before == 0 ? 2 : before - 1) << "after DTIM count " << before;
    EXPECT_NEAR(timestamp - std::stod(p[1]), kIntervalUs, 1000.0);
    EXPECT_NEAR((std::stod(b[0]) - std::stod(p[0])) * 1e6, kIntervalUs, 1000.0);
  }

  // The station dozes and a packet for it is held: the next beacons name
  // its association id in the partial virtual bitmap.
  a.SetDozing(true);
  Run(50);
  PacketMaker packets;
  PNDIS_PACKET held = packets.Make(kStationA.data(), bssid_.data(), 0x88B5, std::vector<UCHAR>(40, 0x5A));
  kernel::SendPackets(miniport_, &held, 1);
  const size_t before = beacons.size();
  Run(300);
  const auto later = TsharkFields(capture_, {"wlan.tim.partial_virtual_bitmap", "wlan.tim.bmapctl.offset"},
                                  "wlan.fc.type_subtype == 0x0008 && wlan.ta == " + Card());
  ASSERT_GT(later.size(), before + 1);
  const uint16_t aid = a.Aid();
  ASSERT_NE(aid, 0);
  // The bitmap offset field holds N1 / 2 (N1 an even byte number); the
  // bitmap runs from byte N1 on.
  const auto names = [aid](const std::vector<std::string>& tim) {
    const unsigned offset = static_cast<unsigned>(std::stoul(tim[1], nullptr, 0)) * 2;
    const std::string& bitmap = tim[0];
    if (aid / 8 < offset) return false;
    const unsigned byte = aid / 8 - offset;
    if (bitmap.size() < 2 * (byte + 1)) return false;
    const unsigned value = static_cast<unsigned>(std::stoul(bitmap.substr(2 * byte, 2), nullptr, 16));
    return (value & (1u << (aid % 8))) != 0;
  };
  EXPECT_TRUE(std::any_of(later.begin() + static_cast<long>(before), later.end(), names))
      << "no beacon named AID " << aid;
  a.SetDozing(false);
  Run(300);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// The wireless mode an access point takes from the configured one on the
// 2.4 GHz RF chip: 802.11b alone gives the four CCK rates and no ERP
// element; 802.11a, which this chip cannot do, gives 802.11b/g, as
// automatic mode does (on the channel the channel plan leaves: the
// configured channel 6 is none of 802.11a's).
struct ApModeCase {
  DWORD wirelessMode;
  int supportedRates, extendedRates;
  bool erp;
  const char* mhz;  // the configured channel's; null: not checked
};

class ApWirelessModeAirTest : public ApModeAirTest, public ::testing::WithParamInterface<ApModeCase> {
 protected:
  std::map<std::string, DWORD> Settings() const override {
    return {{"ChannelAutoSel", 0}, {"WirelessMode", GetParam().wirelessMode}};
  }
};

TEST_P(ApWirelessModeAirTest, TheBeaconsOfferTheRatesOfTheModeChosen) {
  const ApModeCase& c = GetParam();
  Run(500);
  const auto beacons = TsharkFields(capture_,
                                    {"wlan.supported_rates", "wlan.extended_supported_rates", "wlan.erp_info",
                                     "radiotap.channel.freq"},
                                    "wlan.fc.type_subtype == 0x0008 && wlan.ta == " + Card());
  const auto count = [](const std::string& list) {
    return list.empty() ? 0 : 1 + static_cast<int>(std::count(list.begin(), list.end(), ','));
  };
  ASSERT_GE(beacons.size(), 3u);
  for (const auto& b : beacons) {
    EXPECT_EQ(count(b[0]), c.supportedRates) << b[0];
    EXPECT_EQ(count(b[1]), c.extendedRates) << b[1];
    EXPECT_EQ(!b[2].empty(), c.erp) << b[2];
    if (c.mhz != nullptr) {
      EXPECT_EQ(b[3], c.mhz);
    }
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, ApWirelessModeAirTest,
                         ::testing::Values(ApModeCase{2, 4, 0, false, "2437"}, ApModeCase{1, 8, 4, true, nullptr},
                                           ApModeCase{4, 8, 4, true, "2437"}, ApModeCase{8, 8, 4, true, "2437"}),
                         [](const auto& info) { return "WirelessMode" + std::to_string(info.param.wirelessMode); });

class ApModeProbeAirTest : public ApModeAirTest {
 protected:
  std::map<std::string, DWORD> Settings() const override { return {{"ChannelAutoSel", 0}}; }
};

TEST_F(ApModeProbeAirTest, ProbeRequestsForItsSsidOrAnyAreAnswered) {
  char pattern[] = "/tmp/tamso-probe-frames-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string command = std::string("/usr/bin/python3 ") + TAMSO_PROBE_REQUESTS + " " + kSsid + " " + dir;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  machine::air::PcapPlayer player(medium_, "prober", mhz_);
  const std::map<std::string, std::string> requesters = {{"wildcard", "02:5a:00:00:00:0c"},
                                                         {"own", "02:5a:00:00:00:0d"},
                                                         {"other", "02:5a:00:00:00:0e"},
                                                         {"absent", "02:5a:00:00:00:0f"}};
  for (const auto& [name, requester] : requesters) {
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    ASSERT_TRUE(machine::air::ReadPcap(dir + "/" + name + ".pcap", false, records, error)) << error;
    player.Play(records, kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond + 1000);
    Run(100);
  }
  std::filesystem::remove_all(dir);

  const auto responses = TsharkFields(capture_,
                                      {"wlan.da", "wlan.bssid", "wlan.ssid", "wlan.ds.current_channel",
                                       "wlan.fixed.capabilities.ess", "wlan.fixed.capabilities.ibss",
                                       "wlan.tim.dtim_period", "radiotap.channel.freq"},
                                      "wlan.fc.type_subtype == 0x0005 && wlan.ta == " + Card() +
                                          " && wlan.fc.retry == 0");
  std::set<std::string> answered;
  for (const auto& r : responses) {
    answered.insert(r[0]);
    EXPECT_EQ(r[1], Card());
    EXPECT_EQ(r[2], Hex(std::vector<uint8_t>(kSsid, kSsid + sizeof kSsid - 1)));
    EXPECT_EQ(r[3], "6");
    EXPECT_EQ(r[7], "2437") << "sent on another channel than channel 6";
    EXPECT_TRUE(r[4] == "1" || r[4] == "True") << r[4];
    EXPECT_TRUE(r[5] == "0" || r[5] == "False") << r[5];
    EXPECT_EQ(r[6], "") << "a TIM in the probe response";
  }
  EXPECT_EQ(answered, (std::set<std::string>{requesters.at("wildcard"), requesters.at("own"),
                                             requesters.at("absent")}));
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

}  // namespace
}  // namespace miniport_testing
