// Roaming and reconnection of a real card on the machine's air, judged by
// tshark: the card (the Philips RF chip, the one that runs roaming
// surveys) joins an access point that then weakens as if it moved away
// while a second one of the same SSID is on another channel; the card
// keeps its BSS while it still hears it, and moves to the other one with a
// reassociation once it is gone. An access point that disassociates the
// card has it reassociate at once, one that leaves with no other around
// has it send its link checks and survey in vain. With NDIS's own hang
// checks alone, an access point that leaves is reported lost at the link
// supervision's time and a second one of the SSID is joined, and a hidden
// network named before it is on the air is joined once it answers. The
// event ring and the media indications say what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/roaming.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/ap_script.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/eeprom/default_image.h"
#include "machine/rf/rf_model.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::AccessPoint;
using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kApA[6] = {0x02, 0xAA, 0xBB, 0xCC, 0x0A, 0x01};
constexpr UCHAR kApB[6] = {0x02, 0xAA, 0xBB, 0xCC, 0x0B, 0x02};
constexpr char kSsid[] = "roam-net";

// The texts the event ring gives its roaming and link records.
constexpr char kApLeaving[] = "Roaming due to AP leaving";
constexpr char kWeakSignal[] = "Roaming due to weak receive signal";
constexpr char kDisassociated[] = "Disassociation Packet received";

uint64_t NowUs() { return kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond; }

PeerScript Script(const UCHAR* address, unsigned channel) { return ApScript(kSsid, address, channel); }

class RoamingAirTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    PlugCard(machine::DefaultBoardData(machine::board_data::RfPhilips));
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
  }
  // The card's start, with the access points already on the air: its
  // start's survey lists them.
  void StartCard() {
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    card_ = AddressText(Adapter()->CurrentAddress);
  }
  void TearDown() override {
    aps_.clear();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  AccessPoint& AddAp(const PeerScript& script) {
    aps_.push_back(std::make_unique<AccessPoint>(medium_, "ap" + std::to_string(aps_.size()), script));
    return *aps_.back();
  }

  // Runs the machine for up to `ms` of virtual time in 50 ms steps, until
  // `done` holds (checked under AdapterLock). NDIS's hang check runs every
  // 2 s among it, and resets the card on a hang it reports.
  bool Run(uint64_t ms, const std::function<bool(AdapterContext*)>& done = nullptr) {
    for (uint64_t t = 0; t < ms; t += 50) {
      kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
      kernel::Clock::Get().WaitDispatcherIdle();
      kernel::WaitForInterruptsIdle();
      if (done == nullptr) continue;
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      const bool met = done(a);
      NdisReleaseSpinLock(&a->AdapterLock);
      if (met) return true;
    }
    return false;
  }
  static bool Connected(AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }
  static std::function<bool(AdapterContext*)> JoinedTo(const UCHAR* bssid) {
    return [bssid](AdapterContext* a) { return Connected(a) && std::equal(bssid, bssid + 6, a->CurrentBssid); };
  }

  // The operating system's SSID set: the card surveys and connects.
  void ConnectByOid() {
    std::vector<UCHAR> record(36, 0);
    const ULONG length = sizeof kSsid - 1;
    std::memcpy(record.data(), &length, 4);
    std::memcpy(record.data() + 4, kSsid, length);
    ASSERT_EQ(Set(miniport_, OID_802_11_SSID, record).status, NDIS_STATUS_SUCCESS);
  }

  // The roaming and link records of the event ring as (reason text, time
  // in 0.1 s), oldest first.
  std::vector<std::pair<std::string, ULONGLONG>> Events(ULONG category) {
    std::vector<ExportedEventRecord> out(kEventRingRecords);
    const ULONG bytes = MpCopyEventLog(Adapter(), out.data(), static_cast<ULONG>(out.size() * sizeof out[0]));
    out.resize(bytes / sizeof out[0]);
    std::reverse(out.begin(), out.end());
    std::vector<std::pair<std::string, ULONGLONG>> texts;
    for (const ExportedEventRecord& e : out) {
      if (e.Record.Category == category) texts.emplace_back(e.ReasonText, ULONGLONG{e.Record.Time});
    }
    return texts;
  }
  static size_t Count(const std::vector<std::pair<std::string, ULONGLONG>>& events, const std::string& text) {
    return static_cast<size_t>(
        std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == text; }));
  }

  // The card's frames (first transmissions) of a subtype, as tshark reads
  // them.
  std::vector<std::vector<std::string>> CardFrames(const std::string& subtype, const std::vector<std::string>& fields,
                                                   const std::string& more = "") {
    return TsharkFields(capture_, fields,
                        "wlan.ta == " + card_ + " && wlan.fc.type_subtype == " + subtype +
                            " && wlan.fc.retry == 0" + (more.empty() ? "" : " && " + more));
  }

  std::string capture_;
  std::string card_;
  std::vector<std::unique_ptr<AccessPoint>> aps_;
  StatusProtocol protocol_;
  unsigned Hangs() { return kernel::PeriodicHangCheckCounts(miniport_).Resets; }
};

TEST_F(RoamingAirTest, TheCardKeepsAWeakBssItHearsAndReassociatesToTheOtherOneOnceItIsGone) {
  // A begins to weaken 12 s from now, 20 dB a second: from -35 dBm at the
  // card to below the air's sensitivity within three seconds.
  PeerScript a = Script(kApA, 1);
  const uint64_t weakenFromUs = NowUs() + 12'000'000;
  a.weaken = machine::air::Weakening{weakenFromUs, 20.0};
  AddAp(a);
  StartCard();
  ConnectByOid();
  ASSERT_TRUE(Run(4000, JoinedTo(kApA))) << "the card did not join A";
  // B, of the same SSID on channel 6, comes on the air once the card is
  // with A.
  AddAp(Script(kApB, 6));
  const size_t statusesAtJoin = protocol_.Statuses().size();

  // Until A weakens the card stays with it, though its light link counts
  // as weak (this RF chip reports no signal strength): every six seconds a
  // roaming survey, and A heard in each.
  Run((weakenFromUs - NowUs()) / 1000);
  const auto roamingBefore = Events(kEventCategoryRoaming);
  EXPECT_GE(Count(roamingBefore, kWeakSignal), 1u);
  EXPECT_EQ(Count(roamingBefore, kApLeaving), 0u);
  {
    AdapterContext* ad = Adapter();
    EXPECT_TRUE(std::equal(kApA, kApA + 6, ad->CurrentBssid)) << "the card left A while it heard it";
  }
  // The roaming surveys went over channel 6 and heard B there.
  EXPECT_FALSE(CardFrames("0x0004", {"frame.number"}, "wlan_radio.channel == 6").empty())
      << "no roaming survey probed on B's channel";

  // A fades away: the card moves to B.
  ASSERT_TRUE(Run(20000, JoinedTo(kApB))) << "the card did not move to B";
  Run(500);

  // With A silent the card sent link checks to it (Null function frames)
  // and, none answered, gave up on A after the third.
  const auto checks = CardFrames("0x0024", {"frame.time_epoch"},
                                 "wlan.da == " + AddressText(kApA) + " && frame.time_epoch >= " +
                                     std::to_string(weakenFromUs / 1e6));
  EXPECT_GE(checks.size(), 3u) << "fewer than three link checks before the reconnect";

  // The move to B is a reassociation (tshark reads its current-AP field),
  // on B's channel; no authentication went to A after the first.
  const auto reassoc = CardFrames("0x0002", {"wlan.bssid", "wlan.fixed.current_ap", "wlan_radio.channel"});
  ASSERT_EQ(reassoc.size(), 1u);
  EXPECT_EQ(reassoc[0][0], AddressText(kApB));
  EXPECT_FALSE(reassoc[0][1].empty());
  EXPECT_EQ(reassoc[0][2], "6");
  const auto authToA = CardFrames("0x000b", {"frame.number"}, "wlan.bssid == " + AddressText(kApA));
  EXPECT_EQ(authToA.size(), 1u);
  bool associatedWithB = false;
  for (const auto& s : aps_[1]->Stations()) associatedWithB = associatedWithB || s.associated;
  EXPECT_TRUE(associatedWithB);

  // The event ring: the roaming record of the lost link, after the weak
  // signal's of the surveys before.
  const auto roaming = Events(kEventCategoryRoaming);
  ASSERT_EQ(Count(roaming, kApLeaving), 1u);
  const auto leaving = std::find_if(roaming.begin(), roaming.end(), [](const auto& e) { return e.first == kApLeaving; });
  ASSERT_FALSE(roamingBefore.empty());
  EXPECT_GE(leaving->second, roamingBefore.back().second) << "the AP-leaving record came before A weakened";

  // The media state: connected at the join; the move kept it (no
  // disconnect was indicated), or indicated a disconnect and a connect.
  const std::vector<NDIS_STATUS> statuses = protocol_.Statuses();
  ASSERT_GE(statuses.size(), statusesAtJoin);
  EXPECT_EQ(statuses.back(), NDIS_STATUS_MEDIA_CONNECT);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  EXPECT_EQ(Hangs(), 0u) << "the hang check reported a hang";
}

TEST_F(RoamingAirTest, ADisassociationHasTheCardReassociateToTheSameSsidAtOnce) {
  PeerScript a = Script(kApA, 6);
  a.dropAfter = machine::air::LaterDrop{3'000'000, machine::air::reason::kUnspecified, false};
  AddAp(a);
  StartCard();
  ConnectByOid();
  ASSERT_TRUE(Run(4000, JoinedTo(kApA))) << "the card did not join A";
  const size_t statusesAtJoin = protocol_.Statuses().size();
  // The disassociation comes 3 s after the association; the card is back
  // well before the link supervision could notice anything.
  ASSERT_TRUE(Run(3500, [](AdapterContext* ad) { return !ad->LinkUp; })) << "A's disassociation did not arrive";
  ASSERT_TRUE(Run(3000, JoinedTo(kApA))) << "the card did not reconnect to A";
  Run(200);

  const auto disassoc = TsharkFields(capture_, {"frame.time_epoch"},
                                     "wlan.fc.type_subtype == 0x000a && wlan.ta == " + AddressText(kApA));
  ASSERT_EQ(disassoc.size(), 1u);
  // The reconnect authenticates again and reassociates to A, within a
  // survey's time of the disassociation; the only association request is
  // the first.
  const auto reassoc = CardFrames("0x0002", {"frame.time_epoch", "wlan.bssid"});
  ASSERT_EQ(reassoc.size(), 1u);
  const double delay = std::stod(reassoc[0][0]) - std::stod(disassoc[0][0]);
  EXPECT_GT(delay, 0.0);
  EXPECT_LT(delay, 1.5) << "the reconnect survey did not end when it heard A";
  EXPECT_EQ(reassoc[0][1], AddressText(kApA));
  EXPECT_EQ(CardFrames("0x000b", {"frame.number"}, "frame.time_epoch > " + disassoc[0][0]).size(), 1u);
  EXPECT_EQ(CardFrames("0x0000", {"frame.number"}).size(), 1u);

  // The event ring: the disassociation's record; no roaming record (the
  // link was not lost by the link checks).
  EXPECT_EQ(Count(Events(kEventCategoryDeauthOrRescan), kDisassociated), 1u);
  EXPECT_EQ(Count(Events(kEventCategoryRoaming), kApLeaving), 0u);
  // The media state stayed connected: the reassociation indicates the
  // connect again, no disconnect came in between.
  const std::vector<NDIS_STATUS> statuses = protocol_.Statuses();
  const std::vector<NDIS_STATUS> after(statuses.begin() + static_cast<std::ptrdiff_t>(statusesAtJoin), statuses.end());
  EXPECT_EQ(after, std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_CONNECT});
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  EXPECT_EQ(Hangs(), 0u) << "the hang check reported a hang";
}

TEST_F(RoamingAirTest, AnAccessPointThatLeavesWithNoOtherAroundGetsLinkChecksAndAReconnectSurveyInVain) {
  PeerScript a = Script(kApA, 6);
  const uint64_t leaveUs = NowUs() + 5'000'000;
  a.leaveAtUs = leaveUs;
  AddAp(a);
  StartCard();
  ConnectByOid();
  ASSERT_TRUE(Run(4000, JoinedTo(kApA))) << "the card did not join A";
  const size_t statusesAtJoin = protocol_.Statuses().size();
  Run((leaveUs - NowUs()) / 1000 + 14000);

  // A's last beacon, and the first link check after it: five runs of the
  // link-activity check at the beacon interval (100 ms) without a beacon.
  const auto beacons = TsharkFields(capture_, {"frame.time_epoch"},
                                    "wlan.fc.type_subtype == 0x0008 && wlan.ta == " + AddressText(kApA));
  ASSERT_FALSE(beacons.empty());
  const double lastBeacon = std::stod(beacons.back()[0]);
  const auto checks = CardFrames("0x0024", {"frame.time_epoch"},
                                 "wlan.da == " + AddressText(kApA) + " && frame.time_epoch > " +
                                     std::to_string(lastBeacon));
  ASSERT_GE(checks.size(), 3u) << "fewer than three link checks";
  const double firstCheckAfter = std::stod(checks[0][0]) - lastBeacon;
  EXPECT_GE(firstCheckAfter, 0.45);
  EXPECT_LE(firstCheckAfter, 0.75);
  // None went before A left.
  EXPECT_TRUE(CardFrames("0x0024", {"frame.number"},
                         "frame.time_epoch < " + std::to_string(lastBeacon))
                  .empty())
      << "a link check while A's beacons came";
  // The card sends no data of its own here: no Data frame went out, so no
  // link check took that kind (a Data frame without a body is malformed).
  EXPECT_TRUE(CardFrames("0x0020", {"frame.number"}).empty());

  // Three unanswered link checks: the roaming record of a leaving access
  // point and a reconnect survey, which probes but finds nothing to join.
  const auto roaming = Events(kEventCategoryRoaming);
  EXPECT_GE(Count(roaming, kApLeaving), 1u);
  EXPECT_FALSE(CardFrames("0x0004", {"frame.number"}, "frame.time_epoch > " + std::to_string(std::stod(checks[2][0])))
                   .empty())
      << "no reconnect survey after the third link check";
  EXPECT_EQ(CardFrames("0x000b", {"frame.number"}).size(), 1u);
  EXPECT_TRUE(CardFrames("0x0002", {"frame.number"}).empty());

  // Ten seconds without a beacon: the link supervision reports the link
  // down, once.
  const std::vector<NDIS_STATUS> statuses = protocol_.Statuses();
  const std::vector<NDIS_STATUS> after(statuses.begin() + static_cast<std::ptrdiff_t>(statusesAtJoin), statuses.end());
  EXPECT_EQ(after, std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_DISCONNECT});
  const auto link = Events(kEventCategoryLink);
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(link.back().first, "Link Status changed in CheckForHang");
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  EXPECT_EQ(Hangs(), 0u) << "the hang check reported a hang";
}

// The supervision's timing at the access point's beacon interval of
// 100 TU: one step every 2 s of NDIS's hang check, a window of
// 5 x (100 / 500 + 1) steps without a beacon or a directed frame before
// the link counts as lost.
constexpr uint64_t kStepUs = 2'000'000;
constexpr uint64_t kWindowSteps = 5 * (100 / 500 + 1);

std::string HexText(const std::string& text) {
  std::string hex;
  char two[3];
  for (unsigned char c : text) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

// Nothing but the machine runs the card here: NDIS's own hang checks
// drive the link supervision.
TEST_F(RoamingAirTest, AnAccessPointThatLeavesIsReportedLostByTheSupervisionAndASecondOneOfTheSsidIsJoined) {
  PeerScript a = Script(kApA, 6);
  a.leaveAtUs = NowUs() + 5'000'000;
  AddAp(a);
  StartCard();
  ConnectByOid();
  ASSERT_TRUE(Run(4000, JoinedTo(kApA))) << "the card did not join A";
  const size_t statusesAtJoin = protocol_.Statuses().size();
  ASSERT_TRUE(Run(30000, [](AdapterContext* ad) { return ad->MediaStatus == NDIS_STATUS_MEDIA_DISCONNECT; }))
      << "the card still reports the medium connected";

  // The disconnect came a whole window of steps after A's last beacon, at
  // the step that followed: no sooner, no later than one step more.
  const auto beacons = TsharkFields(capture_, {"radiotap.mactime"},
                                    "wlan.fc.type_subtype == 0x0008 && wlan.ta == " + AddressText(kApA));
  ASSERT_FALSE(beacons.empty());
  const uint64_t lastBeaconUs = std::stoull(beacons.back()[0]);
  const std::vector<NDIS_STATUS> statuses = protocol_.Statuses();
  const std::vector<uint64_t> times = protocol_.StatusTimesUs();
  ASSERT_EQ(statuses.size(), statusesAtJoin + 1);
  EXPECT_EQ(statuses.back(), NDIS_STATUS_MEDIA_DISCONNECT);
  EXPECT_GE(times.back(), lastBeaconUs + kWindowSteps * kStepUs);
  EXPECT_LT(times.back(), lastBeaconUs + (kWindowSteps + 1) * kStepUs);

  // B of the same SSID comes on the air on another channel: a reconnect
  // attempt of the supervision (every 3 to 8 steps) finds and joins it.
  const uint64_t bOnAirUs = NowUs();
  AddAp(Script(kApB, 3));
  ASSERT_TRUE(Run(8 * kStepUs / 1000 + 4000, JoinedTo(kApB))) << "the card did not join B";
  // An association or a reassociation (the card was associated before).
  const auto assoc = TsharkFields(capture_, {"wlan.bssid", "wlan_radio.channel"},
                                  "wlan.ta == " + card_ + " && wlan.fc.retry == 0 && radiotap.mactime >= " +
                                      std::to_string(bOnAirUs) +
                                      " && (wlan.fc.type_subtype == 0x0000 || wlan.fc.type_subtype == 0x0002)");
  ASSERT_EQ(assoc.size(), 1u);
  EXPECT_EQ(assoc[0][0], AddressText(kApB));
  EXPECT_EQ(assoc[0][1], "3");
  EXPECT_EQ(protocol_.Statuses().back(), NDIS_STATUS_MEDIA_CONNECT);
  bool associatedWithB = false;
  for (const auto& st : aps_[1]->Stations()) associatedWithB = associatedWithB || st.associated;
  EXPECT_TRUE(associatedWithB);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{}) << capture_;
  EXPECT_EQ(Hangs(), 0u) << "the hang check reported a hang";
}

// A hidden network (empty SSID in its beacons, no answer to a wildcard
// probe) that is not on the air when the operating system sets its SSID:
// the card keeps trying, and joins once the access point answers.
TEST_F(RoamingAirTest, AHiddenNetworkNamedByOidIsRetriedAndJoinedOnceItAnswers) {
  StartCard();
  ConnectByOid();
  Run(12000);
  ASSERT_EQ(Adapter()->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  const uint64_t onAirUs = NowUs();
  PeerScript hidden = Script(kApA, 6);
  hidden.hiding = machine::air::SsidHiding::kEmpty;
  hidden.answerWildcardProbes = false;
  AddAp(hidden);
  ASSERT_TRUE(Run(8 * kStepUs / 1000 + 4000, JoinedTo(kApA))) << "the card did not join the hidden network";

  // The retry probed for the SSID by name, and the association carries it.
  const std::string ssidHex = HexText(kSsid);
  const auto probes = CardFrames("0x0004", {"wlan.ssid"}, "radiotap.mactime >= " + std::to_string(onAirUs));
  EXPECT_TRUE(std::any_of(probes.begin(), probes.end(), [&](const auto& p) { return p[0] == ssidHex; }))
      << "no probe request named the SSID";
  const auto assoc = CardFrames("0x0000", {"wlan.bssid", "wlan.ssid"});
  ASSERT_EQ(assoc.size(), 1u);
  EXPECT_EQ(assoc[0][0], AddressText(kApA));
  EXPECT_EQ(assoc[0][1], ssidHex);
  EXPECT_EQ(protocol_.Statuses().back(), NDIS_STATUS_MEDIA_CONNECT);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
  EXPECT_EQ(Hangs(), 0u) << "the hang check reported a hang";
}

// The roaming decision on a started card of its own (no access point; the
// roaming timer off, so that nothing but the test runs it): the link
// supervision's windows, the averaged signal and the weak-link time
// decide whether a roaming survey starts.
class RoamingDecisionTest : public StartedCardFixture {
 protected:
  void Bring(uint8_t rfChip) {
    SetDword("Roaming", 0);
    PlugCard(machine::DefaultBoardData(rfChip));
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    // The values the card writes into RF register 5 from here on.
    card_->Rf()->SetTrace([this](const machine::RfTraceEvent& e) {
      if (e.kind != machine::RfTraceEvent::Kind::kRegisterWritten || e.reg != 5) return;
      std::lock_guard lock(register5Mutex_);
      register5_.push_back(e.value);
    });
  }
  std::vector<uint32_t> TakeRegister5Writes() {
    std::lock_guard lock(register5Mutex_);
    return std::exchange(register5_, {});
  }
  void UntilSurveyEnds() {
    for (int i = 0; i < 400 && Adapter()->SurveyRunning; ++i) {
      kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
      kernel::Clock::Get().WaitDispatcherIdle();
      kernel::WaitForInterruptsIdle();
    }
    ASSERT_FALSE(Adapter()->SurveyRunning) << "the roaming survey did not end";
  }
  ULONG RoamingEvents() {
    std::vector<ExportedEventRecord> out(kEventRingRecords);
    const ULONG bytes = MpCopyEventLog(Adapter(), out.data(), static_cast<ULONG>(out.size() * sizeof out[0]));
    ULONG n = 0;
    for (ULONG i = 0; i < bytes / sizeof out[0]; ++i) {
      n += out[i].Record.Category == kEventCategoryRoaming && out[i].Record.ReasonId == EventReasonRoamingWeakSignal &&
           std::string(out[i].ReasonText) == kWeakSignal;
    }
    return n;
  }

  std::mutex register5Mutex_;
  std::vector<uint32_t> register5_;
};

struct DecisionRow {
  const char* why;
  ULONG received, sent, retries;  // over the five slots
  LONG signal;
  ULONG weakMs;
  bool roams;
};

TEST_F(RoamingDecisionTest, ALightLinkWithAWeakSignalForMoreThanSixSecondsStartsARoamingSurvey) {
  Bring(machine::board_data::RfPhilips);
  // Thresholds at their defaults: weak signal 50, heavy traffic 90.
  const DecisionRow rows[] = {
      {"weak and idle past six seconds", 0, 0, 0, 40, 6001, true},
      {"six seconds exactly", 0, 0, 0, 40, 6000, false},
      {"signal at the threshold is weak", 0, 0, 0, 50, 7000, true},
      {"signal above the threshold", 0, 0, 0, 51, 7000, false},
      {"no signal sample yet", 0, 0, 0, -1, 7000, true},
      {"busy: received and sent above 90", 60, 31, 0, 10, 7000, false},
      {"90 frames are not busy", 60, 30, 30, 10, 7000, true},
      {"carrying traffic well: 46 sent, 22 retries", 0, 46, 22, 10, 7000, false},
      {"46 sent with 23 retries is not carried well", 0, 46, 23, 10, 7000, true},
      {"45 sent is not above half the threshold", 0, 45, 0, 10, 7000, true},
  };
  AdapterContext* a = Adapter();
  ASSERT_EQ(a->RSSIRoamingWeakSignalThreshold, 50u);
  ASSERT_EQ(a->RSSIRoamingHeavyTrafficThreshold, 90u);
  for (const DecisionRow& r : rows) {
    SCOPED_TRACE(r.why);
    const ULONG eventsBefore = RoamingEvents();
    a->LinkMonitorWindowLength = 5;
    for (ULONG i = 0; i < kLinkWindowRoom; ++i) {
      a->LinkRxWindow[i] = a->LinkSendWindow[i] = a->LinkRetryWindow[i] = 0;
    }
    // Spread over the five slots the decision reads; a slot beyond them
    // holds traffic that must not count.
    a->LinkRxWindow[0] = r.received / 2;
    a->LinkRxWindow[4] = r.received - r.received / 2;
    a->LinkSendWindow[1] = r.sent;
    a->LinkRetryWindow[3] = r.retries;
    a->LinkRxWindow[5] = 1000;
    a->LinkSendWindow[5] = 1000;
    a->AveragedSignalStrength = r.signal;
    a->PowerSave.WeakLinkMs = r.weakMs;
    ULONG period = 100;
    TakeRegister5Writes();
    MacCheckRoaming(a, &period);
    if (r.roams) {
      EXPECT_TRUE(a->SurveyRunning) << "no roaming survey";
      EXPECT_EQ(a->StopAtCurrent, 1);
      EXPECT_EQ(a->ReconnectCountdown, 20);
      // RF register 5 retuned before the survey begins (its band set-up
      // writes the register again).
      const std::vector<uint32_t> atStart = TakeRegister5Writes();
      ASSERT_FALSE(atStart.empty());
      EXPECT_EQ(atStart.front(), 0x29DFBu) << "RF register 5 not retuned for the survey";
      EXPECT_EQ(period, 3000u);
      EXPECT_EQ(a->PowerSave.WeakLinkMs, 0u);
      EXPECT_EQ(RoamingEvents(), eventsBefore + 1);
      UntilSurveyEnds();
      // The survey's end: the register's usual value back, the flags
      // cleared.
      const std::vector<uint32_t> atEnd = TakeRegister5Writes();
      ASSERT_FALSE(atEnd.empty());
      EXPECT_EQ(atEnd.back(), 0xC9DFBu);
      EXPECT_EQ(a->StopAtCurrent, 0);
      EXPECT_EQ(a->ReconnectCountdown, 0);
    } else {
      EXPECT_FALSE(a->SurveyRunning);
      EXPECT_EQ(period, 100u);
      EXPECT_EQ(RoamingEvents(), eventsBefore);
      EXPECT_TRUE(TakeRegister5Writes().empty());
    }
  }
}

TEST_F(RoamingDecisionTest, OtherRfChipsLogTheWeakSignalButRunNoSurvey) {
  Bring(machine::board_data::RfZpx6B01);
  AdapterContext* a = Adapter();
  a->LinkMonitorWindowLength = 5;
  a->AveragedSignalStrength = 10;
  a->PowerSave.WeakLinkMs = 6100;
  ULONG period = 100;
  MacCheckRoaming(a, &period);
  EXPECT_FALSE(a->SurveyRunning);
  EXPECT_EQ(a->StopAtCurrent, 0);
  EXPECT_EQ(period, 3000u);
  EXPECT_EQ(a->PowerSave.WeakLinkMs, 0u);
  EXPECT_EQ(RoamingEvents(), 1u);
}

}  // namespace
}  // namespace miniport_testing
