// The host run in-process and as the built program: the report of a
// machine whose driver registers as NDIS 5.1, or as 5.0 when 5.1 is
// refused, the program's exit code by whether every card came up, a run
// failed by a violation of the kernel's rules, and the
// failures (bad description, no module) with their messages.
#include "machine/host/host_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>

#include "machine/host/tests/host_folder_fixture.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_sync.h"

namespace machine {
namespace {

namespace fs = std::filesystem;

using HostRunTest = HostFolderTest;

struct ProgramResult {
  int exitCode = -1;
  std::string output;
};

// Runs the built tamsohost (or the program `line` names) from another
// folder than its own.
ProgramResult RunProgram(const std::string& arguments, const std::string& line = HostProgramLine()) {
  const std::string command = "cd / && " + line + " " + arguments + " 2>&1";
  ProgramResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

TEST_F(HostRunTest, ProgramExitCodesTellFailure) {
  ProgramResult r = RunProgram("start " + std::string(TAMSO_DEFAULT_MACHINE));
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
  r = RunProgram("run " + Write("bad.machine", "os-version 5\n").string());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("bad.machine:1: \"os-version\""), std::string::npos) << r.output;
}

TEST_F(HostRunTest, BadDescriptionStopsBeforeTheMachine) {
  const HostRun run = RunMachine(Write("bad.machine", "[card]\nslot 3\nslot 4\n"));
  EXPECT_EQ(run.machine, nullptr);
  EXPECT_FALSE(run.report.Succeeded());
  EXPECT_NE(run.report.error.find("bad.machine:3:"), std::string::npos) << run.report.error;
  EXPECT_NE(FormatReport(run.report).find("error: "), std::string::npos);
}

TEST_F(HostRunTest, MissingModuleIsReportedWithItsPath) {
  fs::create_directory(base_ / "empty");
  const HostRun run = RunMachine(TAMSO_DEFAULT_MACHINE, {.moduleFolder = base_ / "empty"});
  ASSERT_NE(run.machine, nullptr);
  EXPECT_FALSE(run.report.Succeeded());
  const std::string text = FormatReport(run.report);
  EXPECT_NE(text.find((base_ / "empty" / kDriverModuleFile).string()), std::string::npos) << text;
  // The machine was built all the same: the card and its resources.
  ASSERT_EQ(run.report.cards.size(), 1u);
  EXPECT_EQ(run.report.cards[0].slot, 3u);
  EXPECT_EQ(run.report.cards[0].classKeyIndex, "0000");
  EXPECT_NE(text.find("card in slot 3: 0x7A5C:0x6A01 subsystem 0x7A5C:0x6A01 revision 0x20"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("interrupt 9, class key 0000"), std::string::npos) << text;
  EXPECT_EQ(run.report.root, base_ / "tamso");
  EXPECT_TRUE(fs::is_directory(base_ / "tamso"));
}

#if defined(TAMSO_HAVE_DRIVER_MODULE)

TEST_F(HostRunTest, DriverRegistersAsNdis51) {
  const HostRun run = RunMachine(TAMSO_DEFAULT_MACHINE);
  ASSERT_EQ(run.report.error, "");
  ASSERT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
  ASSERT_EQ(run.report.driver.Attempts.size(), 1u);
  const kernel::RegistrationAttempt& a = run.report.driver.Attempts[0];
  EXPECT_EQ(a.MajorVersion, 5);
  EXPECT_EQ(a.MinorVersion, 1);
  EXPECT_EQ(a.Result, NDIS_STATUS_SUCCESS);
  EXPECT_FALSE(a.Handlers.empty());
}

TEST_F(HostRunTest, AViolationDuringTheRunFailsItAndIsPrinted) {
  // A release of a lock nobody holds, as a stand-in for any component of
  // the run breaking a rule of the kernel.
  NDIS_SPIN_LOCK lock{};
  NdisReleaseSpinLock(&lock);
  const HostRun run = RunMachine(TAMSO_DEFAULT_MACHINE);
  kernel::ClearViolations();
  ASSERT_EQ(run.report.error, "");
  EXPECT_FALSE(run.report.Succeeded());
  ASSERT_EQ(run.report.violations.size(), 1u);
  const std::string text = FormatReport(run.report);
  EXPECT_NE(text.find("violation: lock released but not held: NdisReleaseSpinLock"), std::string::npos)
      << text;
  EXPECT_NE(text.find("error: 1 violations of the kernel's rules"), std::string::npos) << text;
}

TEST_F(HostRunTest, RefusedNdis51FallsBackTo50) {
  const HostRun run = RunMachine(Write("xp-refused.machine", "refuse-ndis51 yes\n[card]\nslot 1\n"));
  ASSERT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
  const auto& attempts = run.report.driver.Attempts;
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].MinorVersion, 1);
  EXPECT_EQ(attempts[0].Result, NDIS_STATUS_BAD_VERSION);
  EXPECT_EQ(attempts[1].MajorVersion, 5);
  EXPECT_EQ(attempts[1].MinorVersion, 0);
  EXPECT_EQ(attempts[1].Result, NDIS_STATUS_SUCCESS);
  // The 5.0 record ends before the slots NDIS 5.1 added.
  for (const char* slot : {"CancelSendPacketsHandler", "PnPEventNotifyHandler", "AdapterShutdownHandler"}) {
    EXPECT_EQ(std::count(attempts[1].Handlers.begin(), attempts[1].Handlers.end(), slot), 0) << slot;
  }
  EXPECT_EQ(std::count(attempts[1].Handlers.begin(), attempts[1].Handlers.end(), "SendPacketsHandler"), 1);
  const std::string text = FormatReport(run.report);
  EXPECT_NE(text.find("registration as NDIS 5.1"), std::string::npos) << text;
  EXPECT_NE(text.find("registration as NDIS 5.0"), std::string::npos) << text;
}

TEST_F(HostRunTest, TheDescriptionChoosesTheModuleAndItsWidthIsChecked) {
  // The built module under another name, a file whose ELF header says it is
  // of the other width (EI_CLASS 1: 32-bit objects, 2: 64-bit), and no ELF
  // file at all, each chosen by a description.
  constexpr unsigned kWidth = sizeof(void*) * 8;
  const fs::path folder = base_ / "modules";
  fs::create_directory(folder);
  fs::copy_file(ProgramFolder() / (kWidth == 64 ? "tamsonic64.so" : "tamsonic.so"), folder / "chosen.so");
  const char otherClass = kWidth == 64 ? 1 : 2;
  std::ofstream(folder / "other.so", std::ios::binary) << "\x7F" "ELF" << otherClass << "\x01\x01";
  std::ofstream(folder / "text.so") << "not a module";
  const unsigned other = 96 - kWidth;
  const struct {
    const char* module;
    bool up;
    std::string shown;
  } cases[] = {
      {"chosen.so", true, (folder / "chosen.so").string() + " (" + std::to_string(kWidth) + "-bit module)\n"},
      {"other.so", false,
       "is a " + std::to_string(other) + "-bit module; this tamsohost is " + std::to_string(kWidth) + "-bit"},
      {"text.so", false, (folder / "text.so").string() + " is no ELF shared object"},
      {"missing.so", false, "cannot open the driver module " + (folder / "missing.so").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const fs::path description =
        Write("chosen.machine", std::string("driver-module ") + c.module + "\n[card]\nslot 3\n");
    const HostRun run = RunMachine(description, {.moduleFolder = folder});
    const std::string text = FormatReport(run.report);
    EXPECT_EQ(run.report.Succeeded(), c.up) << text;
    EXPECT_EQ(run.report.driver.Registered(), c.up) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    kernel::UnloadAllDrivers();
  }
}

TEST_F(HostRunTest, ProgramRunsTheDefaultMachine) {
  // The program finds the module beside itself, starts the card, prints
  // the report, exits 0.
  const ProgramResult r = RunProgram("run " + std::string(TAMSO_DEFAULT_MACHINE) + " --for 0");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("registration as NDIS 5.1"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("card in slot 3"), std::string::npos) << r.output;
  // The module for the program's width, from its own folder.
  const std::string module = sizeof(void*) == 8 ? "tamsonic64.so (64-bit module)\n" : "tamsonic.so (32-bit module)\n";
  EXPECT_NE(r.output.find("/" + module), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("start of the card in slot 3 (class key 0000): initialise 0x00000000"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  station address "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("  protocol bound: 89 OIDs supported, lookahead 1500, packet filter "
                          "0x00000000 (success), multicast list 0x00000000 (success)\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  event ring: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
}

TEST_F(HostRunTest, TheHostOfTheOtherWidthReportsTheSameMachine) {
  // The 32-bit and the 64-bit host run the default machine on virtual time;
  // their reports differ only in the module they loaded and the size of the
  // characteristics record the driver registered with.
  const std::string other = TAMSO_OTHER_WIDTH_HOST;
  if (other.empty()) GTEST_SKIP() << "no tamsohost of the other width was named (TAMSO_OTHER_WIDTH_HOST)";
  ASSERT_TRUE(fs::exists(other)) << other;
  const std::string arguments = "run " + std::string(TAMSO_DEFAULT_MACHINE) + " --for 0 --virtual";
  const ProgramResult own = RunProgram(arguments);
  const ProgramResult theirs = RunProgram(arguments, other);
  ASSERT_EQ(own.exitCode, 0) << own.output;
  ASSERT_EQ(theirs.exitCode, 0) << theirs.output;
  const bool own64 = sizeof(void*) == 8;
  EXPECT_NE(own.output.find(own64 ? "(64-bit module)\n" : "(32-bit module)\n"), std::string::npos) << own.output;
  EXPECT_NE(theirs.output.find(own64 ? "(32-bit module)\n" : "(64-bit module)\n"), std::string::npos)
      << theirs.output;
  // The 32-bit record is the 124 bytes of NDIS 5.1.
  const std::string record32 = "registration as NDIS 5.1 (124 bytes)";
  EXPECT_NE((own64 ? theirs : own).output.find(record32), std::string::npos) << (own64 ? theirs : own).output;
  const auto common = [](const std::string& report) {
    const std::string text = std::regex_replace(report, std::regex("(^|\n)driver [^\n]*\n"), "$1");
    return std::regex_replace(text, std::regex(R"(registration as NDIS (\S+) \(\d+ bytes\))"),
                              "registration as NDIS $1");
  };
  EXPECT_EQ(common(own.output), common(theirs.output));
  EXPECT_NE(common(own.output).find("card in slot 3"), std::string::npos) << own.output;
}

TEST_F(HostRunTest, TheRunSeedComesFromTheCommandLineAndIsPrinted) {
  struct Case {
    const char* seed;
    int exitCode;
    const char* printed;  // null: nothing but the usage
  };
  const Case cases[] = {
      {"42", 0, "  run seed 42\n"},
      {"0x10", 0, "  run seed 16\n"},
      {"18446744073709551615", 0, "  run seed 18446744073709551615\n"},
      {"-1", 2, nullptr},
      {"seven", 2, nullptr},
      {"18446744073709551616", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const ProgramResult r =
        RunProgram("run " + std::string(TAMSO_DEFAULT_MACHINE) + " --virtual --for 0 --seed " + c.seed);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    if (c.printed != nullptr) {
      EXPECT_NE(r.output.find(c.printed), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.output.find("run seed"), std::string::npos) << r.output;
    }
  }
}

// TAP interfaces chosen on the command line name a card and an access
// point of the description and one interface each; what does not is
// refused before anything is built (no root needed to see it).
TEST_F(HostRunTest, TapInterfacesOnTheCommandLineAreCheckedBeforeTheMachine) {
  const std::string machine =
      Write("tap.machine",
            "[card]\nslot 3\n[card]\nslot 5\nprotocol-tap tamso5\n"
            "[peer]\nname ap\nrole access-point\nssid Net\nchannel 6\n")
          .string();
  const struct {
    const char* arguments;
    int exitCode;
    const char* printed;
  } cases[] = {
      {"--protocol-tap tamso/0", 2, "usage:"},
      {"--protocol-tap 3:", 2, "usage:"},
      {"--protocol-tap :tamso0", 2, "usage:"},
      {"--distribution-tap ap:tamsoprotocol012", 2, "usage:"},
      {"--protocol-tap tamso0 --virtual --for 1", 2, "usage:"},
      {"--protocol-tap 4:tamso0", 1, "error: --protocol-tap: no card in slot 4"},
      {"--distribution-tap home:tamso0", 1, "error: --distribution-tap: no access point named home"},
      {"--protocol-tap tamso0 --protocol-tap 3:tamso1", 1, "error: --protocol-tap: the card in slot 3 is chosen twice"},
      // The description's interface for the card in slot 5 counts too.
      {"--distribution-tap tamso5", 1, "error: the TAP interface tamso5 is bound twice"},
      {"--protocol-tap 3:tamso0 --distribution-tap ap:tamso0", 1, "error: the TAP interface tamso0 is bound twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramResult r = RunProgram("run " + machine + " --for 0 " + c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.printed), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("card in slot 3:"), std::string::npos) << "nothing is built\n" << r.output;
  }
}

// A participant of the clock that blocks outside the platform (a foreign
// mutex) while the run must move virtual time on holds it; after the stall
// bound the run names it as a violation and fails, and goes on once it is
// released. The foreign holder lets go only once the stall has been
// reported, however slow the machine is to get the run that far.
TEST_F(HostRunTest, AParticipantHoldingVirtualTimeIsAViolationOfTheRun) {
  std::mutex foreign;
  std::atomic<bool> locked{false};
  // Not a participant: it never touches the clock.
  std::thread owner([&] {
    std::lock_guard<std::mutex> hold(foreign);
    locked = true;
    const auto stallReported = [] {
      for (const kernel::Violation& v : kernel::Violations()) {
        if (v.Kind == kernel::ViolationKind::ClockStall) return true;
      }
      return false;
    };
    // The bound only keeps a broken stall report from hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!stallReported() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  while (!locked) std::this_thread::yield();
  std::atomic<bool> joined{false};
  std::thread blocked([&] {
    kernel::Clock::NameThread("blocked test participant");
    kernel::Clock::Get().Join();
    joined = true;
    { std::lock_guard<std::mutex> hold(foreign); }
    kernel::Clock::Get().Leave();
  });
  while (!joined) std::this_thread::yield();
  HostOptions options;
  options.keepRunning = true;
  options.runFor = 10 * kernel::Clock::kSecond;
  options.stallBound = 50 * kernel::Clock::kMillisecond;
  const HostRun run = RunMachine(TAMSO_DEFAULT_MACHINE, options);
  {
    kernel::Clock::IdleScope joining;
    owner.join();
    blocked.join();
  }
  kernel::ClearViolations();
  ASSERT_EQ(run.report.error, "");
  EXPECT_FALSE(run.report.Succeeded());
  const std::string text = FormatReport(run.report);
  const size_t at = text.find("violation: virtual time held while a wait is due: ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_NE(line.find("blocked test participant"), std::string::npos) << line;
}

TEST_F(HostRunTest, ProgramExitsOneWhenACardDoesNotComeUp) {
  const ProgramResult r =
      RunProgram("run " + Write("refused.machine", "[card]\nslot 2\nrevision 0x21\n").string() + " --for 0");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("initialise 0xC0010006 (adapter not found)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("error log 0xC000138B (adapter not found) 0x103"), std::string::npos)
      << r.output;
}

#endif

}  // namespace
}  // namespace machine
