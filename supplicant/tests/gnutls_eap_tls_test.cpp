// EAP-TLS against a GnuTLS server session (TLS 1.0, RC4 suites, client
// certificate required) behind the test authenticator on a veth pair: the
// handshake completes when GnuTLS says so, the key material is compared
// with gnutls_prf, and what must be refused is refused.
#include "platform/kernel/clock/clock.h"
#include "supplicant/tests/gnutls_authenticator.h"
#include "supplicant/tests/supplicant_peer.h"

#include "supplicant/tls/eap_tls.h"

namespace tamsoguard_test {
namespace {

// Runs whole EAP-TLS exchanges between the supplicant and a GnuTLS server, and compares what each
// side concluded. SetUp makes the veth pair and a fresh set of certificates in its folder, which
// the helpers then refer to by file name. Run carries out one exchange with a new authenticator
// and a new supplicant and returns both sides' results as an Outcome. The tests are tables of
// cases fed to Run, one for exchanges that must succeed and one for those that must be refused.
class GnutlsEapTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Real authenticators over real sockets: the supplicant's waits run on
    // real time.
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    // A missing program or veth pair skips the test, while a failure in the steps after that fails
    // it.
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    std::string why = veth_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(VethPair::MacOf(VethPair::kAuthenticatorEnd, authenticator_));
    dir_ = veth_.Folder();
    // Two CAs, a server certificate of the first for server authentication
    // (and an expired one, and one of the same key without any extended key
    // usage), a client certificate of the first for client authentication;
    // all by openssl.
    ASSERT_TRUE(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"));
    // Bears the same subject name as the first CA but has another key, so a supplicant that
    // compared only names would take it for the trusted one.
    ASSERT_TRUE(Openssl("req -x509 -newkey rsa:2048 -nodes -keyout rogue.key -out rogue.pem -days 2 -subj /CN=TestCA"));
    veth_.WriteFile("server.ext", "extendedKeyUsage = serverAuth\n");
    veth_.WriteFile("client.ext", "extendedKeyUsage = clientAuth\n");
    for (const char* who : {"server", "client"}) {
      std::string w = who;
      std::string cn = w == "server" ? "radius.example" : "client.example";
      ASSERT_TRUE(Openssl("req -newkey rsa:2048 -nodes -keyout " + w + ".key -out " + w + ".csr -subj /CN=" + cn));
      ASSERT_TRUE(Openssl("x509 -req -in " + w + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile " + w +
                          ".ext -out " + w + ".pem"));
    }
    // A lifetime of -1 days ends before it is used. This certificate and the next come from
    // server.csr, so server.key fits them as well.
    ASSERT_TRUE(Openssl("x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days -1 -extfile server.ext "
                        "-out expired.pem"));
    ASSERT_TRUE(Openssl("x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out no-usage.pem"));
    // The supplicant's configuration names this DER copy of its certificate, while its key stays
    // in the PEM file.
    ASSERT_TRUE(Openssl("x509 -in client.pem -outform DER -out client.der"));
  }

  // Changes to the folder first, so that arguments can use bare file names; openssl does not run
  // if that fails.
  bool Openssl(const std::string& arguments) { return RunCommand("cd " + dir_ + " && openssl " + arguments); }
  std::string File(const std::string& name) { return veth_.Log(name); }

  // What both sides held at the end of one exchange. supplicantKey stays empty when
  // eaptls_key_material gives no key, which the refusal test relies on.
  struct Outcome {
    bool authorised = false;
    bool gnutlsCompleted = false;
    bool successSent = false;
    std::string suite, error;
    std::vector<uint8_t> gnutlsKey, supplicantKey;
    std::vector<std::pair<uint8_t, size_t>> serverFragments;
  };

  // root names the CA file the supplicant trusts, and keyOf the key file that must match the
  // server's certificate. waitMs bounds the wait for authorisation; an exchange that is refused
  // uses all of it.
  Outcome Run(AuthenticatorSettings settings, const std::string& root, const std::string& serverName = "",
              int waitMs = 8000, const std::string& keyOf = "server") {
    if (settings.certificatePem.empty()) settings.certificatePem = File("server.pem");
    settings.keyPem = File(keyOf + ".key");
    // GnuTLS trusts the first CA in every case, so a different root changes only what the
    // supplicant accepts.
    settings.trustedCaPem = File("ca.pem");
    std::string config = "ZX_Velnir:id = client@example\nZX_Velnir:cert = " + dir_ + "/client.der\nZX_Velnir:key = " +
                         dir_ + "/client.key\nZX_Velnir:root = " + dir_ + "/" + root + "\n";
    // Without a name the line is left out altogether, which is the case the tests call no name
    // configured.
    if (!serverName.empty()) config += "ZX_Velnir:server = " + serverName + "\n";
    configPath_ = veth_.WriteFile("tamsoguard.cfg", config);
    Outcome outcome;
    GnutlsAuthenticator authenticator;
    std::string why = authenticator.Start(VethPair::kAuthenticatorEnd, settings);
    EXPECT_TRUE(why.empty()) << why;
    {
      SupplicantPeer peer;
      why = peer.Open(authenticator_);
      EXPECT_TRUE(why.empty()) << why;
      if (!why.empty()) return outcome;
      EXPECT_EQ(eapol_start(&peer.Context(), "ZX_Velnir", configPath_.c_str(), EAP_TYPE_TLS), 0);
      outcome.authorised = peer.WaitFor([&] { return peer.Context().suppStatus == 1; }, waitMs);
      // Read inside the block, because the context and its session belong to the peer, which is
      // destroyed at the closing brace.
      uint8_t key[128];
      if (eaptls_key_material(&peer.Context().eapEntity, key)) outcome.supplicantKey.assign(key, key + 128);
    }
    // Joins the authenticator's thread, so the results read below no longer change.
    authenticator.Stop();
    outcome.gnutlsCompleted = authenticator.HandshakeCompleted();
    outcome.successSent = authenticator.SuccessSent();
    outcome.suite = authenticator.CipherSuite();
    outcome.error = authenticator.Error();
    outcome.gnutlsKey = authenticator.KeyMaterial();
    outcome.serverFragments = authenticator.ServerFragments();
    return outcome;
  }

  VethPair veth_;
  // MAC address of the authenticator's end, read in SetUp and given to each peer as the address to
  // talk to.
  uint8_t authenticator_[6] = {};
  std::string dir_, configPath_;
};

TEST_F(GnutlsEapTlsTest, HandshakeCompletesAndKeyMaterialMatchesGnutlsForEveryFragmentation) {
  struct Case {
    const char* why;
    int fragment;
    const char* mac;
    const char* suite;
    const char* certificate;
    const char* serverName;
  } cases[] = {
      {"each flight in one fragment without the L bit", 0, "MD5", "ARCFOUR-128)-(MD5)", "server.pem",
       "radius.example"},
      {"each flight in one fragment with the L bit", -1, "SHA1", "ARCFOUR-128)-(SHA1)", "server.pem",
       "radius.example"},
      {"one byte per fragment: a boundary after every byte", 1, "MD5", "ARCFOUR-128)-(MD5)", "server.pem",
       "radius.example"},
      {"300-byte fragments", 300, "SHA1", "ARCFOUR-128)-(SHA1)", "server.pem", "radius.example"},
      {"fragments as large as the client's", 1398, "MD5", "ARCFOUR-128)-(MD5)", "server.pem", "radius.example"},
      {"no name configured: a certificate for server authentication", 0, "SHA1", "ARCFOUR-128)-(SHA1)",
       "server.pem", ""},
      {"the name configured: the name binds a certificate without a usage", 0, "MD5", "ARCFOUR-128)-(MD5)",
       "no-usage.pem", "radius.example"},
  };
  // Every case is a complete new exchange. The wait is as long as 20 s because with one byte per
  // fragment each byte of a flight costs a request and an acknowledgement.
  for (const Case& c : cases) {
    AuthenticatorSettings settings;
    settings.fragment = c.fragment;
    settings.mac = c.mac;
    settings.certificatePem = File(c.certificate);
    Outcome o = Run(settings, "ca.pem", c.serverName, 20000);
    EXPECT_TRUE(o.authorised) << c.why << ": " << o.error;
    EXPECT_TRUE(o.gnutlsCompleted) << c.why << ": " << o.error;
    // Looks for a part of GnuTLS's description only, the cipher and the MAC, so the row's mac
    // setting is shown to have taken effect.
    EXPECT_NE(o.suite.find(c.suite), std::string::npos) << c.why << ": " << o.suite;
    // Stops here if GnuTLS exported no key, since two empty keys would pass the comparison that
    // follows.
    ASSERT_EQ(o.gnutlsKey.size(), 128u) << c.why;
    EXPECT_EQ(o.supplicantKey, o.gnutlsKey) << c.why;
    // C0 is the L and M bits on the first fragment, 40 the M bit alone on the second. A flight
    // that fits into one fragment has neither, so when two whole flights are all there was, as can
    // happen with 1398, nothing is checked.
    if (c.fragment > 1 && o.serverFragments.size() > 2) {
      EXPECT_EQ(o.serverFragments.front().first, 0xC0) << c.why;
      EXPECT_EQ(o.serverFragments[1].first, 0x40) << c.why;
    }
  }
}

// Each row spoils one thing and leaves the rest valid. gnutlsCompletes is true only for the
// altered Finished: GnuTLS is done before the bit is flipped, whereas in the other rows the
// supplicant must break off at the server's certificate.
TEST_F(GnutlsEapTlsTest, WhatMustBeRefusedIsRefused) {
  struct Case {
    const char* why;
    std::string certificate, root, serverName;
    bool corruptFinished;
    bool gnutlsCompletes;
    // The last row serves client.pem and so needs client.key, because GnuTLS refuses a certificate
    // whose key does not match.
    std::string keyOf = "server";
  } cases[] = {
      {"server certificate from a CA that is not trusted", "server.pem", "rogue.pem", "", false, false},
      {"expired server certificate", "expired.pem", "ca.pem", "", false, false},
      {"server certificate for another name", "server.pem", "ca.pem", "other.example", false, false},
      {"the server's Finished altered", "server.pem", "ca.pem", "", true, true},
      {"no name configured: a certificate without the server-authentication usage", "no-usage.pem", "ca.pem", "",
       false, false},
      {"no name configured: a user's client certificate of the trusted CA", "client.pem", "ca.pem", "", false, false,
       "client"},
  };
  for (const Case& c : cases) {
    AuthenticatorSettings settings;
    settings.certificatePem = File(c.certificate);
    settings.corruptFinished = c.corruptFinished;
    // The wait normally runs out here, so the 2500 ms are spent on each row.
    Outcome o = Run(settings, c.root, c.serverName, 2500, c.keyOf);
    EXPECT_FALSE(o.authorised) << c.why;
    // With the altered Finished GnuTLS has completed, so a mere acknowledgement from the
    // supplicant would bring EAP-Success; this shows that none was sent.
    EXPECT_FALSE(o.successSent) << c.why;
    EXPECT_EQ(o.gnutlsCompleted, c.gnutlsCompletes) << c.why;
    // A refused session must not hand out key material either, even where GnuTLS has derived its
    // own.
    EXPECT_TRUE(o.supplicantKey.empty()) << c.why;
  }
}

}  // namespace
}  // namespace tamsoguard_test
