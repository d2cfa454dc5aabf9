// EAP-MD5 over the machine's air: the supplicant on the machine's card
// through DERIro, the card associated with a scripted access point whose
// distribution system is a TAP interface, and hostapd (driver=wired, its
// own EAP server) on that interface as the authenticator, all in a network
// namespace of the test's own. hostapd's log and tshark's reading of the
// air's capture judge the exchange: Start, Identity, Challenge, Success.
// Needs root, TAP interfaces, hostapd and tshark; skipped otherwise.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// The machine's headers before the user-mode layer's.
#include "supplicant/tests/hosted_card.h"
#include "machine/air/wired/tap_port.h"
#include "supplicant/eapol/eapol_context.h"
#include "supplicant/packet_driver/packet_driver.h"
#include "supplicant/tests/veth_pair.h"

#include <cstring>
#include <memory>

namespace tamsoguard_test {
namespace {

constexpr char kHostapdLog[] = "hostapd.log";
constexpr char kSsid[] = "ZX_Velnir";
constexpr char kTap[] = "tamsods0";
constexpr char kBssid[] = "02:00:00:00:01:01";
constexpr uint32_t kOidSsid = 0x0D010102;
constexpr uint32_t kOidBssid = 0x0D010101;
constexpr uint32_t kOidBssidListScan = 0x0D01011A;
// The vendor OID of the survey's state, and its value while it runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;
constexpr uint32_t kScanStateRunning = 0x1AA;

bool Prompt(std::atomic<uint32_t>*, std::string* user, std::string* password) {
  *user = "alice";
  *password = "secret";
  return true;
}

std::string MacText(const std::array<uint8_t, 6>& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

class EapMd5AirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("hostapd") || !HaveProgram("tshark")) GTEST_SKIP() << "hostapd or tshark is not installed";
    std::string why;
    if (!machine::air::TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    // The namespace of the test's own (the veth pair in it stays unused).
    why = namespace_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    why = card_.Start(std::string("[peer]\nname ap\nrole access-point\nssid ") + kSsid +
                      "\nchannel 6\naddress " + kBssid + "\ndistribution-tap " + kTap + "\n");
    ASSERT_TRUE(why.empty()) << why;
    // The authenticator speaks as the access point: the wired side has the
    // BSSID as its address (the supplicant takes EAPOL only from the BSSID).
    // Up without IPv6, so that the kernel sends nothing of its own.
    RunCommand(std::string("echo 1 > /proc/sys/net/ipv6/conf/") + kTap + "/disable_ipv6");
    ASSERT_TRUE(RunCommand(std::string("ip link set ") + kTap + " address " + kBssid + " up"));
    const std::string users = namespace_.WriteFile("users", "\"alice\" MD5 \"secret\"\n");
    const std::string config = namespace_.WriteFile(
        "hostapd.conf", std::string("interface=") + kTap +
                            "\ndriver=wired\nieee8021x=1\neapol_version=1\neap_server=1\neap_user_file=" + users +
                            "\nuse_pae_group_addr=0\nlogger_stdout=-1\nlogger_stdout_level=1\n");
    hostapd_ = namespace_.Spawn({"hostapd", config}, kHostapdLog);
    ASSERT_TRUE(namespace_.WaitForLog(kHostapdLog, "AP-ENABLED")) << namespace_.Log(kHostapdLog);
    card_.InstallService();
  }
  void TearDown() override {
    if (context_) eapol_stop(context_.get());
    context_.reset();
    close_adapter(std::move(adapter_));
    close_driver_session();
    set_credentials_prompt(nullptr);
  }

  // An OID request through the supplicant's routine; the record's length
  // field afterwards.
  uint32_t Request(bool set, uint32_t oid, const std::vector<uint8_t>& data) {
    OidRequestBuffer record{};
    if (!data.empty()) std::memcpy(record.Data, data.data(), data.size());
    return request_oid_on(adapter_.get(), set, oid, &record, set ? uint32_t(data.size()) : kOidDataSize);
  }

  // The air's frames but beacons, a line each (the machine stops for it).
  std::string AirListing() {
    card_.Stop();
    return CommandOutput("tshark -r " + card_.Run().report.capture.string() +
                         " -Y 'not wlan.fc.type_subtype==8' -T fields -e frame.time_relative -e wlan.fc.type_subtype"
                         " -e wlan.ta -e wlan.sa -e wlan.da -e eapol.type -e eap.code -e eap.id | head -80");
  }

  VethPair namespace_;
  HostedCard card_;
  std::unique_ptr<CNdisAdaper> adapter_;
  std::unique_ptr<EapolContext> context_;
  int hostapd_ = -1;
};

TEST_F(EapMd5AirTest, StartIdentityChallengeSuccessThroughTheAccessPointToHostapd) {
  // The driver session starts the DERIro service; the adapter opens the
  // card's device as the watcher does, from the card's export path.
  open_driver_session();
  adapter_ = open_adapter("{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000", "\\Device\\" + card_.Guid());
  ASSERT_TRUE(adapter_ && adapter_->IsOpen());
  set_current_adapter(adapter_.get());
  // The card surveys (the connect at its start is not there yet), then
  // connects to the access point it found through the SSID set.
  ASSERT_EQ(Request(true, kOidBssidListScan, {}), 0u);
  // Each wait lasts until its condition holds, however long a busy machine
  // takes (the machine runs on real time here).
  bool surveyed = false;
  while (!surveyed) {
    OidRequestBuffer record{};
    surveyed = request_oid_on(adapter_.get(), false, kOidScanState, &record, 4) == 4 &&
               std::memcmp(record.Data, &kScanStateRunning, 4) != 0;
    if (!surveyed) Sleep(50);
  }
  ASSERT_TRUE(surveyed) << "the survey did not end";
  std::vector<uint8_t> ssid(36, 0);
  ssid[0] = uint8_t(std::strlen(kSsid));
  std::memcpy(ssid.data() + 4, kSsid, std::strlen(kSsid));
  ASSERT_EQ(Request(true, kOidSsid, ssid), 36u);
  bool associated = false;
  while (!associated) {
    associated = Request(false, kOidBssid, {}) == 6;
    if (!associated) Sleep(50);
  }
  ASSERT_TRUE(associated) << "the card did not associate with the access point\n" << AirListing();

  set_credentials_prompt(Prompt);
  context_ = std::make_unique<EapolContext>(adapter_.get());
  ASSERT_EQ(eapol_start(context_.get(), kSsid, nullptr, EAP_TYPE_MD5), 0);
  bool authorised = false;
  while (!authorised) {
    authorised = context_->suppStatus == 1;
    if (!authorised) Sleep(50);
  }
  ASSERT_TRUE(authorised) << namespace_.Log(kHostapdLog) << AirListing();
  EXPECT_EQ(context_->paeState, PAE_AUTHENTICATED);
  EXPECT_TRUE(namespace_.WaitForLog(kHostapdLog, "IEEE 802.1X: authenticated")) << namespace_.Log(kHostapdLog);
  eapol_stop(context_.get());
  context_.reset();
  namespace_.Stop(hostapd_);

  // The air as tshark reads it: the supplicant's Start, its Identity
  // "alice" and its MD5 response, hostapd's requests and its Success.
  card_.Stop();
  const std::string station = MacText(card_.Report().cards.at(0).state->stationAddress);
  const std::string fields = CommandOutput(
      "tshark -r " + card_.Run().report.capture.string() +
      " -Y eapol -T fields -E separator=, -e wlan.sa -e eapol.type -e eap.code -e eap.type -e eap.identity");
  std::vector<std::string> fromStation, toStation;
  std::istringstream lines(fields);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    (line.substr(0, comma) == station ? fromStation : toStation).push_back(line.substr(comma + 1));
  }
  ASSERT_GE(fromStation.size(), 3u) << fields;
  EXPECT_EQ(fromStation[0].substr(0, 2), "1,") << "EAPOL-Start first";
  bool identity = false, md5Response = false, identityRequest = false, challenge = false;
  for (const std::string& f : fromStation) {
    identity = identity || f == "0,2,1,alice";
    md5Response = md5Response || f.rfind("0,2,4,", 0) == 0;
  }
  for (const std::string& f : toStation) {
    identityRequest = identityRequest || f.rfind("0,1,1,", 0) == 0;
    challenge = challenge || f.rfind("0,1,4,", 0) == 0;
  }
  EXPECT_TRUE(identity) << fields;
  EXPECT_TRUE(md5Response) << fields;
  EXPECT_TRUE(identityRequest) << fields;
  EXPECT_TRUE(challenge) << fields;
  ASSERT_FALSE(toStation.empty());
  EXPECT_EQ(toStation.back().substr(0, 4), "0,3,") << "the air's last EAP frame is hostapd's Success\n" << fields;
}

}  // namespace
}  // namespace tamsoguard_test
