// The adapter's TCP/IP values and the DHCP client's notification (a test
// double of the client module in a folder of its own), and the lease
// renewal worker's SDK calls against the test double of the SDK, on the
// machine's virtual clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/settings/ip_settings.h"
#include "adapterlib/tests/dhcp_notification.h"
#include "adapterlib/tests/opened_library_fixture.h"
#include "platform/win32/processes/library_loader.h"


namespace tamsolib {
namespace {

// Ends in a backslash, so that appending an interface identifier gives the path of that
// interface's key.
constexpr const char* kTcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

// Keeps the double of the client module loaded for the whole test, because calls_ and answer_ come
// from its exports. The test thus scripts and reads the same module that the library notifies.
class IpSettingsTest : public OpenedLibraryFixture {
 protected:
  void SetUp() override {
    OpenedLibraryFixture::SetUp();
    // Set before the load, since the module is named without a path and is looked for in the
    // program's folder.
    win32::SetProgramFolder(TAMSO_DHCP_CLIENT_DIR);
    module_ = LoadLibraryA("dhcpcsvc.dll");
    ASSERT_NE(module_, nullptr);
    calls_ = win32::ProcAddress<std::vector<DhcpNotification>* (*)()>(module_, "DhcpTestCalls")();
    answer_ = win32::ProcAddress<void (*)(uint32_t)>(module_, "DhcpTestAnswer");
    calls_->clear();
    // 0 is the client's success; a nonzero answer such as 87 makes the export return 0.
    answer_(0);
    // The key has to exist beforehand, as ZX_SetNicTcpipAddr fails without it. It starts without
    // values, which lets a test take a missing value as "nothing written".
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, (std::string(kTcpip) + kCardId).c_str()));
  }
  void TearDown() override {
    FreeLibrary(module_);
    win32::SetProgramFolder("");
    OpenedLibraryFixture::TearDown();
  }
  // A value's type and bytes; type 0 when it is missing.
  std::pair<DWORD, std::string> Value(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kTcpip) + kCardId).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return {0, ""};
    char data[256] = {};
    // size goes in as the room and comes back as the value's length. A value of more than 256
    // bytes fails the query and so reads as missing.
    DWORD type = 0, size = sizeof data;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // Built from the length rather than up to a NUL, so the NULs inside and at the end of a value
    // take part in the comparisons.
    return r == ERROR_SUCCESS ? std::make_pair(type, std::string(data, size)) : std::make_pair(DWORD(0), std::string());
  }
  // The result is in network byte order, the order in which the tests expect the notification's
  // address and mask.
  static uint32_t Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
  }
  HMODULE module_ = nullptr;
  std::vector<DhcpNotification>* calls_ = nullptr;
  void (*answer_)(uint32_t) = nullptr;
};

// Widened one character at a time, which is right only because the identifier is plain ASCII.
const std::u16string kCardId16(kCardId, kCardId + std::strlen(kCardId));

TEST_F(IpSettingsTest, WithDhcpTheAddressesAreClearedAndTheClientIsToldToEnableIt) {
  // Static addresses are passed along with DHCP on, so that the checks below show them being
  // ignored rather than merely absent.
  EXPECT_EQ(ZX_SetNicTcpipAddr(kCardId, 1, "10.0.0.5", "255.0.0.0", "10.0.0.1", ""), 1);
  EXPECT_EQ(Value("EnableDHCP"), std::make_pair(DWORD(REG_DWORD), std::string("\x01\0\0\0", 4)));
  // Nine bytes: seven characters, the NUL that ends the string and the NUL that ends the list. The
  // gateway's list below is empty and has just two NULs.
  EXPECT_EQ(Value("IPAddress"), std::make_pair(DWORD(REG_MULTI_SZ), std::string("0.0.0.0\0\0", 9)));
  EXPECT_EQ(Value("SubnetMask"), std::make_pair(DWORD(REG_MULTI_SZ), std::string("0.0.0.0\0\0", 9)));
  EXPECT_EQ(Value("DefaultGateway"), std::make_pair(DWORD(REG_MULTI_SZ), std::string("\0\0", 2)));
  EXPECT_EQ(Value("NameServer"), std::make_pair(DWORD(REG_SZ), std::string()));
  ASSERT_EQ(calls_->size(), 1u);
  const DhcpNotification& n = calls_->front();
  EXPECT_FALSE(n.serverGiven);
  EXPECT_EQ(n.adapter, kCardId16);
  EXPECT_EQ(n.newAddress, 1);
  EXPECT_EQ(n.index, 0u);
  EXPECT_EQ(n.address, 0u);
  EXPECT_EQ(n.mask, 0u);
  EXPECT_EQ(n.action, kDhcpEnable);
}

TEST_F(IpSettingsTest, AStaticAddressIsWrittenAsGivenAndTheClientToldToDisableDhcp) {
  struct Case {
    int dhcp;
    uint32_t answer;
    int result;
  };
  // Only a flag of exactly 1 enables DHCP; the client's refusal is a failure.
  for (const Case& c : {Case{0, 0, 1}, Case{0, 87, 0}}) {
    // Each round expects exactly one notification, so the one before has to go.
    calls_->clear();
    answer_(c.answer);
    EXPECT_EQ(ZX_SetNicTcpipAddr(kCardId, c.dhcp, "192.168.1.20", "255.255.255.0", "192.168.1.1",
                                 "192.168.1.1,8.8.8.8"),
              c.result);
    // The values are checked in both rounds: a client that refuses turns the result to 0, but the
    // registry keeps what was written.
    EXPECT_EQ(Value("EnableDHCP").second, std::string(4, '\0'));
    EXPECT_EQ(Value("IPAddress").second, std::string("192.168.1.20\0\0", 14));
    EXPECT_EQ(Value("SubnetMask").second, std::string("255.255.255.0\0\0", 15));
    EXPECT_EQ(Value("DefaultGateway").second, std::string("192.168.1.1\0\0", 13));
    // Unlike the lists, this text reads back without a terminating NUL: 19 characters, 19 bytes.
    EXPECT_EQ(Value("NameServer"), std::make_pair(DWORD(REG_SZ), std::string("192.168.1.1,8.8.8.8")));
    ASSERT_EQ(calls_->size(), 1u);
    EXPECT_EQ(calls_->front().address, Address("192.168.1.20"));
    EXPECT_EQ(calls_->front().mask, Address("255.255.255.0"));
    EXPECT_EQ(calls_->front().action, kDhcpDisable);
  }
  // A DHCP flag of 2 is written as it is, and disables DHCP in the client.
  calls_->clear();
  answer_(0);
  // Four empty texts are accepted here, whereas an address without a mask is refused in the test
  // below.
  EXPECT_EQ(ZX_SetNicTcpipAddr(kCardId, 2, "", "", "", ""), 1);
  EXPECT_EQ(Value("EnableDHCP").second, std::string("\x02\0\0\0", 4));
  ASSERT_EQ(calls_->size(), 1u);
  EXPECT_EQ(calls_->front().action, kDhcpDisable);
}

TEST_F(IpSettingsTest, BadIdentifiersAndAddressesWriteNothing) {
  struct Case {
    const char* why;
    const char* id;
    int dhcp;
    const char *address, *mask, *gateway, *dns;
  };
  // The last case has DHCP on, which shows that name servers are checked even when the static
  // addresses do not count.
  const Case cases[] = {
      {"a path in the identifier", "..\\..\\..\\Control", 1, "", "", "", ""},
      {"a subkey behind the identifier", "{7A5C0003-0000-4000-8000-00000000C0DE}\\x", 1, "", "", "", ""},
      {"no braces", "7A5C0003-0000-4000-8000-00000000C0DE", 1, "", "", "", ""},
      {"no identifier", nullptr, 1, "", "", "", ""},
      {"an address out of range", kCardId, 0, "300.1.1.1", "255.0.0.0", "", ""},
      {"no mask", kCardId, 0, "10.0.0.2", "", "", ""},
      {"a gateway that is no address", kCardId, 0, "10.0.0.2", "255.0.0.0", "router", ""},
      {"a name server that is no address", kCardId, 1, "", "", "", "8.8.8.8;rm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ZX_SetNicTcpipAddr(c.id, c.dhcp, c.address, c.mask, c.gateway, c.dns), 0);
    // Type 0 means the value is missing. The cases share one key, so a value written by one would
    // also fail those after it.
    EXPECT_EQ(Value("EnableDHCP").first, 0u);
    EXPECT_TRUE(calls_->empty());
  }
}

TEST_F(IpSettingsTest, WithoutTheInterfaceKeyOrTheClientModuleTheResultIsZero) {
  // No key: nothing written, the client not told.
  EXPECT_EQ(ZX_SetNicTcpipAddr("{00000000-0000-0000-0000-000000000000}", 1, "", "", "", ""), 0);
  EXPECT_TRUE(calls_->empty());
  // No client module in the program's folder: the values are written, the
  // result is 0.
  win32::SetProgramFolder(base_);
  EXPECT_EQ(ZX_SetNicTcpipAddr(kCardId, 1, "", "", "", ""), 0);
  EXPECT_EQ(Value("EnableDHCP").second, std::string("\x01\0\0\0", 4));
  // module_ is still loaded, so the log can be read although the library no longer finds the
  // client.
  EXPECT_TRUE(calls_->empty());
}

class RenewalTest : public OpenedLibraryFixture {
 protected:
  // Keeps only the worker's four kinds of step, in order, so other link calls in the record do not
  // disturb the comparison.
  std::vector<std::string> IpCalls() const {
    std::vector<std::string> calls;
    for (const std::string& c : fake_sdk::record.link)
      if (c == "connected?" || c == "config" || c == "renew" || c == "release") calls.push_back(c);
    return calls;
  }
  static std::vector<std::string> Checks(int n) { return std::vector<std::string>(n, "connected?"); }
  static std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(RenewalTest, TheWorkerRenewsOnlyWhatConnectivityAndTheAddressCallFor) {
  struct Case {
    const char* why;
    std::vector<int> connectivity;
    uint8_t address;  // the configuration's first address byte
    std::vector<std::string> calls;
  };
  // The last scripted answer repeats, so {0} never connects. After ten failed checks the
  // configuration decides: a first address byte of 10 leads to a renewal, 0 goes straight to
  // release and renew. In the third case ten zeros use up the first checks and the eleventh
  // answer, 1, meets the check after the renewal, so no release follows.
  const Case cases[] = {
      {"connected at once", {1}, 10, {"connected?", "config"}},
      {"connected at the third check", {0, 0, 1}, 10, Then(Checks(3), {"config"})},
      {"an address, renewed into connectivity", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 10,
       Then(Checks(10), {"config", "renew", "connected?", "config"})},
      {"an address that does not come back", {0}, 10,
       Then(Checks(10), {"config", "renew", "connected?", "release", "renew", "connected?", "config"})},
      {"no address", {0}, 0, Then(Checks(10), {"config", "release", "renew", "connected?", "config"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fake_sdk::record.link.clear();
    fake_sdk::script.connectivity = c.connectivity;
    fake_sdk::script.ipConfig = {};
    fake_sdk::script.ipConfig.address[0] = c.address;
    // Returns 0 if the worker ended within the call's wait of 500 ms and 1 if it still runs, so
    // the longer cases leave the result unchecked.
    const int result = ZX_ReNewIPAddress();
    // A worker that takes no pause finishes in time.
    if (c.calls.size() == 2) {
      EXPECT_EQ(result, 0);
    }
    // The worker goes on to its end.
    ASSERT_EQ(WaitForIpRenewal(60000), 1);
    EXPECT_EQ(IpCalls(), c.calls);
  }
}

TEST_F(RenewalTest, ASecondCallWhileOneRunsStartsNoOtherAndTheStopEndsIt) {
  // The worker held in its first connectivity check.
  fake_sdk::script.connectivity = {0};
  // The gate keeps the worker inside its check however far the clock moves, so both calls are sure
  // to find it running.
  fake_sdk::script.holdConnectivity = true;
  EXPECT_EQ(ZX_ReNewIPAddress(), 1) << "still running after 500 ms";
  EXPECT_EQ(ZX_ReNewIPAddress(), 1) << "the same worker, still running";
  EXPECT_EQ(WaitForIpRenewal(0), 0);
  // Opened before the stop: the worker has ended by the time ZX_Stop returns, which it could not
  // do while held in the check.
  fake_sdk::OpenConnectivityGate();
  // The session closes: the worker takes no step after the check it is in.
  ZX_Stop();
  EXPECT_EQ(WaitForIpRenewal(0), 1);
  // A second worker would have added a check of its own, and an unstopped one would have gone on
  // to ten.
  EXPECT_EQ(IpCalls(), Checks(1)) << "one worker, stopped after its first check";
}

}  // namespace
}  // namespace tamsolib
