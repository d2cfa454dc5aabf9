// Suspend and Wake-on-LAN with a real card on the air. The card connects to
// the machine's scripted access point; the operating system's part is
// played as NDIS and the PCI bus driver play it: the wake-up patterns and
// the wake-up enable through the PnP OIDs, the power OID, then the
// function put into D3 with PME enabled through its PMCSR. Frames built by
// scapy then come from the access point; each armed wake source must set
// the PME status in the configuration space, an unarmed one must not. The
// return to D0 must bring the chip back and the link with it, which
// tshark sees on the capture. The slot rules are judged the same way: two
// patterns of the same bytes under other masks, a source address asked
// for, bytes beyond a short slot's mask and patterns too short to match,
// each by the frames that wake the system and those that do not.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/hal/radio_state.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/ap_script.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/machine_run.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/bus/pci_config_space.h"
#include "machine/rf/rf_model.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using machine::air::AccessPoint;
using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x09};
constexpr char kSsid[] = "tamso-wake";
constexpr char kHostIp[] = "192.0.2.7";

constexpr ULONG kWakeMagic = 1, kWakePattern = 2;

// The frames and patterns of wake_frames.py for this card.
struct WakeFrames {
  std::string dir;
  std::map<std::string, std::vector<UCHAR>> patterns;  // name -> 802.3 frame
  ~WakeFrames() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::vector<machine::air::PcapRecord> Records(const std::string& name) const {
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    EXPECT_TRUE(machine::air::ReadPcap(dir + "/" + name + ".pcap", false, records, error)) << error;
    return records;
  }
};

std::vector<UCHAR> FromHex(const std::string& hex) {
  std::vector<UCHAR> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<UCHAR>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A wake-up pattern record as a protocol registers it: the mask selects
// the listed bytes of `frame`.
std::vector<UCHAR> PatternRecord(const std::vector<UCHAR>& frame, const std::vector<unsigned>& selected) {
  NDIS_PM_PACKET_PATTERN h{};
  h.MaskSize = static_cast<ULONG>((frame.size() + 7) / 8);
  h.PatternOffset = sizeof h + h.MaskSize;
  h.PatternSize = static_cast<ULONG>(frame.size());
  std::vector<UCHAR> record(h.PatternOffset + frame.size(), 0);
  std::memcpy(record.data(), &h, sizeof h);
  for (unsigned k : selected) record[sizeof h + k / 8] |= static_cast<UCHAR>(1u << (k % 8));
  std::copy(frame.begin(), frame.end(), record.begin() + h.PatternOffset);
  return record;
}

// The ARP request pattern: the EtherType, the opcode and the target
// address; the own-address pattern: the destination address.
std::vector<unsigned> ArpBytes() { return {12, 13, 20, 21, 38, 39, 40, 41}; }
std::vector<unsigned> DestinationBytes() { return {0, 1, 2, 3, 4, 5}; }

// A pattern a test case registers or removes: one of the script's 802.3
// frames, cut to `size` bytes when that is not 0, with the listed bytes
// selected.
struct PatternOf {
  const char* frame;
  size_t size;
  std::vector<unsigned> selected;
};

class WakeAirTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    SetString("SSID", kSsid);
    SetDword("SupportWOL", 1);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Adapter()->SupportWOL, 1);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    cardAddress_ = AddressText(Adapter()->CurrentAddress);
    ap_ = std::make_unique<AccessPoint>(medium_, "ap", ApScript(kSsid, kAp, 6));
    ap_->SetDistributionSystem(&ds_);
    BuildFrames();

    // The start's survey ran before the access point was there: a survey
    // that joins when it ends.
    MacStartSiteSurvey(Adapter(), TRUE);
    ASSERT_TRUE(Run(5000, Connected)) << "not connected";
    auto mhz = radio_->CentreMhz();
    ASSERT_TRUE(mhz.has_value());
    player_ = std::make_unique<machine::air::PcapPlayer>(medium_, "wired-host", *mhz);
  }
  void TearDown() override {
    // Back in D0 as the bus would leave it before a halt.
    const uint16_t d0 = 0;
    if (card_ != nullptr) card_->WriteConfig(machine::kPciPmcsr, &d0, 1);
    player_.reset();
    ap_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  void BuildFrames() {
    char pattern[] = "/tmp/tamso-wake-frames-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    frames_.dir = pattern;
    const std::string command = std::string("/usr/bin/python3 ") + TAMSO_WAKE_FRAMES + " " + cardAddress_ + " " +
                                AddressText(kAp) + " " + kHostIp + " " + frames_.dir;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(frames_.dir + "/patterns.txt");
    std::string name, hex;
    while (in >> name >> hex) frames_.patterns[name] = FromHex(hex);
    ASSERT_EQ(frames_.patterns.size(), 3u);
  }

  static std::vector<UCHAR> SsidBytes() {
    std::vector<UCHAR> b(36, 0);
    b[0] = sizeof kSsid - 1;
    std::memcpy(b.data() + 4, kSsid, sizeof kSsid - 1);
    return b;
  }

  bool Run(uint64_t ms, const std::function<bool(AdapterContext*)>& done = nullptr) {
    return RunMachine(Adapter(), ms, 50, done);
  }
  static bool Connected(AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }

  std::vector<UCHAR> Record(const PatternOf& p) {
    std::vector<UCHAR> frame = frames_.patterns.at(p.frame);
    if (p.size != 0) frame.resize(p.size);
    return PatternRecord(frame, p.selected);
  }
  NDIS_STATUS AddPattern(const std::string& name, const std::vector<unsigned>& selected) {
    return Set(miniport_, OID_PNP_ADD_WAKE_UP_PATTERN, PatternRecord(frames_.patterns.at(name), selected)).status;
  }
  void EnableWakeUp(ULONG flags) {
    ASSERT_EQ(Set(miniport_, OID_PNP_ENABLE_WAKE_UP, UlongBytes(flags)).status, NDIS_STATUS_SUCCESS);
  }
  // NDIS sets the power state, then the bus driver puts the function in
  // D3 with PME enabled.
  void Suspend() {
    ASSERT_EQ(Set(miniport_, OID_PNP_SET_POWER, UlongBytes(NdisDeviceStateD3)).status, NDIS_STATUS_SUCCESS);
    Run(50);
    const uint16_t d3 = 3 | machine::kPmcsrPmeEnable;
    ASSERT_EQ(card_->WriteConfig(machine::kPciPmcsr, &d3, 2), 2u);
  }
  // The bus driver takes the function back to D0, then NDIS sets the
  // power state; the PME status is the driver's to clear.
  void Resume() {
    const UCHAR d0 = 0;
    ASSERT_EQ(card_->WriteConfig(machine::kPciPmcsr, &d0, 1), 1u);
    ASSERT_EQ(Set(miniport_, OID_PNP_SET_POWER, UlongBytes(NdisDeviceStateD0)).status, NDIS_STATUS_SUCCESS);
  }
  // The card's frames of a subtype (first transmissions only), as tshark
  // reads them.
  std::vector<std::vector<std::string>> CardFrames(const std::string& subtype,
                                                   const std::vector<std::string>& fields = {"frame.number"}) {
    return TsharkFields(capture_, fields,
                        "wlan.ta == " + cardAddress_ + " && wlan.fc.type_subtype == " + subtype + " && wlan.fc.retry == 0");
  }
  // Back in D0: the resume reassociates when the link was kept; else the
  // system sets the network again.
  void RejoinAfterResume() {
    Run(1500);
    if (!Adapter()->LinkUp) {
      ASSERT_EQ(Set(miniport_, OID_802_11_SSID, SsidBytes()).status, NDIS_STATUS_SUCCESS);
    }
    ASSERT_TRUE(Run(5000, Connected)) << "the link did not come back";
  }
  bool PmeStatus() { return (card_->Config().Word(machine::kPciPmcsr) & machine::kPmcsrPmeStatus) != 0; }
  // As the operating system does once it has seen a wake: a written one
  // clears the status (the power state and enable written as they are).
  void ClearPme() {
    const uint16_t v = static_cast<uint16_t>(card_->Config().Word(machine::kPciPmcsr) | machine::kPmcsrPmeStatus);
    card_->WriteConfig(machine::kPciPmcsr, &v, 2);
  }
  // Plays one of the frames from the access point's side of the air.
  bool Wakes(const std::string& frame) {
    ClearPme();
    const uint64_t now = kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond;
    player_->Play(frames_.Records(frame), now + 1000);
    Run(50);
    return PmeStatus();
  }

  std::string capture_;
  std::string cardAddress_;
  std::unique_ptr<AccessPoint> ap_;
  machine::air::DistributionEndpoint ds_;
  std::unique_ptr<machine::air::PcapPlayer> player_;
  RecordingProtocol protocol_;
  WakeFrames frames_;
};

// Each arming as NDIS would make it, and for each frame whether it wakes.
TEST_F(WakeAirTest, EachArmedWakeSourceSetsThePmeStatusAndNoOtherFrameDoes) {
  struct Arming {
    const char* name;
    ULONG flags;
    bool arpPattern, ownAddressPattern;
    std::map<std::string, bool> wakes;
  };
  const Arming armings[] = {
      {"magic packet and patterns", kWakeMagic | kWakePattern, true, true,
       {{"arp_host", true}, {"arp_other", false}, {"magic_own", true}, {"magic_other", false},
        {"directed", true}, {"broadcast", false}}},
      {"patterns only", kWakePattern, true, false,
       {{"arp_host", true}, {"arp_other", false}, {"magic_own", false}, {"directed", false}}},
      {"magic packet only", kWakeMagic, true, true,
       {{"arp_host", false}, {"magic_own", true}, {"magic_other", false}, {"directed", false}}},
      {"nothing", 0, true, true, {{"arp_host", false}, {"magic_own", false}, {"directed", false}}},
  };
  for (const Arming& arming : armings) {
    SCOPED_TRACE(arming.name);
    if (arming.arpPattern) {
      EXPECT_EQ(AddPattern("arp_host", ArpBytes()), NDIS_STATUS_SUCCESS);
    }
    if (arming.ownAddressPattern) {
      EXPECT_EQ(AddPattern("directed", DestinationBytes()), NDIS_STATUS_SUCCESS);
    }
    EnableWakeUp(arming.flags);
    Suspend();
    for (const auto& [frame, wakes] : arming.wakes) EXPECT_EQ(Wakes(frame), wakes) << frame;
    Resume();
    RejoinAfterResume();
    for (const std::string name : {"arp_host", "directed"}) {
      std::vector<UCHAR> record = PatternRecord(frames_.patterns.at(name), name == "arp_host" ? ArpBytes() : DestinationBytes());
      ASSERT_EQ(Set(miniport_, OID_PNP_REMOVE_WAKE_UP_PATTERN, record).status, NDIS_STATUS_SUCCESS);
    }
    EXPECT_EQ(Adapter()->WakePatternCount, 0);
    EXPECT_EQ(Adapter()->UnicastWakeEnabled, 0);
  }
}

// The slot rules as frames on the air show them, with only the pattern
// wake armed. Each case runs its steps in order: the patterns added and
// removed (the adds first) while the card is in D0, then a suspend in
// which each listed frame wakes the system or does not.
TEST_F(WakeAirTest, WakePatternSlotsHoldWhatTheChipCanMatch) {
  // The ARP request for the host by its target address, and the same
  // bytes selected by the sender's address instead (which the request for
  // another address also carries): two patterns, not one.
  const PatternOf byTarget{"arp_host", 0, ArpBytes()};
  const PatternOf bySender{"arp_host", 0, {12, 13, 20, 21, 28, 29, 30, 31}};
  // The destination and the source address: the chip matches neither
  // byte 6 nor any after it up to 11, so it cannot tell the sender.
  const PatternOf fromWiredHost{"directed", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  // 74 bytes of the magic packet; the bytes it selects at 70-73 lie
  // beyond what the mask of slots 0 and 1 reaches.
  const PatternOf farBytes{"magic_own", 74, {12, 13, 70, 71, 72, 73}};
  std::vector<PatternOf> tooShort;
  for (size_t size = 7; size <= 11; ++size) tooShort.push_back({"arp_host", size, {}});
  std::vector<PatternOf> tooShortThenArp = tooShort;
  tooShortThenArp.push_back(byTarget);

  struct Step {
    std::vector<PatternOf> add, remove;
    std::map<std::string, bool> wakes;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"same bytes under two masks",
       {{{byTarget, bySender}, {}, {{"arp_host", true}, {"arp_other", true}, {"broadcast", false}}},
        {{}, {byTarget}, {{"arp_host", true}, {"arp_other", true}}},
        {{byTarget}, {bySender}, {{"arp_host", true}, {"arp_other", false}}}}},
      {"a source address asked for",
       {{{fromWiredHost, byTarget}, {}, {{"directed_other", false}, {"arp_host", true}}}}},
      {"selected bytes beyond the short slots' mask",
       {{{farBytes}, {}, {{"magic_own", true}, {"magic_other", false}}}}},
      {"patterns too short to select a byte",
       {{tooShortThenArp, {}, {{"arp_host", true}, {"arp_other", false}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PatternOf> added;
    for (size_t n = 0; n < c.steps.size(); ++n) {
      SCOPED_TRACE("step " + std::to_string(n + 1));
      const Step& step = c.steps[n];
      for (const PatternOf& p : step.add) {
        Set(miniport_, OID_PNP_ADD_WAKE_UP_PATTERN, Record(p));
        added.push_back(p);
      }
      for (const PatternOf& p : step.remove) {
        EXPECT_EQ(Set(miniport_, OID_PNP_REMOVE_WAKE_UP_PATTERN, Record(p)).status, NDIS_STATUS_SUCCESS);
      }
      EnableWakeUp(kWakePattern);
      Suspend();
      for (const auto& [frame, wakes] : step.wakes) EXPECT_EQ(Wakes(frame), wakes) << frame;
      Resume();
      RejoinAfterResume();
    }
    for (const PatternOf& p : added) Set(miniport_, OID_PNP_REMOVE_WAKE_UP_PATTERN, Record(p));
  }
}

// With wake-up armed the link and the radio stay; back in D0 the card
// reassociates after the resume delay, the chip is running again and
// frames reach the protocol.
TEST_F(WakeAirTest, ResumeAfterAWakeReassociatesAndTheChipRunsAgain) {
  ASSERT_EQ(AddPattern("arp_host", ArpBytes()), NDIS_STATUS_SUCCESS);
  EnableWakeUp(kWakeMagic | kWakePattern);
  Suspend();
  EXPECT_EQ(Adapter()->LinkUp, 1);
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOn);
  // While the bus holds the function in D3 nothing of the driver touches
  // the chip: its timers are stopped though the link is kept.
  Run(3000);
  EXPECT_EQ(card_->GetTrace().Count(machine::TraceKind::kLowPowerAccess), 0u);
  ASSERT_TRUE(Wakes("magic_own"));

  Resume();
  EXPECT_FALSE(PmeStatus()) << "the driver left the PME status set";
  Run(900);
  EXPECT_TRUE(CardFrames("0x0002").empty()) << "reassociated before the resume delay";
  Run(1100);
  EXPECT_TRUE(Connected(Adapter()));
  const auto reassociations = CardFrames("0x0002", {"wlan.ra", "wlan.fixed.capabilities.ess"});
  ASSERT_EQ(reassociations.size(), 1u);
  EXPECT_EQ(reassociations[0][0], AddressText(kAp));
  EXPECT_EQ(reassociations[0][1], "1");
  EXPECT_EQ(TsharkFields(capture_, {"wlan.fixed.status_code"},
                         "wlan.fc.type_subtype == 0x0003 && wlan.ra == " + cardAddress_),
            (std::vector<std::vector<std::string>>{{"0x0000"}}));

  // The chip's state: its station address, receiver and transmitter on,
  // the infrastructure network type, the interrupt unmasked.
  const UCHAR* own = Adapter()->CurrentAddress;
  EXPECT_EQ(Stored(0x00), ULONG{own[0]} | own[1] << 8 | own[2] << 16 | ULONG{own[3]} << 24);
  EXPECT_EQ(Stored(0x37) & 0x0C, 0x0Cu);
  EXPECT_EQ(Stored(0x58), 8u);
  EXPECT_NE(Stored(0x3C), 0u);

  protocol_.Take();
  std::vector<uint8_t> down(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
  down.insert(down.end(), {0x02, 0, 0, 0, 0, 0x5C, 0x88, 0xB5});
  for (int i = 0; i < 40; ++i) down.push_back(static_cast<uint8_t>(i));
  ASSERT_TRUE(ap_->FromDistributionSystem(down));
  Run(100);
  const auto got = protocol_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0].bytes), Hex(down));
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// Without wake-up the card leaves the network (reason 8) and switches its
// radio off: nothing it is sent wakes it. Back in D0 the system sets the
// network again (NDIS 5.1) and the card associates.
TEST_F(WakeAirTest, SuspendWithoutWakeUpLeavesTheNetworkAndTheSystemJoinsItAgain) {
  Suspend();
  EXPECT_EQ(Adapter()->LinkUp, 0);
  EXPECT_NE(card_->Rf()->PowerState(), machine::RfPower::kOn);
  EXPECT_EQ(Stored(0x58), 0u);
  const auto leaving = CardFrames("0x000a", {"wlan.ra", "wlan.fixed.reason_code"});
  ASSERT_EQ(leaving.size(), 1u);
  EXPECT_EQ(leaving[0][0], AddressText(kAp));
  EXPECT_EQ(leaving[0][1], "0x0008");
  EXPECT_FALSE(Wakes("magic_own"));

  const size_t before = CardFrames("0x0000").size();
  Resume();
  RejoinAfterResume();
  EXPECT_EQ(CardFrames("0x0000").size(), before + 1) << "no association request on the air";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

}  // namespace
}  // namespace miniport_testing
