// The card as an access point under each cipher (WEP-40, TKIP, CCMP) with
// its key installed through the key OIDs, the driver encrypting and
// decrypting: a station's protected frame to another station, and its
// protected broadcast, are relayed protected under the same cipher, never
// in the clear; tshark (TKIP: scapy, with the ICV and the Michael MIC
// checked) opens each relayed frame, and the card's own frame to the
// station, to the payload the first station sent, given only the key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/ap_mode_air_fixture.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/security_keys.h"
#include "machine/air/capture/pcap_playback.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::MacAddress;
using machine::air::testing::TsharkFields;

constexpr MacAddress kStationA = {0x02, 0x5A, 0x00, 0x00, 0x01, 0x0A};
constexpr MacAddress kStationB = {0x02, 0x5A, 0x00, 0x00, 0x01, 0x0B};

std::string MacText(const MacAddress& a) { return AddressText(a.data()); }

class SecurityRelayAirTest : public ApModeAirFixture, public ::testing::WithParamInterface<CipherCase> {
 protected:
  void SetUp() override {
    ApModeAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AdapterContext* a = Adapter();
    a->SupportWPA = 1;
    a->SupportWPA2 = 1;
    a->SupportAES = 1;
  }
  void TearDown() override {
    player_.reset();
    ApModeAirFixture::TearDown();
  }
  // Station A's protected frame to Destination (through the card), built
  // outside by security_frames.py and played with A's address.
  void FromStationA(const std::string& cipher, const MacAddress& destination, unsigned counter,
                    const std::vector<UCHAR>& payload) {
    const std::string pcap = capture_ + ".a" + std::to_string(counter) + ".pcap";
    const std::string command = std::string("/usr/bin/python3 ") + TAMSO_SECURITY_FRAMES + " tods " + pcap + " " +
                                cipher + " " + MacText(bssid_) + " " + MacText(kStationA) + " " +
                                MacText(destination) + " " + std::to_string(counter) + " " + Hex(payload);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    ASSERT_TRUE(machine::air::ReadPcap(pcap, false, records, error)) << error;
    if (!player_) player_ = std::make_unique<machine::air::PcapPlayer>(medium_, "station-a", mhz_);
    player_->Play(records, kernel::Clock::Get().Now() / kernel::Clock::kMicrosecond + 1000);
    Run(50);
  }

  std::unique_ptr<machine::air::PcapPlayer> player_;
};

std::vector<UCHAR> Counting(UINT n, UCHAR seed) {
  std::vector<UCHAR> out;
  for (UINT i = 0; i < n; ++i) out.push_back(static_cast<UCHAR>(seed + 3 * i));
  return out;
}

TEST_P(SecurityRelayAirTest, StationFramesAreRelayedUnderTheCipherNotInTheClear) {
  const CipherCase& c = GetParam();
  const bool tkip = std::string(c.name) == "tkip";
  for (NDIS_STATUS s : InstallKey(miniport_, c, kStationA.data())) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
  // The access point answers open-system authentication only with the
  // authentication mode open: the WPA key stays as installed.
  ASSERT_EQ(Set(miniport_, OID_802_11_AUTHENTICATION_MODE, UlongBytes(0)).status, NDIS_STATUS_SUCCESS);
  AdapterContext* a = Adapter();
  NdisAcquireSpinLock(&a->AdapterLock);
  a->SwEncrypt = 1;
  a->SwDecrypt = 1;
  MpInstallDefaultKeys(a);
  NdisReleaseSpinLock(&a->AdapterLock);
  Join(kStationA);
  Join(kStationB);
  protocol_.Take();

  const std::vector<UCHAR> toB = Counting(90, 0x11), toAll = Counting(40, 0x61), own = Counting(70, 0x35);
  FromStationA(c.name, kStationB, 0x101, toB);
  EXPECT_TRUE(protocol_.Take().empty()) << "a frame between two stations reached the protocol";
  FromStationA(c.name, machine::air::kBroadcast, 0x102, toAll);
  const auto indicated = protocol_.Take();
  ASSERT_EQ(indicated.size(), 1u) << "the broadcast reaches the protocol too";
  EXPECT_EQ(Hex({indicated[0].bytes.begin() + 14, indicated[0].bytes.end()}), Hex(toAll));
  PacketMaker packets;
  PNDIS_PACKET p = packets.Make(kStationB.data(), bssid_.data(), 0x88B5, own);
  kernel::SendPackets(miniport_, &p, 1);
  Run(50);
  stations_.clear();
  player_.reset();

  // Every data frame the card sent: protected, FromDS.
  const std::string fromCard = "wlan.fc.type_subtype == 0x0020 && wlan.ta == " + MacText(bssid_) +
                               " && wlan.fc.retry == 0";
  const auto flags = TsharkFields(capture_, {"wlan.fc.protected", "wlan.fc.ds"}, fromCard);
  ASSERT_EQ(flags.size(), 3u);
  for (const auto& f : flags) {
    EXPECT_TRUE(f[0] == "1" || f[0] == "True") << "a frame left in the clear";
    EXPECT_EQ(f[1], "0x02");
  }
  const std::string snap = "aaaa03000000" "88b5";
  if (tkip) {
    const auto opened = machine::air::testing::PythonJudgeLines(TAMSO_SECURITY_FRAMES,
                                                                {"tkip", capture_, c.key, MacText(bssid_)});
    EXPECT_EQ(opened, (std::vector<std::string>{snap + Hex(toB), snap + Hex(toAll), snap + Hex(own)}));
    return;
  }
  const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                          std::string("uat:80211_keys:\"") + c.tsharkKind + "\",\"" + c.key + "\""};
  const auto rows = TsharkFields(capture_, {"wlan.da", "wlan.sa", "data.data"}, fromCard + " && llc.type == 0x88b5",
                                 prefs);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {MacText(kStationB), MacText(kStationA), Hex(toB)},
                      {"ff:ff:ff:ff:ff:ff", MacText(kStationA), Hex(toAll)},
                      {MacText(kStationB), MacText(bssid_), Hex(own)},
                  }));
}

INSTANTIATE_TEST_SUITE_P(Ciphers, SecurityRelayAirTest,
                         ::testing::Values(kCipherCases[0], kCipherCases[2], kCipherCases[3]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace miniport_testing
