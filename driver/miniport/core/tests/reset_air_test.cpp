// The reset NDIS asks for, and the hang check that makes it ask, on a card
// associated through the OIDs to an access point of the machine's air (its
// beacons keep the link alive; NDIS's periodic hang check is off and the
// test makes the calls, 2 s apart as NDIS does where the link's
// supervision counts): a reset while packets flow completes every packet
// once and leaves the card sending WEP-encrypted frames from its own
// address to the same BSS as before; a transmit engine that stops taking
// frames is reported by the hang check on the third call with the frame
// still posted, and the reset brings it back. The hang check also counts
// each period's received frames once (the busy-link rule of scan requests
// shows it) and ages the survey's BSS list: an access point that left the
// air is listed for fewer scans when twelve or twenty-four hang checks
// came between.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/scripted_air_fixture.h"
#include "driver/miniport/tests/security_keys.h"
#include "driver/miniport/tests/tx_air_fixture.h"  // CompletionRecorder
#include "machine/air/capture/pcap_playback.h"
#include "machine/chip/chip_registers.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

const UCHAR kDestination[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr char kSsid[] = "tamso-reset";
const machine::air::MacAddress kAp = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
// NDIS calls the hang check every 2 s.
constexpr uint64_t kHangCheckPeriodUs = 2000000;

// The chip registers a reset must give back as they were: the station
// address, the BSSID and the network type.
struct ChipIdentity {
  uint32_t address0, address4, bssidLow, bssidHigh, networkType;
  bool operator==(const ChipIdentity&) const = default;
};

class ResetAirTest : public ScriptedAirFixture {
 protected:
  // The test makes the hang checks itself.
  bool PeriodicHangChecks() const override { return false; }
  std::map<std::string, DWORD> Settings() const override { return {{"Roaming", 0}}; }

  void SetUp() override {
    ScriptedAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The test's packets go through a binding of their own, whose protocol
    // gets their completions.
    binding_ = kernel::BindProtocol(miniport_, &completions_);
  }
  void TearDown() override {
    Settle();
    packets_.reset();
    ScriptedAirFixture::TearDown();
  }

  // Associates with the access point through the OIDs.
  void Associate() {
    machine::air::PeerScript s;
    s.ssid = kSsid;
    s.address = kAp;
    s.channel = 6;
    AddAp(s);
    ScanByOid();
    ASSERT_EQ(SetSsid(kSsid).status, NDIS_STATUS_SUCCESS);
    ASSERT_TRUE(RunUntil(8000, [](AdapterContext* a) { return a->LinkUp != 0; })) << "not associated";
  }
  // The hang check as NDIS makes it, after its period.
  bool CheckForHang() {
    Settle(kHangCheckPeriodUs);
    return kernel::CheckForHang(miniport_);
  }

  PNDIS_PACKET Packet(UCHAR seed) {
    std::vector<UCHAR> payload(60);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<UCHAR>(seed + i * 7);
    payloads_.push_back(Hex(payload));
    PNDIS_PACKET p = packets_->Make(kDestination, Adapter()->CurrentAddress, 0x88B5, payload);
    sent_.push_back(p);
    return p;
  }
  void Send(std::vector<PNDIS_PACKET> batch) {
    kernel::BindingSendPackets(binding_, batch.data(), static_cast<UINT>(batch.size()));
  }
  // The card's probe requests in the capture from record `from` on.
  size_t CardProbeRequests(size_t& from) {
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    EXPECT_TRUE(machine::air::ReadPcap(capture_, false, records, error)) << error;
    const UCHAR* own = Adapter()->CurrentAddress;
    size_t n = 0;
    for (size_t i = from; i < records.size(); ++i) {
      const std::vector<uint8_t>& m = records[i].mpdu;
      if (m.size() >= 16 && m[0] == 0x40 && std::equal(own, own + 6, m.begin() + 10)) ++n;
    }
    from = records.size();
    return n;
  }
  ChipIdentity Identity() {
    machine::ChipModel& chip = card_->Chip();
    return {chip.Stored(machine::chip::kRegMacAddress0), chip.Stored(machine::chip::kRegMacAddress4),
            chip.Stored(machine::chip::kRegBssid0), chip.Stored(machine::chip::kRegBssid2),
            chip.Stored(machine::chip::kRegNetworkType)};
  }
  void ExpectEachCompletedOnce() { completions_.ExpectEachCompletedOnce(sent_); }
  NDIS_STATUS Reset() {
    BOOLEAN addressing = FALSE;
    const NDIS_STATUS status = kernel::ResetMiniport(miniport_, &addressing);
    EXPECT_TRUE(addressing) << "NDIS is to set the addressing OIDs again";
    return status;
  }
  // The payloads of the first-attempt data frames on the air, decrypted
  // with the WEP key when one is given.
  std::vector<std::string> PayloadsOnAir(const CipherCase* key) {
    std::vector<std::string> prefs;
    if (key != nullptr) {
      prefs = {"wlan.enable_decryption:TRUE", std::string("uat:80211_keys:\"wep\",\"") + key->key + "\""};
    }
    EXPECT_TRUE(TsharkProblems(capture_, prefs).empty()) << capture_;
    std::vector<std::string> out;
    for (const auto& row : TsharkFields(capture_, {"data.data", "wlan.ta", "wlan.ra", "wlan.fc.protected"},
                                        "wlan.fc.type_subtype == 0x0020 && wlan.fc.retry == 0", prefs)) {
      EXPECT_EQ(row[1], AddressText(Adapter()->CurrentAddress));
      EXPECT_EQ(row[2], MacText(kAp));
      EXPECT_EQ(row[3], key != nullptr ? "1" : "0");
      out.push_back(row[0]);
    }
    return out;
  }
  // WEP under key 0 through the OIDs, the cipher state following it.
  const CipherCase& Wep() {
    const CipherCase& wep = kCipherCases[0];
    for (NDIS_STATUS s : InstallKey(miniport_, wep, kAp.data())) EXPECT_EQ(s, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(0)).status, NDIS_STATUS_SUCCESS);
    return wep;
  }

  CompletionRecorder completions_;
  NDIS_HANDLE binding_ = nullptr;
  std::unique_ptr<PacketMaker> packets_ = std::make_unique<PacketMaker>();
  std::vector<PNDIS_PACKET> sent_;
  std::vector<std::string> payloads_;
};

TEST_F(ResetAirTest, AResetWhilePacketsFlowCompletesEachOnceAndTheCardSendsOnAsBefore) {
  Associate();
  const CipherCase& wep = Wep();
  Send({Packet(1), Packet(2)});
  Settle();
  const ChipIdentity before = Identity();

  // A burst handed over and the reset straight after it: some packets are
  // still waiting, some on the rings, one perhaps on the air.
  Send({Packet(3), Packet(4), Packet(5), Packet(6), Packet(7), Packet(8)});
  ASSERT_EQ(Reset(), NDIS_STATUS_SUCCESS);
  ExpectEachCompletedOnce();
  EXPECT_EQ(Identity(), before);

  Send({Packet(9), Packet(10), Packet(11)});
  Settle();
  ExpectEachCompletedOnce();

  const std::vector<std::string> onAir = PayloadsOnAir(&wep);
  // The packets before the burst and after the reset all went out, once
  // each and in order; of the burst, at most the ones the chip had begun.
  std::vector<std::string> expectedEnds = {payloads_[0], payloads_[1]};
  ASSERT_GE(onAir.size(), 5u) << capture_;
  EXPECT_EQ(std::vector<std::string>(onAir.begin(), onAir.begin() + 2), expectedEnds);
  EXPECT_EQ(std::vector<std::string>(onAir.end() - 3, onAir.end()),
            std::vector<std::string>(payloads_.end() - 3, payloads_.end()));
  std::set<std::string> distinct(onAir.begin(), onAir.end());
  EXPECT_EQ(distinct.size(), onAir.size()) << "no packet went out twice";
}

TEST_F(ResetAirTest, AHungTransmitterIsReportedOnTheThirdCheckAndTheResetRecoversIt) {
  Associate();
  Send({Packet(1)});
  Settle();
  EXPECT_FALSE(CheckForHang()) << "nothing is posted";

  const uint64_t sentBefore = radio_->Tx().FramesSent();
  radio_->Tx().HangUntilReset();
  Send({Packet(2), Packet(3)});
  Settle();
  EXPECT_EQ(radio_->Tx().FramesSent(), sentBefore) << "the hung engine sends nothing";
  // The oldest posted frame has stayed for more than two checks only at
  // the third.
  EXPECT_FALSE(CheckForHang());
  EXPECT_FALSE(CheckForHang());
  EXPECT_TRUE(CheckForHang());

  ASSERT_EQ(Reset(), NDIS_STATUS_SUCCESS);
  ExpectEachCompletedOnce();
  Send({Packet(4), Packet(5)});
  Settle();
  ExpectEachCompletedOnce();
  EXPECT_FALSE(CheckForHang());
  EXPECT_FALSE(CheckForHang());
  EXPECT_FALSE(CheckForHang());

  EXPECT_EQ(PayloadsOnAir(nullptr), (std::vector<std::string>{payloads_[0], payloads_[3], payloads_[4]}));
}

// The hang check counts the directed frames received in each period once,
// and keeps the last period's count: a scan request is refused while the
// last period or the one before it received more than 20 (a busy link),
// and runs once two periods were quiet. 20 frames in a period are not
// busy.
TEST_F(ResetAirTest, TheHangCheckCountsEachPeriodsFramesOnceForTheBusyLinkRule) {
  Associate();
  EXPECT_FALSE(CheckForHang());
  EXPECT_FALSE(CheckForHang());
  struct Case {
    int frames;       // received in the period
    bool scans[3];    // a scan request right after each of the next three checks runs
  } const cases[] = {{21, {false, false, true}}, {20, {true, true, true}}};
  size_t from = 0;
  CardProbeRequests(from);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames");
    for (int i = 0; i < c.frames; ++i) {
      std::vector<uint8_t> toCard(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
      toCard.insert(toCard.end(), kDestination, kDestination + 6);
      toCard.insert(toCard.end(), {0x88, 0xB5, static_cast<uint8_t>(i)});
      toCard.resize(60, 0x33);
      ASSERT_TRUE(aps_.back()->FromDistributionSystem(toCard));
      Settle(5000);
    }
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "check " << k + 1);
      EXPECT_FALSE(CheckForHang());
      ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
      Settle(500000);
      EXPECT_EQ(CardProbeRequests(from) != 0, c.scans[k]);
      Settle(3000000);  // the survey over and its probes counted
      CardProbeRequests(from);
    }
  }
}

// A BSS heard by a survey has age 4; every later survey that does not hear
// it halves its age, and so does every twelfth hang check while no survey
// runs (a hang check during a survey starts the count again); at 0 it is
// dropped from the list at the next survey. So an access point that left
// the air is still listed after three scans and gone after the fourth;
// after the fourth too when eleven hang checks came between, after the
// third with twelve, after the second with twenty-four.
TEST_F(ResetAirTest, TheHangCheckHalvesTheBssAgesOnEveryTwelfthCall) {
  struct Case {
    int checks;     // hang checks between the access point's leaving and the scans
    int goneAfter;  // the scan after which it is no longer listed
  } const cases[] = {{0, 4}, {11, 4}, {12, 3}, {24, 2}};
  // Associated, the card's own access point keeps it from looking for a
  // network of its own between the scans.
  Associate();
  Settle(1500000);  // scans are taken a second after the association
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(testing::Message() << c.checks << " hang checks");
    machine::air::PeerScript s;
    s.ssid = "tamso-aged-" + std::to_string(n);
    s.address = {0x02, 0xAA, 0xBB, 0xCC, 0xE0, static_cast<uint8_t>(n)};
    s.channel = 6;
    AddAp(s);
    // A hang check during the scan's survey starts the count of calls
    // afresh.
    ASSERT_EQ(Set(miniport_, OID_802_11_BSSID_LIST_SCAN, {}).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(kernel::CheckForHang(miniport_));
    UntilSurveyEnds();
    ASSERT_TRUE(Listed(MacText(s.address))) << "the scan did not hear the access point";
    aps_.pop_back();  // it leaves the air
    for (int i = 0; i < c.checks; ++i) {
      Settle(110000);  // a beacon of the card's access point in each
      EXPECT_FALSE(kernel::CheckForHang(miniport_));
    }
    int gone = 0;
    for (int scan = 1; scan <= 5 && gone == 0; ++scan) {
      ScanByOid();
      if (!Listed(MacText(s.address))) gone = scan;
    }
    EXPECT_EQ(gone, c.goneAfter);
  }
}

}  // namespace
}  // namespace miniport_testing
