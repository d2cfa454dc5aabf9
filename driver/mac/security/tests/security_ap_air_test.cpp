// A card with its key installed through the key OIDs exchanging data with
// the machine's scripted access point under each cipher, the chip's key
// table encrypting and decrypting: what the protocol sends reaches the
// access point's distribution system as the same 802.3 frame, what the
// distribution system sends reaches the protocol; tshark (scapy for TKIP)
// opens every data frame of the capture in both directions with only the
// key; the access point's replay of its last frame is dropped and counted
// (TKIP and CCMP: WEP has no counter), and its frame with a forged MIC is
// dropped and counted (a TKIP MIC failure; a CCMP frame that does not
// verify). The station is entered at the access point by an open-system
// authentication and an association sent on the card's behalf.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/security_keys.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/peers/acking_peer.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace miniport_testing {
namespace {

using machine::air::MacAddress;

const MacAddress kWired = {0x02, 0x00, 0x00, 0x00, 0x0C, 0x01};

class SecurityApAirTest : public RxAirFixture {
 protected:
  void SetUp() override {
    RxAirFixture::SetUp();
    if (HasFatalFailure()) return;
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    AdapterContext* a = Adapter();
    a->SupportWPA = 1;
    a->SupportWPA2 = 1;
    a->SupportAES = 1;
    a->NetworkType = 1;  // infrastructure
  }
  void Settle(uint64_t ms = 30) {
    kernel::Clock::Get().SleepFor(ms * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
  }
  MacAddress Own() {
    MacAddress m;
    std::copy(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6, m.begin());
    return m;
  }
  ULONG Counter(ULONG AdapterContext::*field) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const ULONG v = a->*field;
    NdisReleaseSpinLock(&a->AdapterLock);
    return v;
  }
  // The open-system authentication and the association of the card, put
  // on the air with the card's address by a helper radio.
  void Associate(machine::air::AckingPeer& helper, const MacAddress& bssid) {
    const MacAddress own = Own();
    const auto management = [&](uint8_t kind, std::vector<uint8_t> body) {
      std::vector<uint8_t> m = {kind, 0, 0, 0};
      m.insert(m.end(), bssid.begin(), bssid.end());
      m.insert(m.end(), own.begin(), own.end());
      m.insert(m.end(), bssid.begin(), bssid.end());
      m.insert(m.end(), {0x10, 0x00});
      m.insert(m.end(), body.begin(), body.end());
      machine::air::AirFrame f;
      f.mpdu = m;
      f.rate = 2;
      ASSERT_TRUE(medium_.Transmit(helper.Port(), f));
      Settle(10);
    };
    management(0xB0, {0, 0, 1, 0, 0, 0});
    management(0x00, {0x11, 0x00, 0x0A, 0x00, 0, 3, 'L', 'a', 'b', 1, 4, 0x82, 0x84, 0x8B, 0x96});
  }
};

std::vector<UCHAR> Payload(UINT n, UCHAR seed) {
  std::vector<UCHAR> out;
  for (UINT i = 0; i < n; ++i) out.push_back(static_cast<UCHAR>(seed + 5 * i));
  return out;
}

TEST_F(SecurityApAirTest, DataBothWaysUnderEachCipherWithReplaysAndForgedMicsDropped) {
  for (const CipherCase& c : kCipherCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string capture = machine::air::testing::CapturePathForTest() + "." + c.name + ".pcap";
    ASSERT_TRUE(medium_.OpenCapture(capture, error)) << error;
    for (NDIS_STATUS s : InstallKey(miniport_, c, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
    const bool wep = c.oid == OID_802_11_ADD_WEP;
    const bool tkip = std::string(c.name) == "tkip";

    MacAddress bssid;
    std::copy(kBssid, kBssid + 6, bssid.begin());
    machine::air::PeerScript s;
    s.ssid = "Lab";
    s.channel = (centreMhz_ - 2407) / 5;
    s.address = bssid;
    ScriptKeys(s, c);
    auto ap = std::make_unique<machine::air::AccessPoint>(medium_, "ap", s);
    machine::air::DistributionEndpoint ds;
    ap->SetDistributionSystem(&ds);
    {
      machine::air::AckingPeer helper(medium_, "helper", MacAddress{0x02, 0, 0, 0, 0x0D, 0x01}, centreMhz_);
      Associate(helper, bssid);
    }
    ASSERT_EQ(ap->Stations().size(), 1u);
    ASSERT_TRUE(ap->Stations()[0].associated);

    // The card to the wired side.
    PacketMaker packets;
    std::vector<std::string> sent, expectedPlain;
    for (UINT n : {60u, 900u}) {
      const std::vector<UCHAR> p = Payload(n, static_cast<UCHAR>(n));
      PNDIS_PACKET packet = packets.Make(kWired.data(), Adapter()->CurrentAddress, 0x88B5, p);
      kernel::SendPackets(miniport_, &packet, 1);
      Settle();
      sent.push_back(Hex(std::vector<uint8_t>(kWired.begin(), kWired.end())) +
                     Hex(std::vector<uint8_t>(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6)) + "88b5" + Hex(p));
      expectedPlain.push_back(Hex(p));
    }
    std::vector<std::string> wired;
    for (const auto& f : ds.Take()) wired.push_back(Hex(f));
    EXPECT_EQ(wired, sent);
    EXPECT_EQ(ap->CipherCounts().undecryptable, 0u);
    EXPECT_EQ(ap->CipherCounts().micFailures, 0u);

    // The wired side to the card, then the access point's replay of that
    // frame and a frame with a forged MIC.
    std::vector<uint8_t> eth(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    eth.insert(eth.end(), kWired.begin(), kWired.end());
    eth.insert(eth.end(), {0x88, 0xB5});
    const std::vector<UCHAR> down = Payload(200, 0x31);
    eth.insert(eth.end(), down.begin(), down.end());
    const ULONG replays = Counter(&AdapterContext::RxReplaysDropped);
    const ULONG micFailures = Counter(&AdapterContext::RxMicFailures);
    const ULONGLONG icvErrors = Stats().IcvErrors;
    ASSERT_TRUE(ap->FromDistributionSystem(eth));
    Settle();
    ASSERT_TRUE(ap->ReplayLastTo(Own()));
    Settle();
    if (!wep) {
      ap->ForgeNextMic();
      ASSERT_TRUE(ap->FromDistributionSystem(eth));
      Settle();
    }
    const std::vector<RecordingProtocol::Indication> got = protocol_.Take();
    std::vector<std::string> indicated;
    for (const auto& i : got) indicated.push_back(Hex(i.bytes));
    std::vector<std::string> wanted = {Hex(eth)};
    if (wep) wanted.push_back(Hex(eth));  // a WEP replay cannot be told
    EXPECT_EQ(indicated, wanted);
    if (!wep) {
      EXPECT_EQ(Counter(&AdapterContext::RxReplaysDropped) - replays, 1u);
      EXPECT_EQ(Counter(&AdapterContext::RxMicFailures) - micFailures, tkip ? 1u : 0u);
      EXPECT_EQ(Stats().IcvErrors - icvErrors, tkip ? 0u : 1u);
    }
    ap.reset();

    // The capture, opened outside with the key alone.
    expectedPlain.push_back(Hex(down));
    expectedPlain.push_back(Hex(down));  // the replay
    if (!tkip) {
      const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                              std::string("uat:80211_keys:\"") + c.tsharkKind + "\",\"" + c.key + "\""};
      const auto rows = machine::air::testing::TsharkFields(capture, {"data.data"},
                                                            "wlan.fc.type_subtype == 0x0020 && llc.type == 0x88b5", prefs);
      std::vector<std::string> opened;
      for (const auto& r : rows) opened.push_back(r[0]);
      EXPECT_EQ(opened, expectedPlain) << "the forged frame does not open";
      continue;
    }
    const std::string snap = "aaaa03000000" "88b5";
    const std::vector<std::string> up = machine::air::testing::PythonJudgeLines(
        TAMSO_SECURITY_FRAMES, {"tkip", capture, c.key, AddressText(Adapter()->CurrentAddress)});
    EXPECT_EQ(up, (std::vector<std::string>{snap + expectedPlain[0], snap + expectedPlain[1]}));
    const std::vector<std::string> downJudged = machine::air::testing::PythonJudgeLines(
        TAMSO_AP_CIPHER_FRAMES, {"judge", capture, "tkip", c.key, AddressText(kBssid)});
    ASSERT_EQ(downJudged.size(), 3u);
    EXPECT_EQ(downJudged[0], "1 " + snap + Hex(down));
    EXPECT_EQ(downJudged[1], "1 " + snap + Hex(down)) << "the replay";
    EXPECT_EQ(downJudged[2], "2 MIC-ERROR");
  }
}

}  // namespace
}  // namespace miniport_testing
