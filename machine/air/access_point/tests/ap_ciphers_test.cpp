// The scripted access point speaking TKIP and CCMP with the keys of its
// script, one table row per cipher. A station's frames sealed by scapy
// (TKIP) or OpenSSL's AES-CCM (CCMP) reach the distribution system; the
// same frame again and an older counter are dropped as replays, a bad
// Michael MIC or a tampered CCMP frame dropped and counted. The access
// point's own frames to the station are opened by the same outside code
// (and CCMP by tshark, given the temporal key): each counter new, every
// body the MSDU sent; on command the last one goes again as it was, and
// one carries a MIC that does not verify.
#include <gtest/gtest.h>

#include "machine/air/access_point/access_point.h"
#include "machine/air/testing/cipher_scripts.h"
#include "machine/air/tests/peer_air_fixture.h"

namespace machine::air {
namespace {

class ApCiphersTest : public PeerAirTest {
 protected:
  std::vector<uint8_t> Sealed(const std::vector<std::string>& args) {
    const std::string out = dir_ + "/sealed" + std::to_string(++sealed_) + ".pcap";
    std::string command = std::string("/usr/bin/python3 ") + TAMSO_AP_CIPHER_FRAMES + " " + args[0] + " " + out;
    for (size_t i = 1; i < args.size(); ++i) command += " " + args[i];
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<PcapRecord> records;
    std::string error;
    EXPECT_TRUE(ReadPcap(out, false, records, error)) << error;
    return records.empty() ? std::vector<uint8_t>{} : records[0].mpdu;
  }
  std::vector<std::string> Judge(const std::string& cipher, const std::string& key) {
    return testing::PythonJudgeLines(TAMSO_AP_CIPHER_FRAMES, {"judge", medium.CapturePath(), cipher, key, Text(kBssid)});
  }
  int sealed_ = 0;
};


TEST_F(ApCiphersTest, StationFramesOpenedOrDroppedAndOwnFramesSealedUnderEachCipher) {
  struct Case {
    const char* name;
    PeerCipher cipher;
    std::string pairwise, group;
    const char* badFrame;  // what a forged frame is counted as
  } cases[] = {
      {"tkip", PeerCipher::kTkip, "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210",
       "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf", "mic"},
      {"ccmp", PeerCipher::kCcmp, "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf", "d0d1d2d3d4d5d6d7d8d9dadbdcdddedf", "undecryptable"},
  };
  const MacAddress kWired = {0x02, 0, 0, 0, 0x0C, 0x01};
  const std::string p1 = "000102030405060708090a0b0c0d0e0f", p2 = "f0e0d0c0b0a090807060504030201000";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(medium.OpenCapture(testing::CapturePathForTest() + "." + c.name + ".pcap", error)) << error;
    PeerScript s = Script("Lab", 1);
    testing::ScriptWpa(s, c.cipher, testing::HexBytes(c.pairwise), testing::HexBytes(c.group));
    auto ap = std::make_unique<AccessPoint>(medium, "ap", s);
    DistributionEndpoint ds;
    ap->SetDistributionSystem(&ds);
    AckingPeer station(medium, "station", kStation, 2412);
    Send(station, Scapy({"join", Text(kStation), Text(kBssid), "Lab", "0"}));

    const auto frame = [&](const std::string& payload, unsigned counter, bool bad) {
      std::vector<std::string> args = {c.name, Text(kStation), Text(kBssid), Text(kWired), payload, c.pairwise,
                                       std::to_string(counter)};
      if (bad) args.push_back("badmic");
      return Sealed(args);
    };
    const std::vector<uint8_t> first = frame(p1, 0x20, false);
    std::vector<uint8_t> tampered = frame(p2, 0x30, c.cipher == PeerCipher::kTkip);
    if (c.cipher == PeerCipher::kCcmp) tampered[40] ^= 0x01;
    Send(station, {first, first, frame(p2, 0x1F, false), tampered, frame(p2, 0x31, false)});
    const auto wired = ds.Take();
    const std::string head = Hex(kWired) + Hex(kStation) + "88b5";
    ASSERT_EQ(wired.size(), 2u) << "the first frame and the last, nothing else";
    EXPECT_EQ(Hex(wired[0]), head + p1);
    EXPECT_EQ(Hex(wired[1]), head + p2);
    const ApCipherCounts counts = ap->CipherCounts();
    EXPECT_EQ(counts.replays, 2u);
    EXPECT_EQ(counts.micFailures, std::string(c.badFrame) == "mic" ? 1u : 0u);
    EXPECT_EQ(counts.undecryptable, std::string(c.badFrame) == "undecryptable" ? 1u : 0u);

    // The wired side's frames to the station: two sound, one forged, the
    // last replayed.
    std::vector<uint8_t> eth(kStation.begin(), kStation.end());
    eth.insert(eth.end(), kWired.begin(), kWired.end());
    eth.insert(eth.end(), {0x88, 0xB5});
    for (int i = 0; i < 20; ++i) eth.push_back(uint8_t(i * 9));
    const std::string body = "aaaa03000000" + Hex(std::span<const uint8_t>(eth).subspan(12));
    EXPECT_TRUE(ap->FromDistributionSystem(eth));
    RunForMs(5);
    EXPECT_TRUE(ap->FromDistributionSystem(eth));
    RunForMs(5);
    EXPECT_TRUE(ap->ReplayLastTo(kStation));
    RunForMs(5);
    ap->ForgeNextMic();
    EXPECT_TRUE(ap->FromDistributionSystem(eth));
    RunForMs(5);
    EXPECT_FALSE(ap->ReplayLastTo(kStation2)) << "nothing was sent to it";
    ap.reset();
    const std::vector<std::string> judged = Judge(c.name, c.pairwise);
    ASSERT_EQ(judged.size(), 4u);
    EXPECT_EQ(judged[0], "1 " + body);
    EXPECT_EQ(judged[1], "2 " + body);
    EXPECT_EQ(judged[2], "2 " + body) << "the replay: the same counter again";
    EXPECT_EQ(judged[3], "3 MIC-ERROR");
    if (c.cipher == PeerCipher::kCcmp) {
      const auto rows = TsharkFields(medium.CapturePath(), {"data.data"}, "wlan.fc.ds == 0x2 && llc.type == 0x88b5",
                                     {"wlan.enable_decryption:TRUE", "uat:80211_keys:\"tk\",\"" + c.pairwise + "\""});
      ASSERT_EQ(rows.size(), 3u) << "tshark opens the sound frames and the replay";
      for (const auto& row : rows) EXPECT_EQ("aaaa0300000088b5" + row[0], body);
    }
  }
}

}  // namespace
}  // namespace machine::air
