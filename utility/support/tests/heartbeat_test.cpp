// The pinger, the gateway ping and the Internet heartbeat. Who answers is
// scripted (the scripted "ICMP.DLL" records each echo, a silent one takes
// its time-out on the virtual clock); the real "ICMP.DLL" is judged by the
// system's own ping.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/clock/clock.h"
#include "platform/win32/processes/library_loader.h"
#include "utility/support/diagnostics/adapter_net_info.h"
#include "utility/support/diagnostics/icmp_pinger.h"
#include "utility/support/tests/support_fixture.h"

namespace {

// Most tests script which hosts stay silent, run a ping through CAdapterNetInfo or CIcmpPinger,
// and compare the echoes sent, in order, with the expected list. Times are differences of the
// kernel clock, taken around the call. The tests of the echo module itself switch the program
// folder before they make a CIcmpPinger, because the folder set at that moment decides which
// module it gets, and put the scripted folder back afterwards.
class HeartbeatTest : public SupportTest {
 protected:
  static uint64_t NowMs() { return kernel::Clock::Get().Now() / kernel::Clock::kMillisecond; }
};

TEST_F(HeartbeatTest, AsksTheHeartbeatHostThenThePublicHostTwiceEach) {
  SetOptionText("HeartbeatHost", "10.9.9.1");
  SetOptionText("PublicHost", "10.9.9.2");
  struct Case {
    const char* silent;
    BOOL answered;
    const char* echoes;
  };
  // A host gets a second echo only if the first stays unanswered, and the first answer ends the
  // test: with the heartbeat host silent, two echoes go to it and one to the public host, three in
  // all.
  const Case cases[] = {
      {"", TRUE, "10.9.9.1"},
      {"10.9.9.2", TRUE, "10.9.9.1"},
      {"10.9.9.1", TRUE, "10.9.9.1 10.9.9.1 10.9.9.2"},
      {"10.9.9.1 10.9.9.2", FALSE, "10.9.9.1 10.9.9.1 10.9.9.2 10.9.9.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.silent);
    Silence(c.silent);
    EXPECT_EQ(CAdapterNetInfo().PingInternet(), c.answered);
    EXPECT_EQ(Echoes(), c.echoes);
  }
}

TEST_F(HeartbeatTest, AnswerAtTheSecondTryOfTheHeartbeatHostEndsTheTest) {
  SetOptionText("HeartbeatHost", "10.9.9.1");
  SetOptionText("PublicHost", "10.9.9.2");
  // The /1 silences just the first echo to this host, so the second is answered and the public
  // host is not asked.
  Silence("10.9.9.1/1");
  const uint64_t start = NowMs();
  EXPECT_TRUE(CAdapterNetInfo().PingInternet());
  EXPECT_EQ(Echoes(), "10.9.9.1 10.9.9.1");
  EXPECT_GE(NowMs() - start, 2000u);  // the first echo's whole time-out
}

TEST_F(HeartbeatTest, PingsTheGatewayAfterItsPauseAndOnceMoreWhenSilent) {
  SetSystemVersion("5.1");
  struct Case {
    const char* what;
    const char* gateway;
    const char* silent;
    BOOL answered;
    const char* echoes;
  };
  const Case cases[] = {
      {"answers", "10.20.30.1", "", TRUE, "10.20.30.1"},
      {"silent", "10.20.30.1", "10.20.30.1", FALSE, "10.20.30.1 10.20.30.1"},
      {"no gateway", "0.0.0.0", "", FALSE, ""},
      {"empty gateway", "", "", FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CardAddresses card;
    card.gateway = c.gateway;
    InstallCard(card);
    Silence(c.silent);
    const uint64_t start = NowMs();
    EXPECT_EQ(CAdapterNetInfo().PingGateway(), c.answered);
    // The pause is due in the rows without a gateway too, so it does not depend on an echo being
    // sent.
    EXPECT_GE(NowMs() - start, 1000u);
    EXPECT_EQ(Echoes(), c.echoes);
  }
  // Without the CurCard option nothing is sent, and no pause is taken.
  DeleteOption("CurCard");
  Silence("");
  EXPECT_FALSE(CAdapterNetInfo().PingGateway());
  EXPECT_EQ(Echoes(), "");
}

TEST_F(HeartbeatTest, SendsNothingForNoAddress) {
  // The .invalid ending is reserved and has no hosts, so the last name stands for a failed lookup.
  for (const char* host : {"", "0.0.0.0", "no-such-host.invalid"}) {
    SCOPED_TRACE(host);
    EXPECT_FALSE(CIcmpPinger::Instance().Ping(host));
  }
  EXPECT_FALSE(CIcmpPinger::Instance().Ping(nullptr));
  EXPECT_EQ(Echoes(), "");
}

TEST_F(HeartbeatTest, IsUnusableWithoutTheEchoModule) {
  // A folder without "ICMP.DLL": every ping fails at once.
  char pattern[] = "/tmp/tamso-no-icmp-XXXXXX";
  // mkdtemp writes the chosen name into its argument, so pattern has to be a writable array.
  const std::string empty = mkdtemp(pattern);
  win32::SetProgramFolder(empty);
  {
    CIcmpPinger pinger;
    EXPECT_FALSE(pinger.Usable());
    EXPECT_FALSE(pinger.Ping("127.0.0.1"));
  }
  win32::SetProgramFolder(ScriptedProgramFolder());
  std::filesystem::remove_all(empty);
  EXPECT_EQ(Echoes(), "");
}

bool SystemPingAnswers(const char* address) {
  const std::string command = std::string(TAMSO_SYSTEM_PING) + " -n -c 1 -W 2 " + address + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST_F(HeartbeatTest, RealEchoesAnswerAsTheSystemsPingDoes) {
  win32::SetProgramFolder(BuildFolder());
  CIcmpPinger pinger;
  // The pinger already has its module from the build folder, so the scripted folder can return
  // before the first ping.
  win32::SetProgramFolder(ScriptedProgramFolder());
  ASSERT_TRUE(pinger.Usable());
  if (!SystemPingAnswers("127.0.0.1")) GTEST_SKIP() << "the system's ping gets no answer from loopback here";
  for (const char* address : {"127.0.0.1", "198.51.100.7", "localhost"}) {
    SCOPED_TRACE(address);
    // The two have to agree, whatever the answer is, so the test does not depend on what the
    // network reaches. The != FALSE turns the BOOL into a bool for the comparison.
    EXPECT_EQ(pinger.Ping(address) != FALSE, SystemPingAnswers(address));
  }
}

}  // namespace
