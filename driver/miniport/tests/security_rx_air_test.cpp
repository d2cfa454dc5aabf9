// Protected frames from outside (WEP and TKIP built by scapy, CCMP sealed
// by OpenSSL's AES-CCM through the cryptography package) played to a card
// whose key came through the key OIDs, with the driver decrypting: each
// reaches the protocol as its 802.3 frame; a replayed or older TSC/PN is
// dropped and counted, a bad Michael MIC dropped and counted as a MIC
// failure (and reported), a bad ICV or CCM MIC dropped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/security_keys.h"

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
  void Install(const std::string& cipher) {
    for (const CipherCase& c : kCipherCases) {
      if (cipher != c.name) continue;
      for (NDIS_STATUS s : InstallKey(miniport_, c, kBssid)) ASSERT_EQ(s, NDIS_STATUS_SUCCESS);
      AdapterContext* a = Adapter();
      NdisAcquireSpinLock(&a->AdapterLock);
      a->SwDecrypt = 1;
      NdisReleaseSpinLock(&a->AdapterLock);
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

  StatusRecorder recorder_;
};

TEST_F(SecurityRxAirTest, OutsideFramesAreDecryptedOrDroppedAndCounted) {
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
    Install(cipher);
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

}  // namespace
}  // namespace miniport_testing
