// The card's own IBSS on the air with a scripted IBSS station: the card,
// finding no network of its SSID, starts an IBSS of its own and beacons;
// a younger IBSS of the same SSID (the station's TSF behind the card's)
// merges onto the card's, an older one (the station's TSF ahead) takes the
// card over: the card adopts its BSSID, and the card's chip its TSF. Data
// goes both ways in the IBSS that results. tshark judges every beacon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/mac/scan/survey.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/ibss_data_exchange.h"
#include "driver/miniport/tests/machine_run.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/peers/ibss_station.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::IbssStation;
using machine::air::MacAddress;
using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr char kSsid[] = "tamso-ibss";
constexpr unsigned kChannel = 6;
constexpr unsigned kIntervalTu = 100;
constexpr double kIntervalUs = kIntervalTu * 1024.0;
constexpr unsigned kAtimTu = 2;
constexpr MacAddress kStation = {0x02, 0x1B, 0x55, 0x00, 0x00, 0x07};
constexpr MacAddress kStationBssid = {0x02, 0x1B, 0x55, 0x00, 0x00, 0x02};

std::string MacText(const MacAddress& a) { return AddressText(a.data()); }
bool True(const std::string& field) { return field == "1" || field == "True"; }

class IbssBeaconAirTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    SetString("SSID", kSsid);
    SetDword("NetworkType", 0);
    SetDword("Channel", kChannel);
    SetDword("AH_BcnIntv", kIntervalTu);
    SetDword("AH_ATIMWnd", kAtimTu);
    // Not reported connected at its start: the own IBSS is open to a merge
    // until a station's beacon in it connects the card.
    SetDword("ConnectedOnIBSS", ConnectedOnIbss());
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    cardAddress_ = AddressText(Adapter()->CurrentAddress);

    // No network of the SSID on the air: the survey's connect starts the
    // card's own IBSS.
    MacStartSiteSurvey(Adapter(), TRUE);
    ASSERT_TRUE(Run(5000, [](AdapterContext* a) { return a->OwnIbssStarted && a->IbssLinkUp; }))
        << "no own IBSS started";
    ownBssid_ = AddressText(Adapter()->CurrentBssid);
  }
  void TearDown() override {
    station_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  virtual DWORD ConnectedOnIbss() const { return 0; }

  bool Run(uint64_t ms, const std::function<bool(AdapterContext*)>& done = nullptr) {
    return RunMachine(Adapter(), ms, 50, done);
  }
  void AddStation(int64_t tsfOffsetUs) {
    PeerScript s;
    s.ssid = kSsid;
    s.address = kStation;
    s.bssid = kStationBssid;
    s.channel = kChannel;
    s.beaconIntervalTu = kIntervalTu;
    s.tsfOffsetUs = tsfOffsetUs;
    station_ = std::make_unique<IbssStation>(medium_, "station", s);
    station_->SetHost(&host_);
  }

  // Beacons of a sender as tshark reads them (the fields of kBeaconFields).
  enum BeaconField { kTime, kTimestamp, kInterval, kIbss, kEss, kSsidField, kDsChannel, kAtim, kDtim, kBssid };
  std::vector<std::vector<std::string>> Beacons(const std::string& sender) {
    return TsharkFields(capture_,
                        {"frame.time_epoch", "wlan.fixed.timestamp", "wlan.fixed.beacon",
                         "wlan.fixed.capabilities.ibss", "wlan.fixed.capabilities.ess", "wlan.ssid",
                         "wlan.ds.current_channel", "wlan.ibss.atim_windows", "wlan.tim.dtim_count", "wlan.bssid"},
                        "wlan.fc.type_subtype == 0x0008 && wlan.ta == " + sender);
  }
  // What every beacon of the IBSS carries, whoever sent it.
  static void ExpectIbssBeacon(const std::vector<std::string>& b, const std::string& bssid) {
    EXPECT_EQ(b[kInterval], std::to_string(kIntervalTu));
    EXPECT_TRUE(True(b[kIbss])) << b[kIbss];
    EXPECT_FALSE(True(b[kEss])) << b[kEss];
    EXPECT_EQ(b[kSsidField], Hex(std::vector<uint8_t>(kSsid, kSsid + sizeof kSsid - 1)));
    EXPECT_EQ(b[kDsChannel], std::to_string(kChannel));
    EXPECT_EQ(b[kDtim], "") << "a TIM in an IBSS beacon";
    EXPECT_EQ(b[kBssid], bssid);
  }

  void ExpectDataBothWays() {
    ExpectIbssDataBothWays(miniport_, Adapter(), *station_, protocol_, host_, [this] { Run(100); });
  }

  std::string capture_;
  std::string cardAddress_;
  std::string ownBssid_;
  RecordingProtocol protocol_;
  machine::air::DistributionEndpoint host_;
  std::unique_ptr<IbssStation> station_;
};

// Alone, the card beacons once each interval with the IBSS capability, its
// SSID, channel and ATIM window, in a BSSID of its own (02:7A and the
// system time, an individual locally administered address); then a younger
// station of the SSID hears it and joins the card's IBSS, whose BSSID and
// TSF stay the card's.
TEST_F(IbssBeaconAirTest, OwnIbssBeaconsAndAYoungerStationJoinsIt) {
  Run(1000);
  // The BSSID list names the own IBSS with the ATIM window it beacons.
  {
    const OidAnswer list = Query(miniport_, OID_802_11_BSSID_LIST, 4096);
    ASSERT_EQ(list.status, NDIS_STATUS_SUCCESS);
    ULONG items = 0;
    std::memcpy(&items, list.bytes.data(), 4);
    bool named = false;
    for (ULONG i = 0, at = 4; i < items && at + 104 <= list.bytes.size(); ++i) {
      ULONG length = 0, atim = 0;
      std::memcpy(&length, list.bytes.data() + at, 4);
      std::memcpy(&atim, list.bytes.data() + at + 68, 4);
      if (AddressText(list.bytes.data() + at + 4) == ownBssid_) {
        named = true;
        EXPECT_EQ(atim, kAtimTu);
      }
      if (length == 0) break;
      at += length;
    }
    EXPECT_TRUE(named) << items << " entries";
  }
  const auto alone = Beacons(cardAddress_);
  ASSERT_GE(alone.size(), 8u) << "about ten beacon intervals ran";
  EXPECT_EQ(ownBssid_.substr(0, 6), "02:7a:");
  for (size_t i = 0; i < alone.size(); ++i) {
    SCOPED_TRACE("beacon " + std::to_string(i));
    ExpectIbssBeacon(alone[i], ownBssid_);
    EXPECT_EQ(std::stoul(alone[i][kAtim], nullptr, 0), kAtimTu) << alone[i][kAtim];
    // Sent after a TBTT of the card's TSF, within the IBSS's random delay
    // (at most 2 x 31 slots of 20 us) and the preamble.
    EXPECT_LT(std::fmod(std::stod(alone[i][kTimestamp]), kIntervalUs), 2000.0) << alone[i][kTimestamp];
    if (i > 0) {
      const double gap = std::stod(alone[i][kTimestamp]) - std::stod(alone[i - 1][kTimestamp]);
      EXPECT_NEAR(gap, kIntervalUs, 1500.0);
    }
  }

  // Half a second younger: its beacons (another BSSID, an earlier
  // timestamp) leave the card where it is; the card's make it merge.
  const uint64_t cardTsf = card_->Chip().TsfAt(kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond);
  AddStation(-500000);
  ASSERT_LT(station_->TsfUs(), cardTsf + 1000);
  ASSERT_TRUE(Run(3000, [](AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT; }))
      << "the station's beacons in the card's IBSS never connected the card";
  EXPECT_EQ(MacText(station_->Bssid()), ownBssid_) << "the station did not join the card's IBSS";
  EXPECT_EQ(AddressText(Adapter()->CurrentBssid), ownBssid_);
  EXPECT_EQ(card_->Chip().TsfOffsetUs(), 0) << "the card's TSF followed a younger station";
  Run(1000);
  const auto joined = Beacons(MacText(kStation));
  ASSERT_FALSE(joined.empty());
  ExpectIbssBeacon(joined.back(), ownBssid_);
  ExpectDataBothWays();
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// A station of the SSID whose IBSS is 30 s older: the card, not connected
// yet, merges onto it (its BSSID, and on the air its TSF: the card's
// beacons from then on carry the station's BSSID and timestamps of the
// station's TSF, at the TBTTs they share), and the two exchange data.
TEST_F(IbssBeaconAirTest, AnOlderStationsIbssTakesTheCardOverWithItsBssidAndTsf) {
  Run(500);
  constexpr int64_t kOlderUs = 30000000;
  AddStation(kOlderUs);
  const std::string stationBssid = MacText(kStationBssid);
  ASSERT_TRUE(Run(3000, [&](AdapterContext* a) { return AddressText(a->CurrentBssid) == stationBssid; }))
      << "the card did not merge onto the older IBSS";
  EXPECT_EQ(MacText(station_->Bssid()), stationBssid) << "the station left its own IBSS";
  ASSERT_TRUE(Run(3000, [](AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT; }));
  // The chip runs on the station's TSF now (give or take its air time).
  EXPECT_NEAR(static_cast<double>(card_->Chip().TsfOffsetUs()), static_cast<double>(kOlderUs), 2000.0);
  Run(1500);

  const auto card = Beacons(cardAddress_);
  std::vector<std::vector<std::string>> merged;
  for (const auto& b : card) {
    if (b[kBssid] == stationBssid) merged.push_back(b);
  }
  ASSERT_GE(merged.size(), 2u) << "the card sent no beacons in the station's IBSS";
  const auto station = Beacons(MacText(kStation));
  ASSERT_FALSE(station.empty());
  // The chip takes the TSF from the station's first beacon it hears in
  // the BSSID it was given: one beacon of the card's own TSF may come
  // before, none after.
  for (size_t i = 0; i < merged.size(); ++i) {
    const auto& b = merged[i];
    SCOPED_TRACE("card beacon at " + b[kTime]);
    ExpectIbssBeacon(b, stationBssid);
    const double timestamp = std::stod(b[kTimestamp]);
    if (i == 0 && timestamp < static_cast<double>(kOlderUs)) continue;
    EXPECT_GT(timestamp, static_cast<double>(kOlderUs)) << "not the station's TSF";
    EXPECT_LT(std::fmod(timestamp, kIntervalUs), 2000.0) << "not at a TBTT of the station's TSF";
  }
  // A beacon of each, both on one TSF: the later one's timestamp runs on
  // from the earlier one's by the time between them on the air.
  const auto& c = merged.back();
  const auto& s = station.back();
  const double airGapUs = (std::stod(c[kTime]) - std::stod(s[kTime])) * 1e6;
  EXPECT_NEAR(std::stod(c[kTimestamp]) - std::stod(s[kTimestamp]), airGapUs, 1000.0);
  ExpectDataBothWays();
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// Reported connected from its start (ConnectedOnIBSS, the default), the
// card's IBSS stays its own whatever older IBSS of the SSID appears.
class ConnectedIbssBeaconAirTest : public IbssBeaconAirTest {
 protected:
  DWORD ConnectedOnIbss() const override { return 1; }
};

TEST_F(ConnectedIbssBeaconAirTest, AConnectedOwnIbssDoesNotMergeOntoAnOlderOne) {
  ASSERT_EQ(Adapter()->MediaStatus, static_cast<NDIS_STATUS>(NDIS_STATUS_MEDIA_CONNECT));
  AddStation(30000000);
  Run(2000);
  EXPECT_EQ(AddressText(Adapter()->CurrentBssid), ownBssid_);
  EXPECT_EQ(card_->Chip().TsfOffsetUs(), 0) << "the chip took the TSF of another IBSS";
  const auto card = Beacons(cardAddress_);
  ASSERT_FALSE(card.empty());
  for (const auto& b : card) EXPECT_EQ(b[kBssid], ownBssid_);
  EXPECT_FALSE(Beacons(MacText(kStation)).empty()) << "the station did not beacon";
}

}  // namespace
}  // namespace miniport_testing
