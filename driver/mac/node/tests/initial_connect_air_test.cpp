// The card's first connect at its start, against a scripted access point
// that is on the air before the card comes up: registered as an NDIS 5.0
// miniport the card surveys and connects to its configured SSID by itself;
// as an NDIS 5.1 miniport it only surveys and waits for the operating
// system. The dual-band card does the same through its band switch,
// surveying both bands. tshark judges every frame of the capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/ap_script.h"
#include "driver/miniport/tests/oid_request.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/eeprom/default_image.h"

namespace miniport_testing {
namespace {

using machine::air::AccessPoint;
using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x21};
constexpr char kSsid[] = "first-net";

struct Case {
  const char* name;
  uint8_t rfChip;
  bool ndis50;
  bool connects;
};

// A card of the RF chip with the access point on the air before its start.
class FirstConnectFixture : public StartedCardFixture {
 protected:
  void Bring(uint8_t rfChip, bool ndis50, const PeerScript& script, const char* ssid) {
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    SetString("SSID", ssid);
    PlugCard(machine::DefaultBoardData(rfChip));
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    ap_ = std::make_unique<AccessPoint>(medium_, "ap", script);
    StartOptions options;
    options.ndis50 = ndis50;
    // These tests look at the start alone: NDIS's periodic hang check is
    // off, as its link supervision connects a card of either registration
    // to the configured SSID a few steps after the start.
    options.hangChecks = false;
    ASSERT_EQ(Start(options), NDIS_STATUS_SUCCESS);
    card_ = AddressText(Adapter()->CurrentAddress);
  }
  static PeerScript Script(const char* ssid) { return ApScript(ssid, kAp, 6); }
  void TearDown() override {
    ap_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    StartedCardFixture::TearDown();
  }
  // Runs the machine (virtual time) for up to `ms`, until connected.
  bool RunUntilConnected(unsigned ms) {
    for (unsigned t = 0; t < ms; t += 50) {
      kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
      kernel::Clock::Get().WaitDispatcherIdle();
      kernel::WaitForInterruptsIdle();
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      const bool connected = a->LinkUp && a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT;
      NdisReleaseSpinLock(&a->AdapterLock);
      if (connected) return true;
    }
    return false;
  }
  std::vector<std::vector<std::string>> CardFrames(const std::string& subtype, const std::vector<std::string>& fields) {
    return TsharkFields(capture_, fields,
                        "wlan.fc.type_subtype == " + subtype + " && wlan.fc.retry == 0 && wlan.ta == " + card_);
  }

  std::string capture_;
  std::string card_;
  std::unique_ptr<AccessPoint> ap_;
};

class InitialConnectAirTest : public FirstConnectFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    FirstConnectFixture::SetUp();
    Bring(GetParam().rfChip, GetParam().ndis50, Script(kSsid), kSsid);
  }
};

TEST_P(InitialConnectAirTest, TheStartSurveysAndConnectsOnlyWhenRegisteredAsNdis50) {
  const Case& c = GetParam();
  const bool connected = RunUntilConnected(6000);
  EXPECT_EQ(connected, c.connects);
  // Let a card that should not connect show that it does not.
  if (!c.connects) RunUntilConnected(3000);

  // The start's survey probed, on both bands for the dual-band card.
  std::set<unsigned> bands;
  for (const auto& row : TsharkFields(capture_, {"wlan_radio.frequency"},
                                      "wlan.fc.type_subtype == 0x0004 && wlan.ta == " + card_)) {
    ASSERT_FALSE(row[0].empty());
    bands.insert(std::stoul(row[0]) > 5000 ? 5 : 2);
  }
  const std::set<unsigned> expectedBands =
      c.rfChip == machine::board_data::RfZpx6B02 ? std::set<unsigned>{2, 5} : std::set<unsigned>{2};
  EXPECT_EQ(bands, expectedBands);

  const auto auth = CardFrames("0x000b", {"wlan.bssid", "wlan_radio.channel"});
  const auto assoc = CardFrames("0x0000", {"wlan.ssid"});
  if (c.connects) {
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0][0], AddressText(kAp));
    EXPECT_EQ(auth[0][1], "6");
    ASSERT_EQ(assoc.size(), 1u);
    EXPECT_EQ(assoc[0][0], "66697273742d6e6574") << "tshark's hex of the SSID first-net";
    const auto stations = ap_->Stations();
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_TRUE(stations[0].associated);
  } else {
    EXPECT_TRUE(auth.empty()) << "the card authenticated without an SSID set";
    EXPECT_TRUE(assoc.empty());
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cards, InitialConnectAirTest,
    ::testing::Values(Case{"Ndis50", machine::board_data::RfZpx6B01, true, true},
                      Case{"Ndis51", machine::board_data::RfZpx6B01, false, false},
                      Case{"DualBandNdis50", machine::board_data::RfZpx6B02, true, true},
                      Case{"DualBandNdis51", machine::board_data::RfZpx6B02, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The dual-band card and an access point that hides its SSID (empty in its
// beacons, no answer to a wildcard probe): the SSID set finds no entry of
// that name, so the card walks the hidden-SSID entries of its list and
// joins the access point with the wanted SSID, straight to the
// authentication.
class DualBandWalkAirTest : public FirstConnectFixture {
 protected:
  void SetUp() override {
    FirstConnectFixture::SetUp();
    PeerScript script = Script("hidden-net");
    script.hiding = machine::air::SsidHiding::kEmpty;
    script.answerWildcardProbes = false;
    // NDIS 5.1: the start only surveys; the operating system names the SSID.
    Bring(machine::board_data::RfZpx6B02, false, script, "");
  }
};

TEST_F(DualBandWalkAirTest, TheHiddenAccessPointIsJoinedWithTheWantedSsid) {
  ASSERT_TRUE(CardFrames("0x000b", {"wlan.bssid"}).empty());
  std::vector<UCHAR> record(36, 0);
  const std::string ssid = "hidden-net";
  record[0] = static_cast<UCHAR>(ssid.size());
  std::copy(ssid.begin(), ssid.end(), record.begin() + 4);
  ASSERT_EQ(Set(miniport_, OID_802_11_SSID, record).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(RunUntilConnected(5000)) << "the walk did not connect";

  const auto auth = CardFrames("0x000b", {"wlan.bssid", "wlan_radio.channel"});
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(auth[0][0], AddressText(kAp));
  EXPECT_EQ(auth[0][1], "6");
  const auto assoc = CardFrames("0x0000", {"wlan.ssid"});
  ASSERT_EQ(assoc.size(), 1u);
  EXPECT_EQ(assoc[0][0], "68696464656e2d6e6574") << "tshark's hex of the SSID hidden-net";
  EXPECT_FALSE(Adapter()->DualBandWalkActive) << "the association ends the walk";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

}  // namespace
}  // namespace miniport_testing
