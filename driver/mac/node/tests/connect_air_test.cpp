// A real card connecting to the machine's scripted access point: the card
// surveys, joins, authenticates and associates through the driver, the
// access point answers as its script says, and tshark judges every frame
// of the capture. The protocol above the miniport sees the media state and
// the data the access point relays; the event ring says why the media
// state changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_state.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/ibss_data_exchange.h"
#include "driver/miniport/tests/machine_run.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/security_keys.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/peers/ibss_station.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::AccessPoint;
using machine::air::Answer;
using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
constexpr UCHAR kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5A};  // a host behind the distribution system
constexpr char kSsid[] = "tamso-ap";

// Keeps the status indications besides the packets.
class LinkProtocol : public RecordingProtocol {
 public:
  void Status(NDIS_STATUS status, const void*, UINT) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
  }
  std::vector<NDIS_STATUS> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::vector<NDIS_STATUS> statuses_;
};

PeerScript BaseScript() {
  PeerScript s;
  s.ssid = kSsid;
  std::copy(kAp, kAp + 6, s.address.begin());
  s.channel = 6;
  return s;
}

class ConnectAirTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    if (ssidInRegistry_) SetString("SSID", kSsid);
    for (const auto& [name, value] : settings_) SetDword(name.c_str(), value);
    PlugCard(board_);
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    card_address_ = AddressText(Adapter()->CurrentAddress);
  }
  void TearDown() override {
    ap_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  // A registry value written before the start (for a subclass's SetUp).
  void SetDwordBeforeStart(const std::string& name, DWORD value) { settings_.emplace_back(name, value); }

  void StartAp(const PeerScript& script) {
    ap_ = std::make_unique<AccessPoint>(medium_, "ap", script);
    ap_->SetDistributionSystem(&ds_);
  }
  // Runs the machine for `ms` of virtual time in 50 ms steps, or until
  // `done` holds (checked under AdapterLock after each step).
  bool Run(uint64_t ms, const std::function<bool(AdapterContext*)>& done = nullptr) {
    return RunMachine(Adapter(), ms, 50, done);
  }
  static bool Connected(AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }
  // The survey that connects to the configured SSID when it ends.
  void SurveyAndConnect() { MacStartSiteSurvey(Adapter(), TRUE); }
  // As the operating system connects: its scan run to the end (a survey
  // that connects to nothing), then the SSID set.
  void ScanAndSetSsid() {
    ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(Run(10000, [](AdapterContext* a) { return !a->SurveyRunning; })) << "the scan did not end";
    ASSERT_FALSE(Connected(Adapter())) << "the scan connected";
    std::vector<UCHAR> record(36, 0);  // NDIS_802_11_SSID: SsidLength, Ssid[32]
    record[0] = static_cast<UCHAR>(sizeof kSsid - 1);
    std::copy(kSsid, kSsid + sizeof kSsid - 1, record.begin() + 4);
    ASSERT_EQ(Set(miniport_, OID_802_11_SSID, record).status, NDIS_STATUS_SUCCESS);
  }

  // The records of the event ring, oldest first.
  std::vector<ExportedEventRecord> LinkEvents() {
    std::vector<ExportedEventRecord> out(kEventRingRecords);
    const ULONG bytes = MpCopyEventLog(Adapter(), out.data(), static_cast<ULONG>(out.size() * sizeof out[0]));
    out.resize(bytes / sizeof out[0]);
    std::reverse(out.begin(), out.end());
    return out;
  }
  // The reason texts of the link and deauthentication records, oldest
  // first (the antenna's and the others' left out).
  std::vector<std::string> LinkEventTexts() {
    std::vector<std::string> texts;
    for (const ExportedEventRecord& e : LinkEvents()) {
      if (e.Record.Category == kEventCategoryLink || e.Record.Category == kEventCategoryDeauthOrRescan) {
        texts.emplace_back(e.ReasonText);
      }
    }
    return texts;
  }

  // The card's management frames of a subtype (first transmissions only),
  // as tshark reads them.
  std::vector<std::vector<std::string>> CardFrames(const std::string& subtype, const std::vector<std::string>& fields,
                                                   const std::string& more = "") {
    return TsharkFields(capture_, fields,
                        "wlan.ta == " + card_address_ + " && wlan.fc.type_subtype == " + subtype +
                            " && wlan.fc.retry == 0" + (more.empty() ? "" : " && " + more));
  }
  // Seconds between consecutive rows' first field (frame.time_epoch).
  static std::vector<double> Gaps(const std::vector<std::vector<std::string>>& rows) {
    std::vector<double> gaps;
    for (size_t i = 1; i < rows.size(); ++i) gaps.push_back(std::stod(rows[i][0]) - std::stod(rows[i - 1][0]));
    return gaps;
  }

  bool ssidInRegistry_ = true;  // the SSID setting written before the start
  machine::BoardData board_ = machine::DefaultBoardData();  // the card's EEPROM
  std::string capture_;
  std::string card_address_;
  std::unique_ptr<AccessPoint> ap_;
  machine::air::DistributionEndpoint ds_;
  LinkProtocol protocol_;
  std::vector<std::pair<std::string, DWORD>> settings_;
};

// The card told the network by the SSID OID alone, as the operating
// system tells it: no SSID setting in the registry.
class SsidOidConnectTest : public ConnectAirTest {
 protected:
  void SetUp() override {
    ssidInRegistry_ = false;
    ConnectAirTest::SetUp();
  }
};

TEST_F(SsidOidConnectTest, OpenSystemConnectProbesAuthenticatesAssociatesAndCarriesDataBothWays) {
  StartAp(BaseScript());
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  AdapterContext* a = Adapter();
  EXPECT_EQ(AddressText(a->CurrentBssid), AddressText(kAp));
  const auto stations = ap_->Stations();
  ASSERT_EQ(stations.size(), 1u);
  EXPECT_TRUE(stations[0].associated);
  EXPECT_EQ(a->AssociationId, stations[0].aid);

  // The exchange in order as tshark reads it: the card's probe request,
  // the access point's probe response, then authentication both ways and
  // the association request and response.
  const auto rows = TsharkFields(capture_, {"wlan.fc.type_subtype", "wlan.ta", "wlan.fixed.auth_seq"},
                                 "(wlan.fc.type_subtype == 0x0004 || wlan.fc.type_subtype == 0x0005 || "
                                 "wlan.fc.type_subtype == 0x000b || wlan.fc.type_subtype <= 0x0001) && "
                                 "wlan.fc.retry == 0");
  std::vector<std::string> order;
  for (const auto& r : rows) {
    const std::string who = r[1] == card_address_ ? "card" : "ap";
    std::string step = who + ":" + std::to_string(std::stoul(r[0], nullptr, 0));
    if (!r[2].empty()) step += "/" + std::to_string(std::stoul(r[2], nullptr, 0));
    order.push_back(step);
  }
  // The survey probes every channel (and may go on after the connect);
  // the access point's answer comes before the authentication, which is
  // followed by the association.
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "card:4");
  const auto auth1 = std::find(order.begin(), order.end(), "card:11/1");
  ASSERT_NE(auth1, order.end());
  EXPECT_NE(std::find(order.begin(), auth1, "ap:5"), auth1) << "no probe response before the authentication";
  std::vector<std::string> exchange;
  std::copy_if(auth1, order.end(), std::back_inserter(exchange),
               [](const std::string& s) { return s != "card:4" && s != "ap:5"; });
  EXPECT_EQ(exchange, (std::vector<std::string>{"card:11/1", "ap:11/2", "card:0", "ap:1"}));

  const auto auth = CardFrames("0x000b", {"wlan.fixed.auth.alg", "wlan.ra", "wlan.bssid", "wlan.fixed.status_code"});
  ASSERT_EQ(auth.size(), 1u);
  EXPECT_EQ(auth[0], (std::vector<std::string>{"0", AddressText(kAp), AddressText(kAp), "0x0000"}));
  const auto assoc = CardFrames("0x0000", {"wlan.ssid", "wlan.fixed.capabilities.ess", "wlan.fixed.listen_ival",
                                           "wlan.ra", "wlan.bssid"});
  ASSERT_EQ(assoc.size(), 1u);
  EXPECT_EQ(assoc[0][0], Hex(std::vector<uint8_t>(kSsid, kSsid + sizeof kSsid - 1)));
  EXPECT_TRUE(assoc[0][1] == "1" || assoc[0][1] == "True") << assoc[0][1];
  EXPECT_EQ(std::stoul(assoc[0][2], nullptr, 0), a->ListenInterval);
  EXPECT_EQ(assoc[0][3], AddressText(kAp));
  EXPECT_EQ(assoc[0][4], AddressText(kAp));

  // The protocol heard the connect; the ring's last link record says why.
  const auto statuses = protocol_.Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), NDIS_STATUS_MEDIA_CONNECT), statuses.end());
  const auto events = LinkEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_STREQ(events.back().ReasonText, "Associate successfully");
  EXPECT_EQ(events.back().Record.NewValue, static_cast<ULONG>(NDIS_STATUS_MEDIA_CONNECT));

  // Data from the wired side reaches the protocol as its 802.3 frame.
  protocol_.Take();
  std::vector<uint8_t> down(a->CurrentAddress, a->CurrentAddress + 6);
  down.insert(down.end(), kWired, kWired + 6);
  down.insert(down.end(), {0x88, 0xB5});
  for (int i = 0; i < 60; ++i) down.push_back(static_cast<uint8_t>(0x40 + i));
  ASSERT_TRUE(ap_->FromDistributionSystem(down));
  Run(100);
  const auto got = protocol_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0].bytes), Hex(down));

  // The protocol's packet leaves to the access point, which hands it to
  // the wired side unchanged.
  PacketMaker packets;
  std::vector<UCHAR> payload;
  for (int i = 0; i < 80; ++i) payload.push_back(static_cast<UCHAR>(0x90 + i));
  PNDIS_PACKET p = packets.Make(kWired, a->CurrentAddress, 0x88B5, payload);
  kernel::SendPackets(miniport_, &p, 1);
  Run(100);
  const auto wired = ds_.Take();
  ASSERT_EQ(wired.size(), 1u);
  std::vector<uint8_t> up(kWired, kWired + 6);
  up.insert(up.end(), a->CurrentAddress, a->CurrentAddress + 6);
  up.insert(up.end(), {0x88, 0xB5});
  up.insert(up.end(), payload.begin(), payload.end());
  EXPECT_EQ(Hex(wired[0]), Hex(up));

  // On the air: one frame each way, ToDS from the card, FromDS to it.
  const auto data = TsharkFields(capture_, {"wlan.fc.ds", "wlan.ta", "wlan.bssid", "wlan.sa", "wlan.da"},
                                 "wlan.fc.type == 2 && wlan.fc.retry == 0 && llc");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0], (std::vector<std::string>{"0x02", AddressText(kAp), AddressText(kAp), AddressText(kWired),
                                               card_address_}));
  EXPECT_EQ(data[1], (std::vector<std::string>{"0x01", card_address_, AddressText(kAp), card_address_,
                                               AddressText(kWired)}));
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// Shared key: the access point's challenge comes back in frame 3 under
// the default WEP key, encrypted once (tshark, given the key, reads the
// algorithm, the sequence number and the same challenge text), and the
// access point accepts it.
PeerScript SharedKeyScript(const CipherCase& wep) {
  PeerScript script = BaseScript();
  script.sharedKeyAuth = true;
  script.wep = true;
  script.wepKeys[0] = FromHex(wep.key);
  return script;
}

TEST_F(SsidOidConnectTest, SharedKeyAnswersTheChallengeEncryptedOnceAndTheAccessPointAcceptsIt) {
  const CipherCase& wep = kCipherCases[0];
  StartAp(SharedKeyScript(wep));
  for (NDIS_STATUS s : InstallKey(miniport_, wep, kAp)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(1)).status, NDIS_STATUS_SUCCESS);
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";

  const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                          std::string("uat:80211_keys:\"wep\",\"") + wep.key + "\""};
  const auto rows = TsharkFields(capture_,
                                 {"wlan.ta", "wlan.fixed.auth.alg", "wlan.fixed.auth_seq", "wlan.fixed.status_code",
                                  "wlan.fc.protected", "wlan.tag.challenge_text"},
                                 "wlan.fc.type_subtype == 0x000b && wlan.fc.retry == 0", prefs);
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i][0], i % 2 == 0 ? card_address_ : AddressText(kAp));
    EXPECT_EQ(rows[i][1], "1");
    EXPECT_EQ(std::stoul(rows[i][2], nullptr, 0), i + 1);
    EXPECT_EQ(std::stoul(rows[i][3], nullptr, 0), 0u);
    EXPECT_EQ(rows[i][4], i == 2 ? "1" : "0");
  }
  ASSERT_EQ(rows[1][5].size(), 2u * 128) << rows[1][5];  // 128 bytes in hex
  EXPECT_EQ(rows[2][5], rows[1][5]) << "frame 3 does not carry the challenge";
  // One IV: the frame is the header, 4 IV bytes, 6 fixed bytes, the
  // 130-byte element and the 4-byte ICV.
  const auto third = TsharkFields(capture_, {"wlan.wep.iv", "frame.len", "radiotap.length"},
                                  "wlan.fc.type_subtype == 0x000b && wlan.fc.protected == 1 && wlan.fc.retry == 0");
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(std::stoul(third[0][1]) - std::stoul(third[0][2]), 24u + 4 + 6 + 130 + 4 + 4) << "with the FCS";
  EXPECT_EQ(TsharkProblems(capture_, prefs), std::vector<std::string>{});
  const auto events = LinkEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_STREQ(events.back().ReasonText, "Associate successfully");
  const auto statuses = protocol_.Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), NDIS_STATUS_MEDIA_CONNECT), statuses.end());
}

// An access point whose second shared-key frame holds no challenge: the
// card has nothing to answer and sends no third frame; its request times
// out and is sent again 2 s later, as for an access point that is silent.
TEST_F(ConnectAirTest, ASharedKeyAnswerWithoutChallengeIsLeftToTheTimeOut) {
  const CipherCase& wep = kCipherCases[0];
  PeerScript script = SharedKeyScript(wep);
  script.omitChallenge = true;
  StartAp(script);
  for (NDIS_STATUS s : InstallKey(miniport_, wep, kAp)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(1)).status, NDIS_STATUS_SUCCESS);
  SurveyAndConnect();
  Run(7000);
  const auto requests = CardFrames("0x000b", {"frame.time_epoch", "wlan.fixed.auth_seq"});
  ASSERT_GE(requests.size(), 3u);
  for (const auto& r : requests) EXPECT_EQ(std::stoul(r[1], nullptr, 0), 1u) << "the card answered no challenge";
  for (double gap : Gaps(requests)) EXPECT_NEAR(gap, 2.0, 0.1);
  EXPECT_FALSE(Connected(Adapter()));
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// The halt leaves the BSS: a disassociation, reason 8 (leaving), to the
// access point, which then holds the card as no longer associated.
TEST_F(SsidOidConnectTest, TheHaltDisassociatesFromTheAccessPoint) {
  StartAp(BaseScript());
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  Halt();
  kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
  const auto left = CardFrames("0x000a", {"wlan.ra", "wlan.bssid", "wlan.fixed.reason_code"});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], (std::vector<std::string>{AddressText(kAp), AddressText(kAp), "0x0008"}));
  for (const auto& station : ap_->Stations()) EXPECT_FALSE(station.associated);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// A BSS whose basic rates (1 and 2 Mb/s) the rate settings allow only as
// supported rates: the first association restarts the connection with
// long preamble, the second keeps the BSS's own rates and the card is
// connected (no third attempt).
class ExcludedBasicRatesTest : public ConnectAirTest {
 protected:
  void SetUp() override {
    SetDwordBeforeStart("RateSetting1", 1);
    SetDwordBeforeStart("RateSetting2", 1);
    ConnectAirTest::SetUp();
  }
};

TEST_F(ExcludedBasicRatesTest, TheConnectRestartsOnceWithLongPreambleAndThenKeepsTheBssRates) {
  PeerScript script = BaseScript();
  script.rates = {0x82, 0x84, 0x0B, 0x16};
  StartAp(script);
  SurveyAndConnect();
  ASSERT_TRUE(Run(10000, Connected)) << "not connected";
  Run(3000);
  EXPECT_TRUE(Connected(Adapter()));
  EXPECT_EQ(CardFrames("0x0000", {"frame.number"}).size(), 2u) << "association requests";
  EXPECT_EQ(CardFrames("0x000b", {"frame.number"}).size(), 2u) << "authentication requests";
  AdapterContext* a = Adapter();
  EXPECT_EQ(a->PreambleState, 1) << "long preamble in use";
  const std::vector<UCHAR> rates(a->CurrentRateSet, a->CurrentRateSet + a->CurrentRateSetCount);
  EXPECT_EQ(Hex(rates), Hex(script.rates)) << "the BSS's rates, its basic ones among them";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// With TurboMode on, the association request carries the chip maker's
// type 1 element (OUI 02:7A:5C, then 01 02 09 00) last, and offers the
// BSS's own rates, not the card's: ten rates of which the first eight go
// into Supported Rates and the other two into Extended Supported Rates.
class TurboModeConnectTest : public ConnectAirTest {
 protected:
  void SetUp() override {
    SetDwordBeforeStart("TurboMode", 1);
    ConnectAirTest::SetUp();
  }
};

TEST_F(TurboModeConnectTest, TheAssociationRequestCarriesTheChipMakersElementAndTheBssRates) {
  PeerScript script = BaseScript();
  script.rates = {0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x30, 0x48};
  StartAp(script);
  SurveyAndConnect();
  ASSERT_TRUE(Run(10000, Connected)) << "not connected";
  const auto assoc = CardFrames("0x0000", {"wlan.tag.number", "wlan.tag.length", "wlan.tag.oui", "wlan.tag.vendor.data",
                                           "wlan.supported_rates", "wlan.extended_supported_rates"});
  ASSERT_FALSE(assoc.empty());
  for (const auto& r : assoc) {
    EXPECT_EQ(r[0], "0,1,50,221") << "the elements in order";
    EXPECT_EQ(r[1].substr(r[1].rfind(',') + 1), "7") << "the chip maker's element is 7 bytes";
    EXPECT_EQ(r[2], std::to_string(0x027A5C)) << "OUI 02:7A:5C";
    EXPECT_EQ(r[3], "01020900");
    EXPECT_EQ(r[4], "0x82,0x84,0x8b,0x96,0x0c,0x12,0x18,0x24");
    EXPECT_EQ(r[5], "0x30,0x48");
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// A card with two antennas: the accepted association restarts the
// antenna evaluation, which first tries the other antenna (its record
// comes just before the connect's) and runs from then on.
class TwoAntennaConnectTest : public SsidOidConnectTest {
 protected:
  void SetUp() override {
    board_.antennaDiversity = true;
    SsidOidConnectTest::SetUp();
  }
};

TEST_F(TwoAntennaConnectTest, TheAssociationRestartsTheAntennaEvaluation) {
  StartAp(BaseScript());
  const UCHAR antenna = Adapter()->CurrentAntenna;
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  const auto events = LinkEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_STREQ(events.back().ReasonText, "Associate successfully");
  const ExportedEventRecord& before = events[events.size() - 2];
  EXPECT_STREQ(before.ReasonText, "Change default antenna");
  EXPECT_EQ(before.Record.Category, kEventCategoryAntenna);
  EXPECT_NE(Adapter()->CurrentAntenna, antenna);
  EXPECT_EQ(Adapter()->AntennaEvaluating, 1u);
}

// The antenna changes made after the newest association record (which
// must still be in the ring), oldest first.
size_t AntennaChangesSinceAssociation(const std::vector<ExportedEventRecord>& events) {
  auto at = std::find_if(events.rbegin(), events.rend(),
                         [](const ExportedEventRecord& e) { return std::string(e.ReasonText) == "Associate successfully"; });
  EXPECT_NE(at, events.rend()) << "the association record left the ring";
  if (at == events.rend()) return events.size();
  return static_cast<size_t>(std::count_if(events.rbegin(), at, [](const ExportedEventRecord& e) {
    return e.Record.Category == kEventCategoryAntenna && std::string(e.ReasonText) == "Change default antenna";
  }));
}

// With the access point's beacons heard every second, the evaluation
// tries the other antenna only when its period (MinADCheckPeriod, 5
// evaluations of one second) has run out, and stays or comes back at the
// next: at most two changes in every six seconds, and the ring keeps the
// association's record among them.
TEST_F(TwoAntennaConnectTest, WithBeaconsHeardTheAntennaChangesOnlyAtTheEvaluationPeriod) {
  StartAp(BaseScript());
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  constexpr uint64_t kSeconds = 30;
  Run(kSeconds * 1000);
  ASSERT_TRUE(Connected(Adapter()));
  EXPECT_LE(AntennaChangesSinceAssociation(LinkEvents()), 2 * (kSeconds / (5 + 1)) + 2);
}

// Data frames of the access point that come again (the Retry bit set)
// while the link is busy: once a hundred frames have come in the window
// and more than twenty of them were retries, with a strong signal, the
// dead-zone check tries the other antenna and says so in the event ring.
TEST_F(TwoAntennaConnectTest, RetriedFramesOfTheAccessPointHaveTheDeadZoneCheckTryTheOtherAntenna) {
  StartAp(BaseScript());
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  Run(2000);
  const auto deadZone = [&] {
    size_t n = 0;
    for (const ExportedEventRecord& e : LinkEvents())
      n += std::string(e.ReasonText) == "Dead Zone Inspect Another Antenna" ? 1 : 0;
    return n;
  };
  ASSERT_EQ(deadZone(), 0u);
  const std::optional<unsigned> mhz = radio_->CentreMhz();
  ASSERT_TRUE(mhz.has_value());
  machine::air::PcapPlayer player(medium_, "retries", *mhz);
  std::vector<machine::air::PcapRecord> records;
  const UCHAR* card = Adapter()->CurrentAddress;
  for (unsigned i = 0; i < 130; ++i) {
    // From the distribution system (FromDS), Retry set, to the card.
    std::vector<uint8_t> f = {0x08, 0x0A, 0x00, 0x00};
    f.insert(f.end(), card, card + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), {0x02, 0x00, 0x00, 0x00, 0x00, 0x5B});
    const unsigned sequence = 100 + i;
    f.push_back(static_cast<uint8_t>(sequence << 4));
    f.push_back(static_cast<uint8_t>(sequence >> 4));
    f.insert(f.end(), {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5});
    for (int b = 0; b < 40; ++b) f.push_back(static_cast<uint8_t>(i + b));
    records.push_back({i * 3000ull, f, 22});
  }
  player.Play(records, kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond + 1000);
  Run(1000);
  ASSERT_EQ(player.Played(), records.size());
  EXPECT_EQ(deadZone(), 1u);
  // The other antenna is switched to for the inspection.
  const auto events = LinkEvents();
  const auto at = std::find_if(events.begin(), events.end(), [](const ExportedEventRecord& e) {
    return std::string(e.ReasonText) == "Dead Zone Inspect Another Antenna";
  });
  ASSERT_NE(at, events.end());
  ASSERT_NE(at, events.begin());
  EXPECT_STREQ((at - 1)->ReasonText, "Change default antenna");
}

// The chip maker's own access point (its vendor element of type 2 in its
// beacons) turns the antenna diversity off: once associated the antenna
// never changes.
TEST_F(TwoAntennaConnectTest, TheChipMakersAccessPointKeepsTheAntennaStill) {
  PeerScript script = BaseScript();
  script.extraElements = {0xDD, 0x04, 0x02, 0x7A, 0x5C, 0x02};
  StartAp(script);
  ScanAndSetSsid();
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  Run(30000);
  ASSERT_TRUE(Connected(Adapter()));
  EXPECT_EQ(AntennaChangesSinceAssociation(LinkEvents()), 0u);
}

// What an access point does, and what the card must show for it. The
// card's requests of the retried kind come in bursts: a burst is the first
// attempt and its retries (gaps below the 2 s time-out and a margin); the
// next burst is the card back to searching, started by the link
// supervision.
struct Behaviour {
  std::string name;
  std::function<void(PeerScript&)> script;
  uint64_t runMs;            // virtual time the card is given
  const char* retried;       // subtype of the requests counted: "0x000b" authentication, "0x0000" association
  size_t firstBurst;         // requests of the first attempt
  double retryGapSeconds;    // between them (0: sent at once, within 0.1 s)
  std::vector<std::string> reasons;  // the link records' reason texts, in order
  ULONG authStatusValue;     // seen on the way
  bool downAtEnd;            // else the card may be in any state at the end
  bool triesAgain = true;    // a later attempt sends the request again
};

std::vector<Behaviour> Behaviours() {
  using machine::air::LaterDrop;
  const std::string kConnected = "Associate successfully";
  const std::string kSupervision = "Link Status changed in CheckForHang";
  std::vector<Behaviour> table = {
      {"RefusesAuthentication",
       [](PeerScript& s) {
         s.auth = Answer::kRefuse;
         s.authStatus = machine::air::status::kUnsupportedAlgorithm;
       },
       8000, "0x000b", 11, 0, {"Reach AUTH_RETRY_LIMIT"}, kAuthStatusGaveUp, true},
      // The first supervision step during the retries already reports the
      // link down, so the give-up repeats the media state and leaves no
      // record of its own.
      {"NeverAnswersAuthentication", [](PeerScript& s) { s.auth = Answer::kSilent; }, 28000, "0x000b", 11, 2.0,
       {kSupervision}, kAuthStatusGaveUp, true},
      {"NeverAnswersAssociation", [](PeerScript& s) { s.assoc = Answer::kSilent; }, 28000, "0x0000", 11, 2.0,
       {kSupervision}, kAuthStatusSucceeded, true},
      {"DeauthenticatesLater",
       [](PeerScript& s) { s.dropAfter = LaterDrop{1000000, machine::air::reason::kInactivity, true}; }, 7000,
       "0x0000", 1, 0, {kConnected, "Deauthentication Packet received", kSupervision, kConnected},
       kAuthStatusSucceeded, false},
      // Reason 7 (a class 3 frame from a station not associated): the card
      // connects again at once, its link not dropped first (no record of
      // the deauthentication).
      {"DeauthenticatesLaterAsNotAssociated",
       [](PeerScript& s) {
         s.dropAfter = LaterDrop{1000000, machine::air::reason::kClass3FromUnassociated, true};
       },
       5000, "0x0000", 1, 0, {kConnected, kConnected}, kAuthStatusSucceeded, false},
      // A disassociation is answered at once by a reconnect survey, which
      // reassociates (no second association request).
      {"DisassociatesLater",
       [](PeerScript& s) { s.dropAfter = LaterDrop{1000000, machine::air::reason::kInactivity, false}; }, 7000,
       "0x0000", 1, 0, {kConnected, "Disassociation Packet received", kConnected},
       kAuthStatusSucceeded, false, false},
      {"LeavesTheAir",
       [](PeerScript& s) { s.leaveAtUs = kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond + 3000000; }, 20000, "0x0000", 1, 0,
       {kConnected, kSupervision}, kAuthStatusSucceeded, true, false},
  };
  // A refused association is not retried; the card tries again later.
  for (uint16_t status : {1, 10, 12, 17, 18}) {
    table.push_back({"RefusesAssociationWithStatus" + std::to_string(status),
                     [status](PeerScript& s) {
                       s.assoc = Answer::kRefuse;
                       s.assocStatus = status;
                     },
                     8000, "0x0000", 1, 0, {}, kAuthStatusSucceeded, true});
  }
  return table;
}

class ApBehaviourTest : public ConnectAirTest, public ::testing::WithParamInterface<Behaviour> {};

TEST_P(ApBehaviourTest, RetriesTimeOutsReasonsAndTheReturnToSearchingFollowTheAccessPoint) {
  const Behaviour& b = GetParam();
  PeerScript script = BaseScript();
  b.script(script);
  StartAp(script);
  SurveyAndConnect();
  // The link supervision's 2-second step, as the miniport's hang check
  // runs it; the authentication status values on the way.
  std::vector<ULONG> statusValues;
  const auto note = [&statusValues](AdapterContext* a) {
    if (statusValues.empty() || statusValues.back() != a->AuthStatusValue) statusValues.push_back(a->AuthStatusValue);
    return false;
  };
  for (uint64_t t = 0; t < b.runMs; t += 2000) {
    Run(2000, note);
    MpLinkSupervision(Adapter());
  }
  Run(200, note);

  const auto requests = CardFrames(b.retried, {"frame.time_epoch"});
  ASSERT_GE(requests.size(), b.firstBurst);
  const std::vector<double> gaps = Gaps(requests);
  for (size_t i = 0; i + 1 < b.firstBurst; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(gaps[i], b.retryGapSeconds - 0.01);
    EXPECT_LT(gaps[i], b.retryGapSeconds + 0.1);
  }
  // Back to searching: the next attempt comes from a later step of the
  // supervision, not as one more retry.
  if (b.triesAgain) {
    ASSERT_GT(requests.size(), b.firstBurst) << "the card did not try again";
    EXPECT_GT(gaps[b.firstBurst - 1], b.retryGapSeconds + 0.2);
  }

  const std::vector<std::string> reasons = LinkEventTexts();
  const std::vector<std::string> head(reasons.begin(),
                                      reasons.begin() + std::min(reasons.size(), b.reasons.size()));
  EXPECT_EQ(head, b.reasons);
  if (b.reasons.empty() || b.reasons.front() != "Associate successfully") {
    EXPECT_EQ(std::find(reasons.begin(), reasons.end(), "Associate successfully"), reasons.end());
  }
  EXPECT_NE(std::find(statusValues.begin(), statusValues.end(), b.authStatusValue), statusValues.end());
  if (b.downAtEnd) {
    EXPECT_NE(Adapter()->MediaStatus, static_cast<NDIS_STATUS>(NDIS_STATUS_MEDIA_CONNECT));
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
}

INSTANTIATE_TEST_SUITE_P(Table, ApBehaviourTest, ::testing::ValuesIn(Behaviours()),
                         [](const auto& info) { return info.param.name; });

// An IBSS of the card and a scripted station: the card, in IBSS mode,
// surveys, finds the station's IBSS by its beacons, joins it (media
// connected for the beacon) and exchanges data with it both ways.
class IbssAirTest : public ConnectAirTest {
 protected:
  void SetUp() override {
    SetDwordBeforeStart("NetworkType", 0);
    ConnectAirTest::SetUp();
  }
  void TearDown() override {
    station_.reset();
    ConnectAirTest::TearDown();
  }
  PeerScript StationScript() {
    PeerScript s;
    s.ssid = kSsid;
    s.address = {0x02, 0x1B, 0x55, 0x00, 0x00, 0x07};
    s.bssid = machine::air::MacAddress{0x02, 0x1B, 0x55, 0x00, 0x00, 0x02};
    s.channel = 6;
    return s;
  }
  std::unique_ptr<machine::air::IbssStation> station_;
  machine::air::DistributionEndpoint host_;
};

TEST_F(IbssAirTest, JoinsTheStationsIbssByItsBeaconAndExchangesDataBothWays) {
  const PeerScript script = StationScript();
  station_ = std::make_unique<machine::air::IbssStation>(medium_, "station", script);
  station_->SetHost(&host_);
  SurveyAndConnect();
  ASSERT_TRUE(Run(5000, [](AdapterContext* a) {
    return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->IbssLinkUp;
  })) << "not connected";
  AdapterContext* a = Adapter();
  EXPECT_EQ(AddressText(a->CurrentBssid), AddressText(script.bssid->data()));
  const auto events = LinkEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_STREQ(events.back().ReasonText, "Receive beacon in Ad-Hoc mode");
  // No authentication or association in an IBSS.
  EXPECT_TRUE(CardFrames("0x000b", {"frame.number"}).empty());
  EXPECT_TRUE(CardFrames("0x0000", {"frame.number"}).empty());

  ExpectIbssDataBothWays(miniport_, a, *station_, protocol_, host_, [this] { Run(100); });

  // On the air, as tshark reads them: both data frames with neither DS
  // bit and the IBSS as BSSID.
  const auto data = TsharkFields(capture_, {"wlan.fc.ds", "wlan.ta", "wlan.bssid"},
                                 "wlan.fc.type == 2 && wlan.fc.retry == 0 && llc");
  ASSERT_EQ(data.size(), 2u);
  const std::string ibss = AddressText(script.bssid->data());
  EXPECT_EQ(data[0], (std::vector<std::string>{"0x00", AddressText(script.address.data()), ibss}));
  EXPECT_EQ(data[1], (std::vector<std::string>{"0x00", card_address_, ibss}));
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

}  // namespace
}  // namespace miniport_testing
