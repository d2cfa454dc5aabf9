// The hardware radio switch of a connected card (board type 1), with the
// machine's scripted access point on the air and NDIS's 2-second hang
// check driving the poll: switched off, the card leaves the BSS (tshark
// reads the disassociation), the protocol and the event ring hear the
// radio-off disconnect, the RF powers down and the card sends nothing
// more; switched on, the chip is restarted, the
// card surveys and associates again. The radio-off OID's software request
// keeps the radio off through a switch turned back on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "machine/eeprom/default_image.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr char kSsid[] = "tamso-switch";
const machine::air::MacAddress kAp = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x07};

class RadioSwitchAirTest : public ScriptedAirFixture {
 protected:
  // A board with the switch, wired as its EEPROM says, switched on.
  machine::ChipStraps Straps() const override {
    const machine::RadioSwitchWiring wiring = machine::RadioSwitchWiringOf(
        machine::BuildEepromImage(machine::DefaultBoardData(), machine::EepromPart::k93C46));
    machine::ChipStraps straps;
    straps.boardType = 1;
    straps.radioSwitchPin = wiring.pin;
    straps.radioSwitchOffLevel = wiring.offLevel;
    return straps;
  }
  void SetUp() override {
    ScriptedAirFixture::SetUp();
    if (IsSkipped()) return;
    machine::air::PeerScript script;
    script.ssid = kSsid;
    script.address = kAp;
    script.channel = 6;
    AddAp(script);
    card_text_ = AddressText(Adapter()->CurrentAddress);
  }

  uint64_t NowUs() { return kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond; }
  // The machine runs, NDIS's hang check polling the switch every 2 s of
  // machine time, until `done` holds (read under AdapterLock) or `ms` have
  // passed; the hang check never reports a hang.
  bool HangChecksUntil(uint64_t ms, bool (*done)(AdapterContext*)) {
    bool met = false;
    for (uint64_t t = 0; t < ms && !met; t += 50) {
      Settle();
      met = done != nullptr && Holds(done);
    }
    EXPECT_EQ(kernel::PeriodicHangCheckCounts(miniport_).Resets, 0u);
    return met || done == nullptr;
  }
  bool Holds(bool (*done)(AdapterContext*)) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const bool met = done(a);
    NdisReleaseSpinLock(&a->AdapterLock);
    return met;
  }
  static bool Connected(AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }
  bool ApHasUs() {
    const auto stations = aps_[0]->Stations();
    return std::any_of(stations.begin(), stations.end(), [&](const auto& s) {
      return s.associated && MacText(s.address) == card_text_;
    });
  }
  // The newest link record of the event ring.
  ExportedEventRecord NewestLinkRecord() {
    std::vector<ExportedEventRecord> out(kEventRingRecords);
    const ULONG bytes = MpCopyEventLog(Adapter(), out.data(), static_cast<ULONG>(out.size() * sizeof out[0]));
    out.resize(bytes / sizeof out[0]);
    for (const ExportedEventRecord& e : out) {
      if (e.Record.Category == kEventCategoryLink) return e;
    }
    ADD_FAILURE() << "no link record";
    return {};
  }
  ULONG AskUlong(NDIS_OID oid) { return Query(miniport_, oid, 4).Ulong(0); }
  // The card's frames on the air: machine time (us), subtype, receiver,
  // reason code.
  std::vector<std::vector<std::string>> CardFrames() {
    return TsharkFields(capture_, {"radiotap.mactime", "wlan.fc.type_subtype", "wlan.ra", "wlan.fixed.reason_code"},
                        "wlan.ta == " + card_text_);
  }
  static std::vector<std::vector<std::string>> Between(const std::vector<std::vector<std::string>>& rows,
                                                       uint64_t fromUs, uint64_t toUs) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows) {
      const uint64_t t = std::stoull(r[0]);
      if (t >= fromUs && t < toUs) out.push_back(r);
    }
    return out;
  }

  std::string card_text_;
};

TEST_F(RadioSwitchAirTest, SwitchedOffTheCardLeavesAndFallsSilentSwitchedOnItReconnects) {
  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(HangChecksUntil(10000, Connected)) << "not connected";
  ASSERT_TRUE(ApHasUs());
  EXPECT_EQ(AskUlong(OID_ZX_HW_RADIO_OFF), 0u);

  const uint64_t offAt = NowUs();
  card_->Chip().SetRadioSwitchOff(true);
  ASSERT_TRUE(HangChecksUntil(4000, [](AdapterContext* a) { return a->RadioOff != 0; }));
  EXPECT_EQ(Adapter()->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  const auto statuses = protocol_.Statuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), NDIS_STATUS_MEDIA_DISCONNECT);
  const ExportedEventRecord off = NewestLinkRecord();
  EXPECT_STREQ(off.ReasonText, "Radio turned OFF");
  EXPECT_EQ(off.Record.NewValue, static_cast<ULONG>(NDIS_STATUS_MEDIA_DISCONNECT));
  EXPECT_EQ(AskUlong(OID_ZX_HW_RADIO_OFF), 1u);
  EXPECT_TRUE(BssidList().empty()) << "the lists are emptied";
  // Three more hang checks with the switch off: nothing changes.
  HangChecksUntil(6000, nullptr);
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOff);
  EXPECT_FALSE(ApHasUs()) << "the access point still holds the card as associated";
  EXPECT_EQ(protocol_.Statuses().size(), statuses.size()) << "no further indication while off";

  const uint64_t onAt = NowUs();
  card_->Chip().SetRadioSwitchOff(false);
  ASSERT_TRUE(HangChecksUntil(20000, Connected)) << "not connected again";
  EXPECT_TRUE(ApHasUs());
  EXPECT_EQ(Adapter()->RadioOff, 0);
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOn);
  EXPECT_EQ(AskUlong(OID_ZX_HW_RADIO_OFF), 0u);
  EXPECT_STREQ(NewestLinkRecord().ReasonText, "Associate successfully");
  EXPECT_EQ(protocol_.Statuses().back(), NDIS_STATUS_MEDIA_CONNECT);

  // On the air: while the switch was off the card sent only its
  // disassociation to the access point (reason 8, leaving); once on, it
  // probed and associated again.
  const auto frames = CardFrames();
  const auto whileOff = Between(frames, offAt, onAt);
  ASSERT_FALSE(whileOff.empty()) << "no disassociation";
  for (const auto& r : whileOff) {
    EXPECT_EQ(std::stoul(r[1], nullptr, 0), 0x0Au) << "a frame other than the disassociation at " << r[0];
    EXPECT_EQ(r[2], MacText(kAp));
    EXPECT_EQ(std::stoul(r[3], nullptr, 0), 8u);
  }
  EXPECT_LT(std::stoull(whileOff.back()[0]) - offAt, 2100000u) << "sent after the hang check that saw the switch";
  std::vector<unsigned> afterOn;
  for (const auto& r : Between(frames, onAt, NowUs() + 1)) afterOn.push_back(std::stoul(r[1], nullptr, 0));
  const auto probe = std::find(afterOn.begin(), afterOn.end(), 0x04u);
  ASSERT_NE(probe, afterOn.end()) << "no survey after the switch was turned on";
  EXPECT_NE(std::find(probe, afterOn.end(), 0x00u), afterOn.end()) << "no association request after the survey";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_F(RadioSwitchAirTest, TheSoftwareRequestKeepsTheRadioOffThroughTheSwitch) {
  ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(HangChecksUntil(10000, Connected)) << "not connected";
  // The radio-off OID with the switch on: the radio goes off at once.
  ASSERT_EQ(Set(miniport_, OID_ZX_RADIO_OFF, {1}).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Adapter()->RadioOff, 1);
  EXPECT_EQ(Adapter()->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  EXPECT_STREQ(NewestLinkRecord().ReasonText, "Radio turned OFF");
  EXPECT_EQ(AskUlong(OID_ZX_HW_RADIO_OFF), 0u) << "the hardware switch is still on";
  // The switch off and on again: the request still holds the radio off.
  card_->Chip().SetRadioSwitchOff(true);
  HangChecksUntil(2000, nullptr);
  card_->Chip().SetRadioSwitchOff(false);
  HangChecksUntil(6000, nullptr);
  EXPECT_EQ(Adapter()->RadioOff, 1);
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOff);
  EXPECT_FALSE(ApHasUs());
  // The request withdrawn: the radio comes back and the card reconnects.
  ASSERT_EQ(Set(miniport_, OID_ZX_RADIO_OFF, {0}).status, NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(HangChecksUntil(20000, Connected)) << "not connected again";
  EXPECT_EQ(Adapter()->RadioOff, 0);
  EXPECT_TRUE(ApHasUs());
}

}  // namespace
}  // namespace miniport_testing
