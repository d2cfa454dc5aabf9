// EAP-MD5 against hostapd (driver=wired, its own EAP server) on the other
// end of a veth pair: hostapd and the capture judge what the supplicant
// sends, the supplicant's state what it concluded.
#include "platform/kernel/clock/clock.h"
#include "supplicant/tests/supplicant_peer.h"

#include <openssl/evp.h>

#include <sstream>

namespace tamsoguard_test {
namespace {

constexpr char kHostapdLog[] = "hostapd.log";
constexpr char kCaptureLog[] = "tshark.log";

struct EapolLine {
  bool fromSupplicant;
  std::string fields;  // "eapol.type,eap.code,eap.id,eap.type,eap.desired_type,eap.identity"
};

class HostapdMd5Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Real authenticators over real sockets: the supplicant's waits run on
    // real time.
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    if (!HaveProgram("hostapd") || !HaveProgram("tshark") || !HaveProgram("dumpcap"))
      GTEST_SKIP() << "hostapd or tshark is not installed";
    std::string why = veth_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(VethPair::MacOf(VethPair::kAuthenticatorEnd, authenticator_));
    ASSERT_TRUE(VethPair::MacOf(VethPair::kSupplicantEnd, supplicant_));
  }

  // Starts the capture and hostapd with the given user lines.
  void StartPeers(const std::string& users, bool groupAddress = false) {
    capture_ = veth_.Folder() + "/air.pcapng";
    // dumpcap (tshark's capture engine) starts fast; tshark dissects afterwards.
    capturePid_ = veth_.Spawn({"dumpcap", "-q", "-i", VethPair::kSupplicantEnd, "-w", capture_}, kCaptureLog);
    ASSERT_TRUE(veth_.WaitForLog(kCaptureLog, "Capturing on")) << veth_.Log(kCaptureLog);
    std::string userFile = veth_.WriteFile("users", users);
    std::string config = veth_.WriteFile(
        "hostapd.conf", "interface=vA\ndriver=wired\nieee8021x=1\neapol_version=1\neap_server=1\neap_user_file=" +
                            userFile + "\nuse_pae_group_addr=" + (groupAddress ? "1" : "0") +
                            "\nlogger_stdout=-1\nlogger_stdout_level=1\n");
    hostapd_ = veth_.Spawn({"hostapd", config}, kHostapdLog);
    ASSERT_TRUE(veth_.WaitForLog(kHostapdLog, "AP-ENABLED")) << veth_.Log(kHostapdLog);
    std::string why = peer_.Open(authenticator_);
    ASSERT_TRUE(why.empty()) << why;
  }

  void Start() { ASSERT_EQ(eapol_start(&peer_.Context(), "ZX_Velnir", nullptr, EAP_TYPE_MD5), 0); }

  // The EAPOL frames on vS as tshark dissects them.
  std::vector<EapolLine> Frames() {
    Sleep(300);  // the last frames reach the capture file
    veth_.Stop(hostapd_);
    veth_.Stop(capturePid_);
    std::string supplicantMac = MacText(supplicant_);
    std::string fields = CommandOutput("tshark -r " + capture_ +
               " -Y eapol -T fields -E separator=, -e eth.src -e eapol.type -e eap.code -e eap.id -e eap.type"
               " -e eap.desired_type -e eap.identity");
    std::vector<EapolLine> lines;
    std::istringstream text(fields);
    for (std::string line; std::getline(text, line);) {
      size_t comma = line.find(',');
      lines.push_back({line.substr(0, comma) == supplicantMac, line.substr(comma + 1)});
    }
    return lines;
  }

  static std::string MacText(const uint8_t mac[6]) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
  }

  VethPair veth_;
  SupplicantPeer peer_;
  uint8_t authenticator_[6] = {};
  uint8_t supplicant_[6] = {};
  std::string capture_;
  int hostapd_ = -1;
  int capturePid_ = -1;
};

TEST_F(HostapdMd5Test, RightPasswordAuthenticatesWithStartIdentityChallengeSuccess) {
  ASSERT_NO_FATAL_FAILURE(StartPeers("\"alice\" MD5 \"secret\"\n"));
  peer_.SetCredentials({"alice", "secret"});
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(peer_.WaitFor([&] { return peer_.Context().suppStatus == 1; }, 10000)) << veth_.Log(kHostapdLog);
  EXPECT_EQ(peer_.Context().paeState, PAE_AUTHENTICATED);
  EXPECT_TRUE(veth_.WaitForLog(kHostapdLog, "IEEE 802.1X: authenticated")) << veth_.Log(kHostapdLog);
  EXPECT_EQ(peer_.Prompts(), 1);
  auto frames = Frames();
  // Start, Request/Identity, Response/Identity "alice", MD5 Request, MD5 Response, Success.
  ASSERT_GE(frames.size(), 6u);
  EXPECT_TRUE(frames[0].fromSupplicant);
  EXPECT_EQ(frames[0].fields.substr(0, 2), "1,");
  std::vector<std::string> supplicantEap, authenticatorEap;
  for (auto& f : frames) (f.fromSupplicant ? supplicantEap : authenticatorEap).push_back(f.fields);
  ASSERT_EQ(supplicantEap.size(), 3u);
  EXPECT_EQ(supplicantEap[1].substr(0, 4), "0,2,");
  EXPECT_NE(supplicantEap[1].find(",1,,alice"), std::string::npos) << supplicantEap[1];
  EXPECT_NE(supplicantEap[2].find(",4,,"), std::string::npos) << supplicantEap[2];
  EXPECT_EQ(authenticatorEap.back().substr(0, 4), "0,3,");
}

TEST_F(HostapdMd5Test, WrongPasswordEndsInFailureAndStaysUnauthorised) {
  ASSERT_NO_FATAL_FAILURE(StartPeers("\"alice\" MD5 \"secret\"\n"));
  peer_.SetCredentials({"alice", "not-the-secret"});
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(peer_.WaitFor([&] { return peer_.Context().eapFail == 1; }, 10000)) << veth_.Log(kHostapdLog);
  EXPECT_EQ(peer_.Context().suppStatus, 0u);
  EXPECT_EQ(peer_.Context().paeState, PAE_AUTHENTICATING);
  EXPECT_EQ(peer_.Context().eapEntity.md5State, 4);
  auto frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().fields.substr(0, 4), "0,4,") << "the capture ends with hostapd's EAP-Failure";
}

TEST_F(HostapdMd5Test, OtherMethodFirstIsAnsweredWithNakNamingMd5) {
  // hostapd proposes GTC first; the supplicant wants MD5.
  ASSERT_NO_FATAL_FAILURE(StartPeers("\"bob\" GTC,MD5 \"secret\"\n"));
  peer_.SetCredentials({"bob", "secret"});
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(peer_.WaitFor([&] { return peer_.Context().suppStatus == 1; }, 10000)) << veth_.Log(kHostapdLog);
  bool nak = false;
  for (auto& f : Frames()) nak = nak || (f.fromSupplicant && f.fields.find("0,2,") == 0 && f.fields.find(",3,4,") != std::string::npos);
  EXPECT_TRUE(nak) << "a Response/Nak with desired type 4";
}

TEST_F(HostapdMd5Test, ResentIdentityWhileTheUserTypesGetsTheSameAnswerWithoutASecondPrompt) {
  // hostapd resends the unanswered Request/Identity after about 3 s with the
  // same identifier; the user answers after 4 s.
  ASSERT_NO_FATAL_FAILURE(StartPeers("\"alice\" MD5 \"secret\"\n"));
  peer_.SetCredentials({"alice", "secret", 4000});
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(peer_.WaitFor([&] { return peer_.Context().suppStatus == 1; }, 15000)) << veth_.Log(kHostapdLog);
  EXPECT_EQ(peer_.Prompts(), 1);
  int identityRequests = 0;
  for (auto& f : Frames()) identityRequests += !f.fromSupplicant && f.fields.find("0,1,") == 0 && f.fields.find(",1,") != std::string::npos;
  EXPECT_GE(identityRequests, 2) << "hostapd resent its request";
}

TEST_F(HostapdMd5Test, GroupAddressedEapolDoesNotPassTheDirectedFilter) {
  // With use_pae_group_addr=1 hostapd answers to 01:80:C2:00:00:03, which the
  // directed-only filter the supplicant sets keeps out.
  ASSERT_NO_FATAL_FAILURE(StartPeers("\"alice\" MD5 \"secret\"\n", true));
  peer_.SetCredentials({"alice", "secret"});
  ASSERT_NO_FATAL_FAILURE(Start());
  Sleep(2500);
  EXPECT_EQ(peer_.Context().paeState, PAE_CONNECTING);
  EXPECT_EQ(peer_.Prompts(), 0);
}

}  // namespace
}  // namespace tamsoguard_test
