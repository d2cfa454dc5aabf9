// Data packets sent by a card whose key came through the key OIDs, with
// the driver encrypting: tshark, given only the WEP key or the temporal
// key, decrypts every data frame of the capture (fragments reassembled) to
// the packet's payload, with no problem reported. tshark 4.0 decrypts no
// TKIP from a temporal key: scapy's TKIP decrypts those frames, checks each
// fragment's ICV and the MSDU's Michael MIC.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/mac/mgmt_frame.h"
#include "driver/miniport/tests/security_keys.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "platform/kernel/miniport_host.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

const UCHAR kDestination[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

std::string HexOf(const std::vector<UCHAR>& bytes) {
  std::string out;
  char two[3];
  for (UCHAR b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char line[8192];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string l = line;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    lines.push_back(l);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

class SecurityTxAirTest : public TxAirFixture {
 protected:
  void SetUp() override {
    TxAirFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AdapterContext* a = Adapter();
    a->SupportWPA = 1;
    a->SupportWPA2 = 1;
    a->SupportAES = 1;
    a->NetworkType = 1;  // infrastructure
  }
  void TearDown() override {
    Settle();
    packets_.reset();
    TxAirFixture::TearDown();
  }

  // An Ethernet II packet (EtherType 0x88B5) to kDestination.
  PNDIS_PACKET Packet(const std::vector<UCHAR>& payload) {
    return packets_->Make(kDestination, Adapter()->CurrentAddress, 0x88B5, payload);
  }
  void SendOne(PNDIS_PACKET p) {
    kernel::SendPackets(miniport_, &p, 1);
    Settle();
  }

  std::unique_ptr<PacketMaker> packets_ = std::make_unique<PacketMaker>();
};

std::vector<UCHAR> Counting(UINT n, UCHAR seed) {
  std::vector<UCHAR> out;
  for (UINT i = 0; i < n; ++i) out.push_back(static_cast<UCHAR>(seed + i * 3));
  return out;
}

TEST_F(SecurityTxAirTest, SoftwareEncryptedFramesDecryptToTheirPayloadsUnderEachCipher) {
  std::vector<std::string> expected;     // payloads tshark must find, in order
  std::vector<std::string> tkipBodies;   // whole TKIP frames' MSDU bodies
  std::vector<std::string> uat;
  UCHAR seed = 1;
  size_t sent = 0;
  for (const CipherCase& c : kCipherCases) {
    SCOPED_TRACE(c.name);
    for (NDIS_STATUS s : InstallKey(miniport_, c, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->SwEncrypt = 1;
    a->FragThresh = 2346;
    NdisReleaseSpinLock(&a->AdapterLock);
    uat.push_back(std::string("\"") + c.tsharkKind + "\",\"" + c.key + "\"");

    // One small frame, one of 1,400 bytes, then 700 bytes in fragments of
    // at most 256 bytes (the TKIP MIC lands across the last two).
    for (UINT n : {40u, 1400u, 700u}) {
      if (n == 700) {
        NdisAcquireSpinLock(&a->AdapterLock);
        a->FragThresh = 256;
        NdisReleaseSpinLock(&a->AdapterLock);
      }
      const std::vector<UCHAR> payload = Counting(n, seed++);
      SendOne(Packet(payload));
      ++sent;
      if (std::string(c.name) != "tkip") {
        expected.push_back(HexOf(payload));
        continue;
      }
      std::vector<UCHAR> body = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
      body.insert(body.end(), payload.begin(), payload.end());
      tkipBodies.push_back(HexOf(body));
    }
  }
  for (const auto& [packet, status] : protocol_.Completions()) EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(protocol_.Completions().size(), sent);

  // One uat preference per key record.
  std::vector<std::string> keyPrefs = {"wlan.enable_decryption:TRUE"};
  for (const std::string& k : uat) keyPrefs.push_back("uat:80211_keys:" + k);
  const auto rows = TsharkFields(capture_, {"data.data", "wlan.fc.protected"},
                                 "wlan.fc.type_subtype == 0x0020 && llc.type == 0x88b5 && !wlan.tkip.extiv", keyPrefs);
  std::vector<std::string> found;
  for (const auto& row : rows) {
    EXPECT_EQ(row[1], "1") << "every data frame leaves protected";
    found.push_back(row[0]);
  }
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(TsharkProblems(capture_, keyPrefs).empty());

  // scapy's TKIP: ICV and Michael MIC of each whole frame.
  const CipherCase& tkip = kCipherCases[2];
  const std::string command = std::string("/usr/bin/python3 ") + TAMSO_SECURITY_FRAMES + " tkip " + capture_ +
                              " " + tkip.key + " " + AddressText(Adapter()->CurrentAddress);
  EXPECT_EQ(Lines(command), tkipBodies);
}

// Frame 3 of a shared-key authentication leaves WEP-encrypted under the
// default key: tshark, given only that key, finds the algorithm, the
// sequence number and the whole challenge text.
TEST_F(SecurityTxAirTest, SharedKeyAnswerLeavesEncryptedUnderTheDefaultKey) {
  const CipherCase& wep = kCipherCases[1];
  for (NDIS_STATUS s : InstallKey(miniport_, wep, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
  AdapterContext* a = Adapter();
  std::vector<UCHAR> challenge;
  for (UINT i = 0; i < 128; ++i) challenge.push_back(static_cast<UCHAR>(i * 5 + 1));
  NdisAcquireSpinLock(&a->AdapterLock);
  MgmtFrameBuffer* buffer = MpTakeFrameBuffer(a);
  if (buffer != nullptr) {
    FrameBuffer frame{buffer->Virtual, 0};
    MacBuildMgmtHeader(a, &frame, kFcAuthentication, kBssid, 6, kBssid, 6);
    frame.Data[1] |= kFcFlagProtected;
    const UCHAR fixed[] = {0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 128};
    NdisMoveMemory(frame.Data + frame.Length, fixed, sizeof fixed);
    NdisMoveMemory(frame.Data + frame.Length + sizeof fixed, challenge.data(), challenge.size());
    frame.Length = static_cast<USHORT>(frame.Length + sizeof fixed + challenge.size());
    buffer->View = frame;
    MpSendManagementFrame(a, buffer);
  }
  NdisReleaseSpinLock(&a->AdapterLock);
  ASSERT_NE(buffer, nullptr);
  Settle();

  const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                          std::string("uat:80211_keys:\"wep\",\"") + wep.key + "\""};
  const auto rows = TsharkFields(capture_, {"wlan.fixed.auth.alg", "wlan.fixed.auth_seq", "wlan.tag.length",
                                            "wlan.fc.protected"},
                                 "wlan.fc.type_subtype == 0x000b", prefs);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][1], "0x0003");
  EXPECT_EQ(rows[0][2], "128");
  EXPECT_EQ(rows[0][3], "1");
  EXPECT_TRUE(TsharkProblems(capture_, prefs).empty());
}

}  // namespace
}  // namespace miniport_testing
