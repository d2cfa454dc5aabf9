// Data packets sent by a card whose key came through the key OIDs, with
// the driver encrypting and with the chip's key table encrypting: tshark,
// given only the WEP key or the temporal key, decrypts every data frame of
// the capture (fragments reassembled) to the packet's payload, with no
// problem reported, and both paths put the same whole frames on the air. tshark 4.0 decrypts no
// TKIP from a temporal key: scapy's TKIP decrypts those frames, checks each
// fragment's ICV and the MSDU's Michael MIC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/tests/ckip_reference.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/security_keys.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "machine/air/capture/pcap_playback.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace miniport_testing {
namespace {

using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

const UCHAR kDestination[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

class SecurityTxAirBase : public TxAirFixture {
 protected:
  // WPA, WPA2 and AES support and an infrastructure network, read by the
  // driver at its initialisation.
  std::map<std::string, DWORD> Settings() const override {
    return {{"SupportWPA", 1}, {"SupportWPA2", 1}, {"SupportAES", 1}, {"NetworkType", 1}};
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

// What tshark (or scapy, for TKIP) must find of the frames sent.
struct Expected {
  std::vector<std::string> payloads;    // decrypted by tshark, in order
  std::vector<std::string> tkipBodies;  // whole TKIP MSDU bodies, for scapy
  std::vector<std::string> uat;         // tshark's key table
  size_t sent = 0;
};

// The card's data frames in the capture, from record `from` on.
std::vector<std::vector<uint8_t>> CardDataFrames(const std::string& capture, const UCHAR* own, size_t& from) {
  std::vector<machine::air::PcapRecord> records;
  std::string error;
  EXPECT_TRUE(machine::air::ReadPcap(capture, false, records, error)) << error;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t i = from; i < records.size(); ++i) {
    const std::vector<uint8_t>& m = records[i].mpdu;
    if (m.size() >= 24 && (m[0] & 0x0C) == 0x08 && std::equal(own, own + 6, m.begin() + 10)) frames.push_back(m);
  }
  from = records.size();
  return frames;
}

class SecurityTxAirTest : public SecurityTxAirBase {
 protected:
  // Sends one small packet, one of 1,400 bytes, then 700 bytes in
  // fragments of at most 256 bytes (the TKIP MIC lands across the last
  // two) under the case's key, encrypted by the driver (Software) or by
  // the chip's key table. Counters and sequence numbers start where
  // given, so two runs can be compared frame for frame.
  void SendUnder(const CipherCase& c, bool Software, Expected& e, UCHAR& seed) {
    packets_ = std::make_unique<PacketMaker>();  // the packets before are completed
    for (NDIS_STATUS s : InstallKey(miniport_, c, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(miniport_, OID_802_11_FRAGMENTATION_THRESHOLD, UlongBytes(2346)).status, NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    a->SwEncrypt = Software ? 1 : 0;
    MpInstallDefaultKeys(a);  // the security register follows the flag
    a->TxPath.SequenceNumber = 0x100;
    a->TkipTxIv = 0x2A0000000100ULL;
    NdisReleaseSpinLock(&a->AdapterLock);
    e.uat.push_back(std::string("\"") + c.tsharkKind + "\",\"" + c.key + "\"");
    const bool tkip = std::string(c.name) == "tkip";
    const bool wep = c.oid == OID_802_11_ADD_WEP;
    ULONG wepIv = 0x120012;  // the same IV bytes in both orders
    for (UINT n : {40u, 1400u, 700u}) {
      if (n == 700)
        ASSERT_EQ(Set(miniport_, OID_802_11_FRAGMENTATION_THRESHOLD, UlongBytes(256)).status, NDIS_STATUS_SUCCESS);
      NdisAcquireSpinLock(&a->AdapterLock);
      if (wep) {
        // The driver's WEP counter goes out least significant byte first,
        // the key table's most significant first.
        a->WepIvCounter = wepIv;
        a->TkipTxIv = wepIv;
        wepIv += 0x220022;
      }
      NdisReleaseSpinLock(&a->AdapterLock);
      const std::vector<UCHAR> payload = Counting(n, seed++);
      SendOne(Packet(payload));
      ++e.sent;
      if (!tkip) {
        e.payloads.push_back(Hex(payload));
        continue;
      }
      std::vector<UCHAR> body = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
      body.insert(body.end(), payload.begin(), payload.end());
      e.tkipBodies.push_back(Hex(body));
    }
  }

  // tshark decrypts every data frame but TKIP's to its payload, with no
  // problem; scapy checks each TKIP frame's ICV and Michael MIC.
  void Judge(const Expected& e) {
    for (const auto& [packet, status] : protocol_.Completions()) EXPECT_EQ(status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(protocol_.Completions().size(), e.sent);
    std::vector<std::string> keyPrefs = {"wlan.enable_decryption:TRUE"};
    for (const std::string& k : e.uat) keyPrefs.push_back("uat:80211_keys:" + k);
    const auto rows = TsharkFields(capture_, {"data.data", "wlan.fc.protected"},
                                   "wlan.fc.type_subtype == 0x0020 && llc.type == 0x88b5 && !wlan.tkip.extiv", keyPrefs);
    std::vector<std::string> found;
    for (const auto& row : rows) {
      EXPECT_EQ(row[1], "1") << "every data frame leaves protected";
      found.push_back(row[0]);
    }
    EXPECT_EQ(found, e.payloads);
    EXPECT_TRUE(TsharkProblems(capture_, keyPrefs).empty());
    const CipherCase& tkip = kCipherCases[2];
    EXPECT_EQ(machine::air::testing::PythonJudgeLines(
                  TAMSO_SECURITY_FRAMES, {"tkip", capture_, tkip.key, AddressText(Adapter()->CurrentAddress)}),
              e.tkipBodies);
  }
};

TEST_F(SecurityTxAirTest, SoftwareEncryptedFramesDecryptToTheirPayloadsUnderEachCipher) {
  Expected e;
  UCHAR seed = 1;
  for (const CipherCase& c : kCipherCases) {
    SCOPED_TRACE(c.name);
    SendUnder(c, true, e, seed);
  }
  Judge(e);
}

// The chip's key table encrypts what the driver hands it (IV in place,
// bit 15 of the descriptor clear): tshark and scapy decrypt every frame,
// fragments included, and each whole frame on the air is the one the
// driver's own encryption sends, byte for byte. (Fragments are cut
// differently: the driver's encryption counts IV and trailer into the
// fragmentation threshold, the key table's path does not.)
TEST_F(SecurityTxAirTest, KeyTableEncryptsTheFramesTheSoftwarePathSends) {
  Expected e;
  size_t from = 0;
  for (const CipherCase& c : kCipherCases) {
    SCOPED_TRACE(c.name);
    UCHAR seed = 1;
    SendUnder(c, true, e, seed);
    const std::vector<std::vector<uint8_t>> software = CardDataFrames(capture_, Adapter()->CurrentAddress, from);
    seed = 1;
    SendUnder(c, false, e, seed);
    const std::vector<std::vector<uint8_t>> keyTable = CardDataFrames(capture_, Adapter()->CurrentAddress, from);
    const auto whole = [](const std::vector<std::vector<uint8_t>>& frames) {
      std::vector<std::string> out;
      for (const auto& f : frames)
        if ((f[1] & 0x04) == 0 && (f[22] & 0x0F) == 0) out.push_back(Hex(f));
      return out;
    };
    EXPECT_EQ(whole(keyTable), whole(software));
    EXPECT_EQ(whole(software).size(), 2u);
  }
  Judge(e);
}

// A packet the chip's key table encrypts (cipher code 0, 2 or 4, set
// through the vendor OID so that the driver's own cipher state follows)
// goes from its own buffers: it is completed only once its frame has been
// sent, where a copied one would be completed at once. Each still decrypts
// to its payload, by tshark for WEP and CCMP and by scapy for TKIP, whose
// judge also checks the Michael MIC the driver sends behind the data, also
// when the MIC is cut across two fragments. A cut that would leave a piece
// of 1 to 3 bytes has the packet copied instead (the chip takes no such
// piece); it decrypts as well.
TEST_F(SecurityTxAirTest, KeyTablePacketsGoFromTheirOwnBuffersWithTheTkipMicAsAPieceOfItsOwn) {
  struct Case {
    size_t cipher;  // kCipherCases row
    ULONG code;     // the pairwise cipher code of the vendor OID
    ULONG fragThresh;
    UINT payload;
    bool copied;
    const char* why;
  } const cases[] = {
      {0, 0, 2346, 1400, false, "WEP, one frame"},
      {0, 0, 256, 700, false, "WEP in fragments"},
      {3, 4, 2346, 1400, false, "CCMP, one frame"},
      {3, 4, 256, 700, false, "CCMP in fragments"},
      {2, 2, 2346, 1400, false, "TKIP, the MIC behind the data"},
      // LLC/SNAP 6 + 902 bytes from the packet + MIC 8 = 916: fragments of
      // 228, the fourth ends with 4 MIC bytes, the fifth is the other 4.
      {2, 2, 256, 900, false, "TKIP, the MIC cut 4 + 4 across two fragments"},
      // 918 bytes: the MIC cut 2 + 6.
      {2, 2, 256, 902, true, "TKIP, a 2-byte MIC piece"},
  };
  Expected e;
  UCHAR seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CipherCase& cipher = kCipherCases[c.cipher];
    for (NDIS_STATUS s : InstallKey(miniport_, cipher, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(c.code)).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(miniport_, OID_802_11_FRAGMENTATION_THRESHOLD, UlongBytes(c.fragThresh)).status,
              NDIS_STATUS_SUCCESS);
    e.uat.push_back(std::string("\"") + cipher.tsharkKind + "\",\"" + cipher.key + "\"");
    const std::vector<UCHAR> payload = Counting(c.payload, seed++);
    PNDIS_PACKET p = Packet(payload);
    ASSERT_TRUE(SendOneAndSettle(p, c.copied));
    ++e.sent;
    if (c.code != 2) {
      e.payloads.push_back(Hex(payload));
      continue;
    }
    std::vector<UCHAR> body = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0xB5};
    body.insert(body.end(), payload.begin(), payload.end());
    e.tkipBodies.push_back(Hex(body));
  }
  Judge(e);
}

// Frame 3 of a shared-key authentication leaves WEP-encrypted under the
// default key, with pairwise cipher code 0 and with CKIP's code 5 (whose
// frames the driver encrypts): tshark, given only that key, finds the
// algorithm, the sequence number and the whole challenge text, each time.
TEST_F(SecurityTxAirTest, SharedKeyAnswerLeavesEncryptedUnderTheDefaultKey) {
  const CipherCase& wep = kCipherCases[1];
  for (NDIS_STATUS s : InstallKey(miniport_, wep, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
  AdapterContext* a = Adapter();
  std::vector<UCHAR> challenge;
  for (UINT i = 0; i < 128; ++i) challenge.push_back(static_cast<UCHAR>(i * 5 + 1));
  for (const ULONG code : {ULONG{CipherWep}, ULONG{CipherWepCkip}}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(code)).status, NDIS_STATUS_SUCCESS);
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
  }

  const std::vector<std::string> prefs = {"wlan.enable_decryption:TRUE",
                                          std::string("uat:80211_keys:\"wep\",\"") + wep.key + "\""};
  const auto rows = TsharkFields(capture_, {"wlan.fixed.auth.alg", "wlan.fixed.auth_seq", "wlan.tag.length",
                                            "wlan.fc.protected", "frame.len", "radiotap.length"},
                                 "wlan.fc.type_subtype == 0x000b && wlan.fc.retry == 0", prefs);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[1], "0x0003");
    EXPECT_EQ(row[2], "128");
    EXPECT_EQ(row[3], "1");
    // Header, IV, 6 fixed bytes, the 130-byte element, ICV and FCS: one
    // IV and no MIC.
    EXPECT_EQ(std::stoul(row[4]) - std::stoul(row[5]), 24u + 4 + 6 + 130 + 4 + 4);
  }
  EXPECT_TRUE(TsharkProblems(capture_, prefs).empty());
}

// Cipher code 5 with the CKIP key permutation and MIC switched on: each
// data frame the card sends opens in the second CKIP implementation
// (ckip_reference.py, from the protocol's description) under the 16-byte
// CKIP form of the WEP key (a 104-bit key and its first three bytes, a
// 40-bit key three times and its first byte), with its ICV and MIC right,
// MIC sequence numbers 0, 2, 4 from the key's installation on, and the
// packet's EtherType and data behind them.
class SecurityCkipTxAirTest : public SecurityTxAirTest {
 protected:
  // CCX support, read at initialisation: the key OID then keeps the CKIP
  // form of each WEP key.
  std::map<std::string, DWORD> Settings() const override {
    std::map<std::string, DWORD> settings = SecurityTxAirTest::Settings();
    settings["SupportCCX"] = 1;
    return settings;
  }
};

TEST_F(SecurityCkipTxAirTest, CkipFramesOpenInTheSecondImplementation) {
  for (const CipherCase& c : {kCipherCases[0], kCipherCases[1]}) {
    SCOPED_TRACE(c.name);
    AdapterContext* a = Adapter();
    for (NDIS_STATUS s : InstallKey(miniport_, c, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
    // Cipher code 5 through the vendor OID: the driver encrypts its frames.
    ASSERT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(CipherWepCkip)).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(miniport_, OID_802_11_FRAGMENTATION_THRESHOLD, UlongBytes(2346)).status, NDIS_STATUS_SUCCESS);
    NdisAcquireSpinLock(&a->AdapterLock);
    a->CkipPermuteOn = 1;
    a->CkipMicOn = 1;
    NdisReleaseSpinLock(&a->AdapterLock);
    const std::string key = c.key.size() == 10 ? c.key + c.key + c.key + c.key.substr(0, 2)
                                               : c.key + c.key.substr(0, 6);
    size_t from = 0;
    CardDataFrames(capture_, a->CurrentAddress, from);
    std::vector<std::string> expected;
    UCHAR seed = 9;
    for (UINT n : {40u, 1200u, 1u}) {
      const std::vector<UCHAR> payload = Counting(n, seed++);
      SendOne(Packet(payload));
      char sequence[17];
      std::snprintf(sequence, sizeof sequence, "%08zx", 2 * expected.size());
      expected.push_back(std::string("icv-ok mic-ok ") + sequence + " 88b5" + Hex(payload));
    }
    std::vector<std::string> cases;
    for (const auto& f : CardDataFrames(capture_, a->CurrentAddress, from))
      cases.push_back("open " + key + " " + Hex(f));
    EXPECT_EQ(Reference(cases), expected);
    NdisAcquireSpinLock(&a->AdapterLock);
    a->CkipPermuteOn = 0;
    a->CkipMicOn = 0;
    NdisReleaseSpinLock(&a->AdapterLock);
  }
}

}  // namespace
}  // namespace miniport_testing
