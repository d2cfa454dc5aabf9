// JoinNetwork and LeaveNetwork against the test double of the SDK: for
// each kind of stored profile, the driver requests in their order (the
// security OIDs, the WEP keys and their slots, the WPA-None group key),
// the packet driver's pre-shared-key request and the SDK's link calls;
// a name that is not stored sends nothing.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/client/client_api_calls.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/client/join.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/sdk/selected_port.h"
#include "adapterlib/tests/adapter_cards_fixture.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/win32/tests/openssl_certificates.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCardId = "{7A5C0003-0000-4000-8000-00000000701A}";

WirelessProfile Profile(const char* name, int type, int auth, int encryption, const char* key, int index = 0) {
  WirelessProfile p{};
  p.wVersion = kWirelessProfileVersion;
  std::strcpy(p.szProfileName, name);
  std::strcpy(p.szSsid, (std::string("net-") + name).c_str());
  std::strcpy(p.szBssid, "02:11:22:33:44:55");
  p.nNetworkType = type;
  p.nAuthMode = auth;
  p.nEncryption = encryption;
  std::strcpy(p.szKey, key);
  p.nKeyIndex = index;
  p.byAdhocChannel = 6;
  return p;
}

struct Sent {
  uint32_t oid;
  std::vector<uint8_t> bytes;
};

class JoinTest : public AdapterCardsFixture {
 protected:
  void SetUp() override {
    AdapterCardsFixture::SetUp();
    ResetProfileTable();
    AddCard({"0004", kCardId}, 3);
    AddPort(kCardId);
    fake_sdk::script.answers[OID_802_3_CURRENT_ADDRESS] = {{0x02, 0, 0, 0, 0, 1}};
    ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
    // Before Windows XP the security record is applied at once.
    g_ClientApi.xpOrLater = false;
    g_ClientApi.osCode = 0;
  }
  void TearDown() override {
    CloseAPI(&handle_);
    CloseDriverSession(1);
    AdapterCardsFixture::TearDown();
  }
  void Store(WirelessProfile p) { ASSERT_EQ(AddProfile(0, &p), 1); }
  // On XP with the wireless configuration service not managing the card,
  // the security record is applied by the worker.
  void UtilityManagesTheCardOnXp() {
    g_ClientApi.xpOrLater = true;
    HKEY key = Create(HKEY_LOCAL_MACHINE,
                      (std::string("Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\") + kCardId).c_str());
    const DWORD flags = 0x0005;
    RegSetValueExA(key, "ControlFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    RegCloseKey(key);
  }
  // The sets of the join, from the first security set on.
  std::vector<Sent> Sets() const {
    std::vector<Sent> out;
    size_t set = 0;
    for (const acNdisRequest& r : fake_sdk::record.requests)
      if (r.type == 1) out.push_back({r.oid, fake_sdk::record.setBuffers[set++]});
    return out;
  }
  std::vector<uint32_t> SetOids() const {
    std::vector<uint32_t> out;
    for (const Sent& s : Sets()) out.push_back(s.oid);
    return out;
  }
  std::vector<Sent> SetsOf(uint32_t oid) const {
    std::vector<Sent> out;
    for (const Sent& s : Sets())
      if (s.oid == oid) out.push_back(s);
    return out;
  }
  static uint32_t At(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
  }
  TamsoApiHandle handle_ = 0;
};

TEST_F(JoinTest, WepKeysGoToTheirSlotRightAlignedAndTheDefaultSlotLast) {
  struct Case {
    const char* key;
    int index;
    uint32_t keyLengthBits;
    std::vector<uint8_t> material;
  } cases[] = {
      {"0A1B2C3D4E", 2, 40, {0x0A, 0x1B, 0x2C, 0x3D, 0x4E}},
      {"00112233445566778899AABBCC", 0, 104,
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC}},
      {"ABCDEF1", 3, 40, {0x00, 0x0A, 0xBC, 0xDE, 0xF1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "wep" + std::to_string(n++);
    Store(Profile(name.c_str(), 0, 1, 1, c.key, c.index));
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    WirelessProfile asked = Profile(name.c_str(), 0, 0, 0, "");
    EXPECT_EQ(JoinNetwork(0, &asked), 1);
    const std::vector<Sent> keys = SetsOf(OID_802_11_ADD_WEP);
    // Set by the join, then again by the record's application: each time
    // the one slot twice, the default last.
    ASSERT_EQ(keys.size(), 4u) << c.key;
    for (const Sent& k : keys) {
      EXPECT_EQ(At(k.bytes, 4), uint32_t(c.index)) << c.key;
      EXPECT_EQ(At(k.bytes, 8), c.material.size()) << c.key;
      EXPECT_EQ(std::vector<uint8_t>(k.bytes.begin() + 12, k.bytes.begin() + 12 + c.material.size()), c.material);
    }
    EXPECT_TRUE(SetsOf(OID_802_11_REMOVE_WEP).empty());
    const std::vector<Sent> length = SetsOf(OID_ZX_WEP_KEY_LENGTH);
    ASSERT_EQ(length.size(), 1u);
    EXPECT_EQ(At(length[0].bytes, 0), c.keyLengthBits);
    // Shared key in an infrastructure network, WEP enabled, the SSID last.
    EXPECT_EQ(At(SetsOf(OID_802_11_AUTHENTICATION_MODE).back().bytes, 0), 1u);
    EXPECT_EQ(At(SetsOf(OID_802_11_WEP_STATUS).back().bytes, 0), 0u);
    EXPECT_EQ(At(SetsOf(OID_ZX_DEFAULT_KEY_ID)[0].bytes, 0), uint32_t(c.index));
    const std::vector<Sent> sets = Sets();
    ASSERT_FALSE(sets.empty());
    const Sent& last = sets.back();
    EXPECT_EQ(last.oid, OID_802_11_SSID);
    EXPECT_EQ(std::string(last.bytes.begin() + 4, last.bytes.begin() + 4 + At(last.bytes, 0)), "net-" + name);
  }
}

TEST_F(JoinTest, PreSharedKeyProfilesSetTheirModeAndStatusAndHandTheKeyToThePacketDriver) {
  struct Case {
    int auth, encryption;
    uint32_t ndisMode, status;
    uint8_t wpa2;
  } cases[] = {
      {4, 2, 4, 4, 0},  // WPA-PSK, TKIP
      {4, 4, 4, 6, 0},  // WPA-PSK, AES (CCMP, the survey's code)
      {4, 3, 4, 6, 0},  // WPA-PSK, AES (the profile dialogs' code)
      {7, 4, 7, 6, 1},  // WPA2-PSK, AES (CCMP)
      {7, 3, 7, 6, 1},  // WPA2-PSK, AES
      {7, 2, 7, 4, 1},  // WPA2-PSK, TKIP
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "psk" + std::to_string(n++);
    Store(Profile(name.c_str(), 0, c.auth, c.encryption, "a pass phrase of the network"));
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    WirelessProfile asked = Profile(name.c_str(), 0, 0, 0, "");
    EXPECT_EQ(JoinNetwork(0, &asked), 1);
    EXPECT_EQ(At(SetsOf(OID_802_11_AUTHENTICATION_MODE).back().bytes, 0), c.ndisMode) << name;
    EXPECT_EQ(At(SetsOf(OID_802_11_WEP_STATUS).back().bytes, 0), c.status) << name;
    // The port associates through the SDK with a key from the pass phrase;
    // the driver is not given the SSID directly.
    EXPECT_TRUE(SetsOf(OID_802_11_SSID).empty()) << name;
    const std::vector<std::string>& link = fake_sdk::record.link;
    ASSERT_GE(link.size(), 2u);
    EXPECT_EQ(link.back(), "associate net-" + name);
  }
}

// An 802.1X profile with WEP and EAP-MD5: the identity and password go to
// the SDK, and its authentication starts without a pre-shared key, also
// after a pre-shared-key profile left its pass phrase behind.
TEST_F(JoinTest, An8021xProfileAuthenticatesWithoutAPreSharedKey) {
  for (const bool afterPsk : {false, true}) {
    SCOPED_TRACE(afterPsk ? "after a pre-shared-key join" : "first");
    const std::string name = afterPsk ? "md5-after" : "md5";
    // WPA2 with 802.1X (code 5) is 802.1X too, not a pre-shared key.
    const int auth = afterPsk ? 5 : 2;
    if (afterPsk) {
      Store(Profile("psk-before", 0, 4, 2, "a pass phrase of the network"));
      WirelessProfile psk = Profile("psk-before", 0, 0, 0, "");
      g_ClientApi.osCode = 103;  // the pass phrase goes to the adapter object on 2000 and XP
      EXPECT_EQ(JoinNetwork(0, &psk), 1);
    }
    WirelessProfile p = Profile(name.c_str(), 0, auth, auth == 5 ? 4 : 1, "");
    p.nEapMethod = 5;
    std::strcpy(p.szUserName, "alice");
    std::strcpy(p.szPassword, "secret");
    Store(p);
    fake_sdk::record.link.clear();
    WirelessProfile asked = Profile(name.c_str(), 0, 0, 0, "");
    EXPECT_EQ(JoinNetwork(0, &asked), 1);
    const std::vector<std::string>& link = fake_sdk::record.link;
    EXPECT_NE(std::find(link.begin(), link.end(), "identity alice"), link.end());
    EXPECT_NE(std::find(link.begin(), link.end(), "password secret"), link.end());
    for (const std::string& call : link) EXPECT_NE(call.rfind("psk ", 0), 0u) << call;
    ASSERT_GE(link.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(link.end() - 3, link.end()),
              (std::vector<std::string>{"rsnpsk 0", "auth", "associate net-" + name}));
    EXPECT_TRUE(SetsOf(OID_802_11_SSID).empty());
    g_ClientApi.osCode = 0;
  }
}

// What the 802.1X page stored reaches the port: the client certificate
// only for the methods that present one, found by the stored thumbprint
// before the name, without a message box; the server check the user chose
// (the trusted root of the stored thumbprint, the server name, exactly or
// as a domain), or none when the user chose not to check.
TEST_F(JoinTest, An8021xProfileGivesThePortItsCertificateAndServerCheck) {
  const fs::path my = fs::path(root_) / "certificates" / "current_user" / "MY";
  const fs::path trusted = fs::path(root_) / "certificates" / "current_user" / "ROOT";
  fs::create_directories(my);
  fs::create_directories(trusted);
  ASSERT_TRUE(win32_testing::MakeSelfSignedCertificate((my / "alice").string(), "Alice"));
  ASSERT_TRUE(win32_testing::MakeSelfSignedCertificate((my / "bob").string(), "Bob"));
  ASSERT_TRUE(win32_testing::MakeSelfSignedCertificate((trusted / "root").string(), "Velnir Root"));
  auto bytes = [](const std::string& pem) {
    const std::string hex = win32_testing::OpensslThumbprint(pem);
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  };
  const std::string aliceHex = win32_testing::OpensslThumbprint((my / "alice.pem").string());
  const std::string bobHex = win32_testing::OpensslThumbprint((my / "bob.pem").string());
  const std::vector<uint8_t> bob = bytes((my / "bob.pem").string()), root = bytes((trusted / "root.pem").string());
  ASSERT_EQ(bob.size(), 20u);
  ASSERT_EQ(root.size(), 20u);
  std::vector<std::string> boxes;
  afx::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  struct Case {
    const char* why;
    int method, inner;
    const char* identity;
    bool withThumbprint;
    bool validate, withRoot, exact;
    const char* server;
    // The certificate given to the port ("" none), and the port's server check.
    const char* certificate;
    uint8_t verifyChain, unchecked;
    const char* trustedCa;
    const char* domain;
    const char* commonName;
  } cases[] = {
      {"TLS by thumbprint, root and exact name", 3, 0, "Alice", true, true, true, true, "radius.velnir.example", "bob", 1,
       0, "ref2", "", "radius.velnir.example"},
      {"TLS by name, any root, a domain", 3, 0, "Alice", false, true, false, false, "velnir.example", "alice", 1, 0, "",
       "velnir.example", ""},
      {"PEAP with MS-CHAP v2 looks for no certificate", 2, 5, "", false, true, true, false, "", "", 1, 0, "ref2",
       "", ""},
      {"PEAP not checked", 2, 5, "", false, false, true, true, "radius.velnir.example", "", 0, 1, "", "", ""},
      {"MD5 looks for no certificate", 5, 0, "", false, false, false, false, "", "", 0, 1, "", "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = "dot1x-" + std::to_string(n++);
    WirelessProfile p = Profile(name.c_str(), 0, 5, 3, "");
    p.nEapMethod = c.method;
    p.nInnerMethod = c.inner;
    std::strcpy(p.szUserName, "alice");
    std::strcpy(p.szPassword, "secret");
    std::strcpy(p.szClientCertName, c.identity);
    if (c.withThumbprint) {
      std::memcpy(p.abClientCertHash, bob.data(), 20);  // Bob's, though the identity names Alice
      p.nClientCertHashLen = 20;
    }
    p.bValidateServer = c.validate ? 1 : 0;
    p.bServerOption = c.exact ? 1 : 0;
    if (c.withRoot) {
      std::memcpy(p.abCaCertHash, root.data(), 20);
      p.nCaCertHashLen = 20;
    }
    std::strcpy(p.szServerName, c.server);
    Store(p);
    fake_sdk::record.link.clear();
    WirelessProfile asked = Profile(name.c_str(), 0, 0, 0, "");
    ASSERT_EQ(JoinNetwork(0, &asked), 1);
    const std::vector<std::string>& link = fake_sdk::record.link;
    std::vector<std::string> given;
    for (const std::string& call : link)
      if (call.rfind("certurl 1 ", 0) == 0) given.push_back(call.substr(10));
    const std::string wanted = std::string(c.certificate) == "bob" ? bobHex
                               : *c.certificate                    ? aliceHex
                                                                   : "";
    EXPECT_EQ(given, wanted.empty() ? std::vector<std::string>{} : std::vector<std::string>{wanted});
    // The root's reference, of the user's "ROOT" store (kind 2).
    const bool rootAsked = std::find(link.begin(), link.end(), "certurl 2 " + win32_testing::OpensslThumbprint(
                                                                                   (trusted / "root.pem").string())) !=
                           link.end();
    EXPECT_EQ(rootAsked, c.validate && c.withRoot);
    SdkSecurityBlock security{};
    bool attached = false;
    WithPort([&](SdkPort& port, CNdisAdaperNT&) {
      security = port.security;
      attached = true;
    });
    ASSERT_TRUE(attached);
    EXPECT_EQ(security.verifyChain, c.verifyChain);
    EXPECT_EQ(security.serverUnchecked, c.unchecked);
    EXPECT_STREQ(security.trustedCa, c.trustedCa);
    EXPECT_STREQ(security.domain, c.domain);
    EXPECT_STREQ(security.commonName, c.commonName);
    EXPECT_EQ(security.commonNameMatch, *c.commonName ? 1 : 0);
  }
  EXPECT_TRUE(boxes.empty());
  afx::SetMessageBoxHandler(nullptr);
}

TEST_F(JoinTest, AnAdHocPreSharedKeyProfileInstallsTheGroupKeyAndSetsTheSsidOnce) {
  Store(Profile("none", 1, 4, 2, "a pass phrase of the ad hoc network"));
  WirelessProfile asked = Profile("none", 0, 0, 0, "");
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  const std::vector<Sent> keys = SetsOf(OID_802_11_ADD_KEY);
  ASSERT_EQ(keys.size(), 2u);  // by the record's application and by the join
  for (const Sent& k : keys) {
    EXPECT_EQ(At(k.bytes, 0), 71u);
    EXPECT_EQ(At(k.bytes, 4), 0u);
    EXPECT_EQ(At(k.bytes, 8), 32u);
    EXPECT_EQ(std::vector<uint8_t>(k.bytes.begin() + 12, k.bytes.begin() + 18), std::vector<uint8_t>(6, 0xFF));
    // The key is the pass phrase's PBKDF2 over the SSID, as OpenSSL makes it.
    uint8_t psk[32];
    const std::string phrase = "a pass phrase of the ad hoc network", ssid = "net-none";
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(phrase.data(), int(phrase.size()),
                                     reinterpret_cast<const unsigned char*>(ssid.data()), int(ssid.size()), 4096, 32,
                                     psk),
              1);
    EXPECT_EQ(std::vector<uint8_t>(k.bytes.begin() + 32, k.bytes.begin() + 64), std::vector<uint8_t>(psk, psk + 32));
  }
  EXPECT_EQ(At(SetsOf(OID_802_11_AUTHENTICATION_MODE).back().bytes, 0), 5u);  // WPA-None
  EXPECT_EQ(At(SetsOf(OID_802_11_INFRASTRUCTURE_MODE).back().bytes, 0), 0u);  // IBSS
  // The network type leaves the port on its direct path: the driver is
  // given the SSID once, after the group key.
  const std::vector<Sent> ssids = SetsOf(OID_802_11_SSID);
  ASSERT_EQ(ssids.size(), 1u);
  EXPECT_EQ(std::string(ssids[0].bytes.begin() + 4, ssids[0].bytes.begin() + 4 + At(ssids[0].bytes, 0)), "net-none");
  EXPECT_EQ(SetOids().back(), OID_802_11_SSID);
}

TEST_F(JoinTest, UnknownNamesSendNothingAndLeavingWhileNotConnectedSendsNothing) {
  WirelessProfile asked = Profile("not stored", 0, 0, 0, "");
  fake_sdk::record.requests.clear();
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  EXPECT_TRUE(fake_sdk::record.requests.empty());
  // A security the library cannot join (CCKM, a code beyond the table)
  // changes nothing rather than joining the network as another kind.
  for (const int auth : {6, 8, -1}) {
    const std::string name = "cannot" + std::to_string(auth);
    Store(Profile(name.c_str(), 0, auth, 4, "a pass phrase of the network"));
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    fake_sdk::record.link.clear();
    WirelessProfile stored = Profile(name.c_str(), 0, 0, 0, "");
    EXPECT_EQ(JoinNetwork(0, &stored), 1);
    EXPECT_TRUE(Sets().empty()) << auth;
    EXPECT_TRUE(fake_sdk::record.link.empty()) << auth;
  }
  // Media disconnected: nothing but the media query.
  fake_sdk::script.answers[OID_GEN_MEDIA_CONNECT_STATUS] = {{1, 0, 0, 0}};
  EXPECT_EQ(LeaveNetwork(0, &asked), 1);
  EXPECT_TRUE(Sets().empty());
  // Connected: disassociated and left open on the idle SSID.
  fake_sdk::script.answers[OID_GEN_MEDIA_CONNECT_STATUS] = {{0, 0, 0, 0}};
  fake_sdk::script.answers[OID_ZX_CONNECTION_STATE] = {{1, 0, 0, 0}};
  EXPECT_EQ(LeaveNetwork(0, &asked), 1);
  EXPECT_EQ(SetsOf(OID_802_11_DISASSOCIATE).size(), 2u);
  EXPECT_EQ(At(SetsOf(OID_802_11_WEP_STATUS).back().bytes, 0), 1u);
  EXPECT_EQ(At(SetsOf(OID_802_11_AUTHENTICATION_MODE).back().bytes, 0), 0u);
  const Sent last = Sets().back();
  EXPECT_EQ(last.oid, OID_802_11_SSID);
  EXPECT_EQ(std::string(last.bytes.begin() + 4, last.bytes.begin() + 4 + At(last.bytes, 0)), kIdleSsid);
}

TEST_F(JoinTest, OnXpTheWorkerAppliesTheRecordThreeTimesAndCloseStopsIt) {
  UtilityManagesTheCardOnXp();
  Store(Profile("open", 0, 0, 0, ""));
  WirelessProfile asked = Profile("open", 0, 0, 0, "");
  fake_sdk::record.requests.clear();
  fake_sdk::record.setBuffers.clear();
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  // At once, and at the worker's fifth and tenth second; then it is idle.
  for (int i = 0; i < 10000 && WaitForSingleObject(ClientApiEvent(kWorkerIdleEvent), 0) != WAIT_OBJECT_0; ++i)
    Sleep(50);
  ASSERT_EQ(WaitForSingleObject(ClientApiEvent(kWorkerIdleEvent), 0), WAIT_OBJECT_0);
  EXPECT_EQ(SetsOf(OID_802_11_AUTHENTICATION_MODE).size(), 3u);
  // A second join starts a new worker; closing stops it at once.
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  EXPECT_EQ(CloseAPI(&handle_), kCloseApiDone);
  EXPECT_EQ(WaitForSingleObject(ClientApiEvent(kWorkerIdleEvent), 0), WAIT_OBJECT_0);
  const size_t after = SetsOf(OID_802_11_AUTHENTICATION_MODE).size();
  Sleep(2000);
  EXPECT_EQ(SetsOf(OID_802_11_AUTHENTICATION_MODE).size(), after);
}

// CloseAPI stops the running worker whatever the idle event says: left
// running, the worker would apply its copy of the record to the next
// session at its fifth and tenth second.
TEST_F(JoinTest, OnXpCloseStopsTheRunningWorkerEvenWhenTheIdleEventIsSet) {
  Store(Profile("open", 0, 0, 0, ""));
  const struct {
    const char* why;
    bool reopenWhileRunning;  // a second OpenAPI sets the idle event
    DWORD pauseBeforeSecondJoin;  // the first worker ends as the second starts
  } cases[] = {
      {"OpenAPI again while the worker runs", true, 0},
      {"a join just as the last worker ends", false, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    UtilityManagesTheCardOnXp();
    WirelessProfile asked = Profile("open", 0, 0, 0, "");
    EXPECT_EQ(JoinNetwork(0, &asked), 1);
    if (c.pauseBeforeSecondJoin != 0) {
      Sleep(c.pauseBeforeSecondJoin);
      EXPECT_EQ(JoinNetwork(0, &asked), 1);
    }
    if (c.reopenWhileRunning) {
      ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
    }
    EXPECT_EQ(CloseAPI(&handle_), kCloseApiDone);
    ASSERT_EQ(OpenAPI(kCardId), kOpenApiOpened);
    fake_sdk::record.requests.clear();
    fake_sdk::record.setBuffers.clear();
    Sleep(11000);
    EXPECT_TRUE(SetsOf(OID_802_11_AUTHENTICATION_MODE).empty()) << "a worker of the closed session applied its record";
  }
}

// A record applied at once (the service has taken the card over since the
// last join) ends the earlier join's worker: left running, it would put its
// older record back at its fifth and tenth second.
TEST_F(JoinTest, OnXpARecordAppliedAtOnceEndsTheWorkerOfTheJoinBefore) {
  // The test's thread takes part in the clock, so the worker's seconds pass
  // only while it waits.
  Sleep(1);
  UtilityManagesTheCardOnXp();
  Store(Profile("open", 0, 0, 0, ""));
  WirelessProfile asked = Profile("open", 0, 0, 0, "");
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  EXPECT_NE(WaitForSingleObject(ClientApiEvent(kWorkerIdleEvent), 0), WAIT_OBJECT_0) << "a worker runs";
  HKEY key = Create(HKEY_LOCAL_MACHINE,
                    (std::string("Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\") + kCardId).c_str());
  const DWORD managed = 0x8005;
  RegSetValueExA(key, "ControlFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&managed), sizeof managed);
  RegCloseKey(key);
  EXPECT_EQ(ZX_IsXPConfig(), 1);
  fake_sdk::record.requests.clear();
  fake_sdk::record.setBuffers.clear();
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  const size_t atOnce = SetsOf(OID_802_11_AUTHENTICATION_MODE).size();
  Sleep(11000);
  EXPECT_EQ(SetsOf(OID_802_11_AUTHENTICATION_MODE).size(), atOnce) << "the earlier join's worker applied its record";
}

TEST_F(JoinTest, OnXpAServiceThatManagesTheCardHasTheRecordAppliedOnceWithoutAWorker) {
  g_ClientApi.xpOrLater = true;
  // No "ControlFlags": on XP the service manages the card.
  Store(Profile("open", 0, 0, 0, ""));
  WirelessProfile asked = Profile("open", 0, 0, 0, "");
  fake_sdk::record.requests.clear();
  fake_sdk::record.setBuffers.clear();
  EXPECT_EQ(JoinNetwork(0, &asked), 1);
  EXPECT_EQ(WaitForSingleObject(ClientApiEvent(kWorkerIdleEvent), 0), WAIT_OBJECT_0) << "no worker";
  EXPECT_EQ(SetsOf(OID_802_11_AUTHENTICATION_MODE).size(), 1u);
}

}  // namespace
}  // namespace tamsolib
