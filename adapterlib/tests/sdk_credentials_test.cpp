// The answers to the SDK's credential requests, as the calls the library
// makes of the SDK for each kind of request and stored setting, and the
// server check with its verdicts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapterlib/sdk/sdk_glue.h"
#include "adapterlib/tests/fake_sdk.h"

namespace tamsolib {
namespace {

using Calls = std::vector<std::string>;

// Attaches a port of the fake SDK before each test and detaches it afterwards. A test writes
// settings into port_->security, scripts the fake's results and sends one request through Ask. The
// callback's calls to the SDK come back as lines of text, so a test can compare both their content
// and their order. The fake's script and record are global, which is why SetUp resets them first.
class SdkCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_sdk::Reset();
    fake_sdk::Port port;
    port.name = "{P}";
    fake_sdk::script.ports = {port};
    acInitRecord init{};
    ASSERT_EQ(acInit(&init), AC_OK);
    g_SelectedPortName = "{P}";
    // The attach call takes no port name, so g_SelectedPortName is set beforehand to the name of
    // the scripted port. A failure ends the test here, because the tests write through port_.
    ASSERT_TRUE(AttachSdkPort(&port_, SdkPortEventCallback, SdkCredentialCallback));
    // Drops whatever was recorded while initializing and attaching, so that a test starts with an
    // empty list.
    fake_sdk::record.cred.clear();
  }
  void TearDown() override {
    // Also runs after a test that has already detached the port, so DetachSdkPort has to bear a
    // second call on the same variable. The port goes before acExit ends the SDK, the reverse of
    // SetUp.
    DetachSdkPort(&port_);
    g_SelectedPortName = nullptr;
    acExit();
  }
  Calls Ask(uint32_t type, int depth) {
    fake_sdk::record.cred.clear();
    // The 7 is the request's number and comes back in each expected line, as in "password 7 h=5".
    // Depth 0 asks for the outer method's credentials, depth 1 for the inner one's.
    acCredRequest request{7, type, depth, 0, 1, 0};
    SdkCredentialCallback(port_, &request);
    return fake_sdk::record.cred;
  }
  SdkPort* port_ = nullptr;
};

// Where a setting answers the request, the answering call is followed by "complete 7"; where none
// is stored, a lone "deferred 7" is expected. The outer identity and the EAP-SIM start are
// deferred and still completed within the same callback. An empty list means the callback must
// make no recorded call at all.
TEST_F(SdkCredentialsTest, EachRequestIsAnsweredFromTheStoredSettings) {
  struct Case {
    const char* what;
    uint32_t type;
    int depth;
    std::function<void(SdkSecurityBlock&)> store;
    Calls calls;
  } cases[] = {
      {"password, none stored", 5, 0, [](SdkSecurityBlock&) {}, {"deferred 7"}},
      {"password", 5, 1, [](SdkSecurityBlock& s) { s.password = 5; }, {"password 7 h=5", "complete 7"}},
      {"outer identity", 3, 0, [](SdkSecurityBlock& s) { s.identity = 3; },
       {"deferred 7", "identity 7 h=3", "complete 7"}},
      {"inner identity", 3, 1, [](SdkSecurityBlock& s) { s.identity = 3, s.secondIdentity = 4; },
       {"identity 7 h=4", "complete 7"}},
      {"inner identity without an identity", 3, 1, [](SdkSecurityBlock&) {}, {"deferred 7"}},
      {"identity under EAP-SIM", 3, 0, [](SdkSecurityBlock& s) { s.outerMethod[1] = 18; }, {}},
      {"start under EAP-SIM", 2, 0, [](SdkSecurityBlock& s) { s.outerMethod[1] = 18, s.simCredential = 9; },
       {"sim 7 h=9", "deferred 7", "session 7 1", "complete 7"}},
      {"outer method", 4, 0, [](SdkSecurityBlock& s) { s.outerMethod[1] = 25; }, {"methods 7 0,25 x1", "complete 7"}},
      {"the server's proposal", 4, 0, [](SdkSecurityBlock& s) { s.outerMethod[1] = 255; },
       {"methods 7 0,25 x1", "complete 7"}},
      {"inner method", 4, 1, [](SdkSecurityBlock& s) { s.outerMethod[1] = 21, s.innerMethod[1] = 26; },
       {"methods 7 0,26 x1", "complete 7"}},
      {"EAP-FAST mode 1 inner method", 4, 1,
       [](SdkSecurityBlock& s) { s.outerMethod[1] = 43, s.innerMethod[1] = 26, s.alternativeInner[1] = 6; },
       {"methods 7 0,6 x1", "complete 7"}},
      {"user certificate", 9, 0, [](SdkSecurityBlock& s) { s.userCertificate = 2; }, {"cert 7 h=2", "complete 7"}},
      {"machine identity, none stored", 17, 0, [](SdkSecurityBlock&) {}, {"deferred 7"}},
      {"tunnel method", 15, 0, [](SdkSecurityBlock& s) { s.ttlsTunnelMethod = 4; }, {"ttls 7 4", "complete 7"}},
      {"PAC types asked of the SDK", 12, 0, [](SdkSecurityBlock&) {}, {"pac 7 1", "complete 7"}},
      {"both PAC types", 12, 0, [](SdkSecurityBlock& s) { s.pacTypeChoice = 9; }, {"pac 7 1 2", "complete 7"}},
      {"no PAC type", 12, 0, [](SdkSecurityBlock& s) { s.pacTypeChoice = 5; }, {"pac 7 null", "complete 7"}},
      {"password change", 6, 0, [](SdkSecurityBlock&) {}, {"deferred 7"}},
      {"canceled", 1, 0, [](SdkSecurityBlock&) {}, {}},
  };
  for (const Case& c : cases) {
    std::memset(&port_->security, 0, sizeof port_->security);
    // The clearing above leaves 0, but -1 is the value with which the choice is asked of the SDK.
    // It has to be set before store runs, since two cases replace it with 9 or 5.
    port_->security.pacTypeChoice = -1;
    // Mode 1 is what makes the inner method come from alternativeInner (6) instead of innerMethod
    // (26), and what gives "pac 7 1" when the choice is asked of the SDK.
    fake_sdk::script.fastMode = 1;
    c.store(port_->security);
    EXPECT_EQ(Ask(c.type, c.depth), c.calls) << c.what;
  }
  // With EAP-FAST mode 3 the SDK's PAC choice is none.
  port_->security.pacTypeChoice = -1;
  fake_sdk::script.fastMode = 3;
  // The request is the same as in the table and only the mode differs: "pac 7 1" becomes "pac 7
  // null", and the request is still completed.
  EXPECT_EQ(Ask(12, 0), (Calls{"pac 7 null", "complete 7"}));
}

TEST_F(SdkCredentialsTest, ACompletionTheSdkAsksAgainForIsRepeatedOnce) {
  port_->security.password = 5;
  // Three retries are scripted but only two completions expected, so the repetition must stop
  // although the SDK would ask again. The password itself is not sent a second time.
  fake_sdk::script.completeResults = {AC_ERR_RETRY, AC_ERR_RETRY, AC_ERR_RETRY};
  EXPECT_EQ(Ask(5, 0), (Calls{"password 7 h=5", "complete 7", "complete 7"}));
}

// Each configured check has to pass: a good chain with a failing common name still gives verdict
// 0, and so does having no check at all. The domain is tried against fields 2001, 1001 and 1002 in
// that order until one matches; with the results {0, 1} the second matches and 1002 is not tried.
TEST_F(SdkCredentialsTest, TheServerIsAcceptedOnlyByChecksThatPass) {
  struct Case {
    const char* what;
    std::function<void(SdkSecurityBlock&)> configure;
    std::function<void()> server;
    Calls calls;
  } cases[] = {
      {"no check configured", [](SdkSecurityBlock&) {}, [] {}, {"deferred 7", "verdict 7 0", "complete 7"}},
      {"the user chose not to check", [](SdkSecurityBlock& s) { s.serverUnchecked = 1; }, [] {},
       {"deferred 7", "verdict 7 1", "complete 7"}},
      {"a good chain", [](SdkSecurityBlock& s) { s.verifyChain = 1; }, [] {},
       {"deferred 7", "chain", "verdict 7 1", "complete 7"}},
      {"a bad chain", [](SdkSecurityBlock& s) { s.verifyChain = 1; }, [] { fake_sdk::script.chainPasses = 0; },
       {"deferred 7", "chain", "verdict 7 0", "complete 7"}},
      {"the CA", [](SdkSecurityBlock& s) { std::strcpy(s.trustedCa, "Root CA"); }, [] {},
       {"deferred 7", "ca Root CA", "verdict 7 1", "complete 7"}},
      {"the domain as domainName", [](SdkSecurityBlock& s) { std::strcpy(s.domain, "example.org"); },
       [] { fake_sdk::script.domainPasses = {0, 1}; },
       {"deferred 7", "domain 2001", "domain 1001", "verdict 7 1", "complete 7"}},
      {"no domain field matches", [](SdkSecurityBlock& s) { std::strcpy(s.domain, "example.org"); }, [] {},
       {"deferred 7", "domain 2001", "domain 1001", "domain 1002", "verdict 7 0", "complete 7"}},
      {"the fields cannot be read", [](SdkSecurityBlock& s) { std::strcpy(s.domain, "example.org"); },
       [] { fake_sdk::script.fieldReadError = AC_ERR_FAILED; },
       {"deferred 7", "domain 2001", "domain 1001", "domain 1002", "verdict 7 0", "complete 7"}},
      {"the common name fails", [](SdkSecurityBlock& s) { s.verifyChain = 1, std::strcpy(s.commonName, "radius"); },
       [] { fake_sdk::script.fieldPasses = 0; },
       {"deferred 7", "chain", "field 1000", "verdict 7 0", "complete 7"}},
  };
  for (const Case& c : cases) {
    std::memset(&port_->security, 0, sizeof port_->security);
    // The checks pass unless a case says otherwise, except the domain's: with domainPasses empty
    // it fails. The defaults must be restored before c.server() runs, or one case's failure would
    // carry over into the next.
    fake_sdk::script.chainPasses = fake_sdk::script.caPasses = fake_sdk::script.fieldPasses = 1;
    fake_sdk::script.domainPasses.clear();
    fake_sdk::script.fieldReadError = 0;
    fake_sdk::script.serverFields.clear();
    c.configure(port_->security);
    c.server();
    EXPECT_EQ(Ask(8, 0), c.calls) << c.what;
  }
}

// The lines go to standard output only while the trace variable asks for
// them: a window program's library prints nothing unasked on the terminal.
TEST_F(SdkCredentialsTest, AServerWithoutDomainFieldsIsRejectedAndEachFieldPrintedAsNotFound) {
  std::strcpy(port_->security.domain, "example.org");
  fake_sdk::script.serverFields[2001] = {"a.example.com", "b.example.com"};
  const struct {
    const char* trace;  // the variable's value; nullptr: unset
    bool printed;
  } cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
  // The verdict is the same in all three rounds; only the printing may depend on the variable, and
  // "0" counts as not asking for it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace ? c.trace : "unset");
    if (c.trace) setenv(kSdkTraceVariable, c.trace, 1);
    else unsetenv(kSdkTraceVariable);
    testing::internal::CaptureStdout();
    const Calls calls = Ask(8, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Unset before the continue below, so that no round leaves the variable behind for later
    // tests.
    unsetenv(kSdkTraceVariable);
    // Counted from the end, where the verdict stands just before "complete 7". With fewer than two
    // calls, at() throws instead of reading outside the vector.
    EXPECT_EQ(calls.at(calls.size() - 2), "verdict 7 0");
    if (!c.printed) {
      EXPECT_EQ(out, "");
      continue;
    }
    EXPECT_NE(out.find("INVALID SERVER: dNSName=\"a.example.com\"\nINVALID SERVER: dNSName=\"b.example.com\"\n"
                       "INVALID SERVER: domainName=\"<not found>\"\nINVALID SERVER: domainNameReversed=\"<not found>\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("server verify @0/0:7P: rejected\nserver verify @0/0:7P: deferred\n"), std::string::npos) << out;
  }
}

TEST_F(SdkCredentialsTest, ARequestForADetachedPortIsLeftAlone) {
  // Keeps the pointer's value, because DetachSdkPort is given the address of port_ and may change
  // it.
  SdkPort* gone = port_;
  DetachSdkPort(&port_);
  fake_sdk::record.cred.clear();
  // A password request like the table's first case, which is deferred on an attached port; here
  // not even the deferral may be recorded.
  acCredRequest request{7, 5, 0, 0, 1, 0};
  SdkCredentialCallback(gone, &request);
  EXPECT_TRUE(fake_sdk::record.cred.empty());
}

}  // namespace
}  // namespace tamsolib
