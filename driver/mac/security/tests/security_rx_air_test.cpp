// Protected frames from outside (WEP and TKIP built by scapy, CCMP sealed
// by OpenSSL's AES-CCM through the cryptography package) played to a card
// whose key came through the key OIDs, decrypted by the driver and by the
// chip's key table in turn: each
// reaches the protocol as its 802.3 frame; a replayed or older TSC/PN is
// dropped and counted, a bad Michael MIC dropped and counted as a MIC
// failure (and reported), a bad ICV or CCM MIC dropped. Two TKIP MIC
// failures within 60 seconds (virtual time) arm the countermeasures: the
// station's MIC-failure report leaves, then a disassociation with reason 14
// (judged by tshark), the keys go, the media disconnects, and the access
// point stays blocked for 60 seconds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/hal/radio_ports.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/security/security_countermeasures.h"
#include "driver/mac/tests/ckip_reference.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/security_keys.h"
#include "machine/air/peers/acking_peer.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

class StatusRecorder : public RecordingProtocol {
 public:
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override {
    std::lock_guard lock(mutex_);
    const auto* p = static_cast<const UCHAR*>(buffer);
    statuses_.push_back({status, std::vector<UCHAR>(p, p + length)});
  }
  std::vector<std::pair<NDIS_STATUS, std::vector<UCHAR>>> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<NDIS_STATUS, std::vector<UCHAR>>> statuses_;
};

class SecurityRxAirTest : public RxAirFixture {
 protected:
  void SetUp() override {
    RxAirFixture::SetUp();
    if (HasFatalFailure()) return;
    kernel::BindProtocol(miniport_, &recorder_);
    AdapterContext* a = Adapter();
    a->SupportWPA = 1;
    a->SupportWPA2 = 1;
    a->SupportAES = 1;
    a->NetworkType = 1;  // infrastructure
  }
  // The key of the cipher through the OIDs; the driver decrypts
  // (Software) or the chip's key table does, as the key OIDs leave it.
  void Install(const std::string& cipher, bool Software = true) {
    for (const CipherCase& c : kCipherCases) {
      if (cipher != c.name) continue;
      for (NDIS_STATUS s : InstallKey(miniport_, c, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      if (Software) {
        a->SwDecrypt = 1;
        MpInstallDefaultKeys(a);  // the security register follows the flag
      }
      const bool chipDecrypts = (HalRead8(a, RegSecurityConfig) & kSecurityChipDecrypts) != 0;
      NdisReleaseSpinLock(&a->AdapterLock);
      EXPECT_NE(chipDecrypts, Software);
      return;
    }
    FAIL() << "no cipher " << cipher;
  }
  ULONG Counter(ULONG AdapterContext::*field) {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const ULONG v = a->*field;
    NdisReleaseSpinLock(&a->AdapterLock);
    return v;
  }

  // Plays every case of security_frames.py to the card.
  void PlayTheCases(bool Software);

  StatusRecorder recorder_;
};

TEST_F(SecurityRxAirTest, OutsideFramesAreDecryptedOrDroppedAndCounted) {
  for (const bool software : {true, false}) {
    SCOPED_TRACE(software ? "decrypted by the driver" : "decrypted by the key table");
    PlayTheCases(software);
  }
}

void SecurityRxAirTest::PlayTheCases(bool Software) {
  char pattern[] = "/tmp/tamso-security-frames-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string command = std::string("/usr/bin/python3 ") + TAMSO_SECURITY_FRAMES + " build " + dir + " " +
                              AddressText(Adapter()->CurrentAddress) + " " + AddressText(kBssid);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir + "/cases.txt");
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, cipher, action, what;
    words >> name >> cipher >> action >> what;
    SCOPED_TRACE(name);
    ++cases;
    Install(cipher, Software);
    std::vector<machine::air::PcapRecord> records;
    std::string error;
    ASSERT_TRUE(machine::air::ReadPcap(dir + "/" + name + ".pcap", false, records, error)) << error;
    const ULONG replays = Counter(&AdapterContext::RxReplaysDropped);
    const ULONG micFailures = Counter(&AdapterContext::RxMicFailures);
    const size_t statuses = recorder_.Statuses().size();
    Play(records);
    const std::vector<RecordingProtocol::Indication> got = recorder_.Take();
    std::vector<std::string> payloads;
    for (const auto& i : got) {
      ASSERT_GE(i.bytes.size(), 14u);
      EXPECT_EQ(AddressText(i.bytes.data()), AddressText(Adapter()->CurrentAddress));
      EXPECT_EQ(AddressText(i.bytes.data() + 6), AddressText(kBssid));
      EXPECT_EQ(Hex({i.bytes.begin() + 12, i.bytes.begin() + 14}), "88b5");
      payloads.push_back(Hex({i.bytes.begin() + 14, i.bytes.end()}));
    }
    if (action == "indicate" || action == "indicate-once") {
      EXPECT_EQ(payloads, std::vector<std::string>{what});
      EXPECT_EQ(Counter(&AdapterContext::RxReplaysDropped) - replays, action == "indicate-once" ? 1u : 0u);
      EXPECT_EQ(Counter(&AdapterContext::RxMicFailures), micFailures);
    } else {
      EXPECT_TRUE(payloads.empty());
      EXPECT_EQ(Counter(&AdapterContext::RxReplaysDropped), replays);
      EXPECT_EQ(Counter(&AdapterContext::RxMicFailures) - micFailures, what == "mic" ? 1u : 0u);
    }
    // A MIC failure is reported to NDIS with the pairwise error flags
    // and the access point's BSSID; nothing else is.
    const auto now = recorder_.Statuses();
    if (what == "mic") {
      ASSERT_EQ(now.size(), statuses + 1);
      EXPECT_EQ(now.back().first, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION);
      const std::vector<UCHAR> expected = {0, 0, 0, 0, 16, 0, 0, 0, kBssid[0], kBssid[1], kBssid[2],
                                           kBssid[3], kBssid[4], kBssid[5], 0, 0, 0x06, 0, 0, 0};
      EXPECT_EQ(Hex(now.back().second), Hex(expected));
    } else {
      EXPECT_EQ(now.size(), statuses);
    }
  }
  EXPECT_EQ(cases, 10);
  std::filesystem::remove_all(dir);
}

struct WindowCase {
  const char* why;
  uint64_t gapSeconds;  // between the two failures
  bool armed;
};

TEST_F(SecurityRxAirTest, TwoMicFailuresWithinAMinuteLeadToTheReportAndTheDisassociation) {
  if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  const std::string capture = machine::air::testing::CapturePathForTest();
  std::string error;
  ASSERT_TRUE(medium_.OpenCapture(capture, error)) << error;
  machine::air::AckingPeer ap(medium_, "ap",
                              machine::air::MacAddress{kBssid[0], kBssid[1], kBssid[2], kBssid[3], kBssid[4], kBssid[5]},
                              centreMhz_);
  char pattern[] = "/tmp/tamso-security-mic-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ULONG tsc = 0x100;
  auto failure = [&]() {
    const std::string pcap = dir + "/bad-" + std::to_string(tsc) + ".pcap";
    const std::string command = std::string("/usr/bin/python3 ") + TAMSO_SECURITY_FRAMES + " badmic " + pcap +
                                " " + AddressText(Adapter()->CurrentAddress) + " " + AddressText(kBssid) + " " +
                                std::to_string(tsc++);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<machine::air::PcapRecord> records;
    ASSERT_TRUE(machine::air::ReadPcap(pcap, false, records, error)) << error;
    Play(records);
  };
  auto armed = [&]() {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const bool on = a->CountermeasuresArmed != 0;
    NdisReleaseSpinLock(&a->AdapterLock);
    return on;
  };
  auto blocked = [&]() {
    AdapterContext* a = Adapter();
    NdisAcquireSpinLock(&a->AdapterLock);
    const bool on = SecIsBssidBlocked(a, kBssid) != FALSE;
    NdisReleaseSpinLock(&a->AdapterLock);
    return on;
  };

  Install("tkip");
  const WindowCase cases[] = {
      {"61 s apart: two first failures", 61, false},
      {"59 s apart: the countermeasures", 59, true},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.why);
    const size_t before = recorder_.Statuses().size();
    failure();
    EXPECT_FALSE(armed());
    kernel::Clock::Get().SleepFor(c.gapSeconds * kernel::Clock::kSecond);
    failure();
    EXPECT_EQ(armed(), c.armed);
    EXPECT_EQ(blocked(), c.armed);
    const auto statuses = recorder_.Statuses();
    ASSERT_EQ(statuses.size(), before + 2);
    for (size_t i = before; i < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i].first, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION);
      EXPECT_EQ(statuses[i].second.at(16), 0x06);  // pairwise error
    }
    if (!c.armed) kernel::Clock::Get().SleepFor(61 * kernel::Clock::kSecond);
  }

  // The supplicant's MIC-failure report: EAPOL-Key with Request, Error and
  // MIC set; after it, the disassociation.
  AdapterContext* a = Adapter();
  NdisAcquireSpinLock(&a->AdapterLock);
  a->SwEncrypt = 1;
  NdisReleaseSpinLock(&a->AdapterLock);
  std::vector<UCHAR> eapol = {0x01, 0x03, 0x00, 0x5F, 0xFE, 0x0D, 0x00, 0x00, 0x20};
  eapol.resize(4 + 0x5F, 0);
  PacketMaker packets;
  PNDIS_PACKET report = packets.Make(kBssid, a->CurrentAddress, 0x888E, eapol);
  kernel::SendPackets(miniport_, &report, 1);
  kernel::Clock::Get().SleepFor(100 * kernel::Clock::kMillisecond);
  kernel::Clock::Get().WaitDispatcherIdle();
  kernel::WaitForInterruptsIdle();

  // The frames the check is about: the card's data frames and
  // disassociations, each once (a retransmission repeats one, and whatever
  // else the card sends meanwhile is no part of this check).
  const auto rows = machine::air::testing::TsharkFields(
      capture, {"wlan.fc.type_subtype", "wlan.fixed.reason_code", "wlan.da"},
      "wlan.sa == " + AddressText(a->CurrentAddress) +
          " && wlan.fc.retry == 0 && (wlan.fc.type_subtype == 0x0020 || wlan.fc.type_subtype == 0x000a)");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "0x0020");  // the report, as a data frame
  EXPECT_EQ(rows[1][0], "0x000a");  // then the disassociation
  EXPECT_EQ(rows[1][1], "0x000e");  // MIC failure
  EXPECT_EQ(rows[1][2], AddressText(kBssid));
  EXPECT_FALSE(armed());
  NdisAcquireSpinLock(&a->AdapterLock);
  EXPECT_EQ(a->KeyRecords[0].Length, 0);
  EXPECT_EQ(a->MediaStatus, NDIS_STATUS_MEDIA_DISCONNECT);
  NdisReleaseSpinLock(&a->AdapterLock);
  EXPECT_EQ(recorder_.Statuses().back().first, NDIS_STATUS_MEDIA_DISCONNECT);

  // Blocked for 60 seconds from the second failure, then free again.
  EXPECT_TRUE(blocked());
  kernel::Clock::Get().SleepFor(61 * kernel::Clock::kSecond);
  EXPECT_FALSE(blocked());
  std::filesystem::remove_all(dir);
}

// Cipher code 5 from the access point, sealed by the second CKIP
// implementation (ckip_reference.py, from the protocol's description), to a
// card whose WEP key came through the WEP OID with CCX (its CKIP form in
// the key record) and whose pairwise cipher is code 5: the driver decrypts
// and checks every frame itself. With the key permutation and the MIC on,
// each sound MSDU (fragments included) reaches the protocol with the
// source of address 3; the same frame again (a new 802.11 sequence number,
// the same MIC sequence number) and an older MIC sequence number are
// replays, a wrong MIC a MIC failure, each dropped and counted and none
// reported to NDIS. With the permutation alone, and with neither switch
// (plain WEP), the frames carry the ordinary LLC/SNAP header.
TEST_F(SecurityRxAirTest, CkipFramesAreDecryptedAndTheirMicAndSequenceChecked) {
  const CipherCase& wep = kCipherCases[0];
  AdapterContext* a = Adapter();
  a->SupportCCX = 1;
  for (NDIS_STATUS st : InstallKey(miniport_, wep, kBssid)) ASSERT_EQ(st, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(CipherWepCkip)).status, NDIS_STATUS_SUCCESS);
  NdisAcquireSpinLock(&a->AdapterLock);
  EXPECT_EQ(a->SwDecrypt, 1) << "the key table cannot open code-5 frames";
  EXPECT_EQ(HalRead8(a, RegSecurityConfig) & kSecurityChipDecrypts, 0);
  NdisReleaseSpinLock(&a->AdapterLock);
  const std::string ckipKey = wep.key + wep.key + wep.key + wep.key.substr(0, 2);
  const UCHAR source[6] = {0x02, 0x00, 0x00, 0x00, 0x0C, 0x07};  // behind the access point

  struct Case {
    const char* why;
    bool permute, mic;
    const char* sequence;  // the MIC sequence number, "-" without the MIC
    const char* seal;      // "ok" or "badmic"
    unsigned fragment;     // body bytes per fragment, 0: none
    UINT payload;
    const char* outcome;   // "indicate", "replay" or "mic"
    bool again = false;    // the previous case's frames once more
  };
  const Case cases[] = {
      {"sound", true, true, "00000010", "ok", 0, 60, "indicate"},
      {"the same frame again", true, true, "00000010", "ok", 0, 60, "replay", true},
      {"a wrong MIC", true, true, "00000012", "badmic", 0, 60, "mic"},
      {"three fragments", true, true, "00000014", "ok", 40, 100, "indicate"},
      {"an older sequence number", true, true, "00000008", "ok", 0, 30, "replay"},
      {"the key permutation alone", true, false, "-", "ok", 0, 50, "indicate"},
      {"plain WEP", false, false, "-", "ok", 0, 50, "indicate"},
  };
  USHORT dot11Sequence = 0x100;
  std::vector<machine::air::PcapRecord> previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NdisAcquireSpinLock(&a->AdapterLock);
    a->CkipPermuteOn = c.permute ? 1 : 0;
    a->CkipMicOn = c.mic ? 1 : 0;
    NdisReleaseSpinLock(&a->AdapterLock);
    std::vector<UCHAR> payload;
    for (UINT i = 0; i < c.payload; ++i) payload.push_back(static_cast<UCHAR>(0x21 + 7 * i));
    std::vector<machine::air::PcapRecord> records;
    if (c.again) {
      records = previous;
    } else {
      // FromDS data from the access point: address 3 the source.
      std::vector<UCHAR> header = {0x08, 0x02, 0x00, 0x00};
      header.insert(header.end(), a->CurrentAddress, a->CurrentAddress + 6);
      header.insert(header.end(), kBssid, kBssid + 6);
      header.insert(header.end(), source, source + 6);
      header.insert(header.end(), {0x00, 0x00});
      const std::string key = c.permute ? ckipKey : wep.key;
      const std::vector<std::string> frames =
          Reference({"seal " + key + " " + Hex(header) + " 1a2b3c00 " + c.sequence + " 88b5" + Hex(payload) + " " +
                     c.seal + " " + std::to_string(c.fragment)});
      ASSERT_FALSE(frames.empty());
      for (size_t i = 0; i < frames.size(); ++i)
        records.push_back({2000 * i, FromHex(frames[i]), std::nullopt});
    }
    previous = records;
    // Each MSDU has its own 802.11 sequence number (the header is not
    // protected), so the duplicate filter lets a replay through to the
    // security checks.
    for (auto& r : records) {
      r.mpdu[22] = static_cast<UCHAR>((r.mpdu[22] & 0x0F) | (dot11Sequence << 4));
      r.mpdu[23] = static_cast<UCHAR>(dot11Sequence >> 4);
    }
    ++dot11Sequence;
    const ULONG replays = Counter(&AdapterContext::RxReplaysDropped);
    const ULONG micFailures = Counter(&AdapterContext::RxMicFailures);
    const ULONGLONG icvErrors = Stats().IcvErrors;
    const size_t statuses = recorder_.Statuses().size();
    Play(records);
    std::vector<std::string> got;
    for (const auto& i : recorder_.Take()) got.push_back(Hex(i.bytes));
    std::vector<UCHAR> ethernet(a->CurrentAddress, a->CurrentAddress + 6);
    ethernet.insert(ethernet.end(), source, source + 6);
    ethernet.insert(ethernet.end(), {0x88, 0xB5});
    ethernet.insert(ethernet.end(), payload.begin(), payload.end());
    const std::string outcome = c.outcome;
    EXPECT_EQ(got, outcome == "indicate" ? std::vector<std::string>{Hex(ethernet)} : std::vector<std::string>{});
    EXPECT_EQ(Counter(&AdapterContext::RxReplaysDropped) - replays, outcome == "replay" ? 1u : 0u);
    EXPECT_EQ(Counter(&AdapterContext::RxMicFailures) - micFailures, outcome == "mic" ? 1u : 0u);
    EXPECT_EQ(Stats().IcvErrors, icvErrors) << "every frame's ICV is sound";
    EXPECT_EQ(recorder_.Statuses().size(), statuses) << "nothing reported to NDIS";
  }
}

}  // namespace
}  // namespace miniport_testing
