// The reset NDIS asks for, and the hang check that makes it ask, on a
// started card sending to an access point: a reset while packets flow
// completes every packet once and leaves the card sending encrypted frames
// from its own address to the same BSS as before; a transmit engine that
// stops taking frames is reported by the hang check on the third call with
// the frame still posted, and the reset brings it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/miniport/tests/security_keys.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "driver/hal/radio_ports.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/init/nic_start.h"
#include "machine/chip/chip_registers.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace miniport_testing {
namespace {

constexpr UCHAR kNetworkTypeInfrastructure = 0x08;

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

const UCHAR kDestination[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// The chip registers a reset must give back as they were: the station
// address, the BSSID and the network type.
struct ChipIdentity {
  uint32_t address0, address4, bssidLow, bssidHigh, networkType;
  bool operator==(const ChipIdentity&) const = default;
};

class ResetAirTest : public TxAirFixture {
 protected:
  void SetUp() override {
    TxAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->NetworkType = 1;  // infrastructure
    // The link counts as alive for the few hang checks a test makes.
    for (ULONG i = 0; i < kLinkWindowRoom; ++i) a->LinkBeaconWindow[i] = a->LinkRxWindow[i] = 1;
    // The chip joined to the access point's BSS as the connection leaves it.
    MpWriteBssid(a, kBssid);
    HalWrite8(a, RegNetworkType, kNetworkTypeInfrastructure);
    NdisReleaseSpinLock(&a->AdapterLock);
  }
  void TearDown() override {
    Settle();
    packets_.reset();
    TxAirFixture::TearDown();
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
    kernel::SendPackets(miniport_, batch.data(), static_cast<UINT>(batch.size()));
  }
  ChipIdentity Identity() {
    machine::ChipModel& chip = card_->Chip();
    return {chip.Stored(machine::chip::kRegMacAddress0), chip.Stored(machine::chip::kRegMacAddress4),
            chip.Stored(0x2E), chip.Stored(0x30), chip.Stored(machine::chip::kRegNetworkType)};
  }
  void ExpectEachCompletedOnce() { protocol_.ExpectEachCompletedOnce(sent_); }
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
      EXPECT_EQ(row[2], AddressText(kBssid));
      EXPECT_EQ(row[3], key != nullptr ? "1" : "0");
      out.push_back(row[0]);
    }
    return out;
  }
  const CipherCase& Wep() {
    const CipherCase& wep = kCipherCases[0];
    for (NDIS_STATUS s : InstallKey(miniport_, wep, kBssid)) EXPECT_EQ(s, NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->SwEncrypt = 1;
    NdisReleaseSpinLock(&a->AdapterLock);
    return wep;
  }

  std::unique_ptr<PacketMaker> packets_ = std::make_unique<PacketMaker>();
  std::vector<PNDIS_PACKET> sent_;
  std::vector<std::string> payloads_;
};

TEST_F(ResetAirTest, AResetWhilePacketsFlowCompletesEachOnceAndTheCardSendsOnAsBefore) {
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
  EXPECT_EQ(Adapter()->ResetActive, 0);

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
  Send({Packet(1)});
  Settle();
  EXPECT_FALSE(kernel::CheckForHang(miniport_)) << "nothing is posted";

  const uint64_t sentBefore = radio_->Tx().FramesSent();
  radio_->Tx().HangUntilReset();
  Send({Packet(2), Packet(3)});
  Settle();
  EXPECT_EQ(radio_->Tx().FramesSent(), sentBefore) << "the hung engine sends nothing";
  // The oldest posted frame has stayed for more than two checks only at
  // the third.
  EXPECT_FALSE(kernel::CheckForHang(miniport_));
  EXPECT_FALSE(kernel::CheckForHang(miniport_));
  EXPECT_TRUE(kernel::CheckForHang(miniport_));

  ASSERT_EQ(Reset(), NDIS_STATUS_SUCCESS);
  ExpectEachCompletedOnce();
  Send({Packet(4), Packet(5)});
  Settle();
  ExpectEachCompletedOnce();
  EXPECT_FALSE(kernel::CheckForHang(miniport_));
  EXPECT_FALSE(kernel::CheckForHang(miniport_));
  EXPECT_FALSE(kernel::CheckForHang(miniport_));

  EXPECT_EQ(PayloadsOnAir(nullptr), (std::vector<std::string>{payloads_[0], payloads_[3], payloads_[4]}));
}

}  // namespace
}  // namespace miniport_testing

namespace miniport_testing {
namespace {

// The hang check's own bookkeeping: the packets of a period counted once,
// the BSS ages halved on every twelfth call while no survey runs, and with
// the radio off nothing counted at all.
TEST_F(ResetAirTest, TheHangCheckCountsEachPeriodAndHalvesTheBssAgesOnEveryTwelfthCall) {
  AdapterContext* a = Adapter();
  // A beacon heard before every call keeps the link up.
  const auto check = [&] {
    NdisAcquireSpinLock(&a->AdapterLock);
    a->LinkBeaconCount = 1;
    NdisReleaseSpinLock(&a->AdapterLock);
    return kernel::CheckForHang(miniport_);
  };
  NdisAcquireSpinLock(&a->AdapterLock);
  a->AgedBssListCount = 1;
  a->AgedBssAge[0] = 64;
  NdisReleaseSpinLock(&a->AdapterLock);
  EXPECT_FALSE(check());  // the period starts here

  Send({Packet(1), Packet(2), Packet(3)});
  Settle();
  EXPECT_FALSE(check());
  EXPECT_EQ(a->TxFramesLastPeriod, 3u);
  EXPECT_FALSE(check());
  EXPECT_EQ(a->TxFramesLastPeriod, 0u);
  EXPECT_EQ(a->PreviousTxFramesLastPeriod, 3u);

  std::vector<int> ages;  // after each call, from the first
  for (int call = 4; call <= 24; ++call) {
    EXPECT_FALSE(check());
    ages.push_back(a->AgedBssAge[0]);
  }
  std::vector<int> expected(21, 64);
  for (size_t i = 8; i < 20; ++i) expected[i] = 32;  // the 12th call
  expected[20] = 16;                                  // the 24th
  EXPECT_EQ(ages, expected);

  NdisAcquireSpinLock(&a->AdapterLock);
  a->RadioOff = 1;
  a->ReconnectPending = 1;
  NdisReleaseSpinLock(&a->AdapterLock);
  for (int call = 25; call <= 36; ++call) EXPECT_FALSE(check());
  EXPECT_EQ(a->AgedBssAge[0], 16) << "with the radio off no step runs";
  EXPECT_EQ(a->ReconnectPending, 0);
  a->RadioOff = 0;
}

}  // namespace
}  // namespace miniport_testing
