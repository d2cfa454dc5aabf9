// A running machine for Tamsoview's tests: `tamsohost run` in its own
// process serves the brand card in slot 3 and the peers a test names, in a
// fresh folder of its own; this process's registry and machine root follow
// it. The including test target defines TAMSO_HOST_PROGRAM.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adapterlib/client/client_api.h"
#include "hostlink/oid_client.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/registry/registry.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/status_page/your_connection_dlg.h"
#include "utility/shell/tests/shell_fixture.h"

extern char** environ;

class RunningHostTest : public ShellTest {
 protected:
  void TearDown() override {
    StopHost();
    ShellTest::TearDown();
  }

  // Starts the machine of `osVersion` with `peers` (the description's
  // [peer] sections) for at most `seconds`, its files in /tmp/<name>-XXXXXX;
  // a host of an earlier start is stopped first. Returns once the host
  // answers requests, or fails the test with its report when it ended
  // without starting, however long a busy machine takes.
  void StartHost(const char* name, const char* osVersion, const std::string& peers, int seconds) {
    PrepareMachine(name, osVersion, peers, seconds);
    SpawnHost();
  }
  // The machine's folder and description, with no host running it yet; the
  // registry and the utility's processes are pointed at it.
  void PrepareMachine(const char* name, const char* osVersion, const std::string& peers, int seconds) {
    StopHost();
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    root_ = base_ / "root";
    seconds_ = seconds;
    std::ofstream(base_ / "host.machine")
        << "os-version " << osVersion << "\nroot " << root_.string()
        << "\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
        << peers;
    std::filesystem::create_directories(root_);
    win32::SetRegistryMachineRoot(root_.string());
    setenv("TAMSO_MACHINE_ROOT", root_.c_str(), 1);
  }
  // A host runs the prepared machine (again), serving once this returns.
  void SpawnHost() {
    const std::string description = (base_ / "host.machine").string(), report = (base_ / "report.txt").string();
    const std::string forSeconds = std::to_string(seconds_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(TAMSO_HOST_PROGRAM), const_cast<char*>("run"),
                    const_cast<char*>(description.c_str()), const_cast<char*>("--for"),
                    const_cast<char*>(forSeconds.c_str()), nullptr};
    hostEnded_ = false;
    hostStatus_ = 0;
    const int spawned = posix_spawn(&host_, TAMSO_HOST_PROGRAM, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // Up, or ended without starting; however long a busy machine takes.
    // A killed host's socket file may be there already: serving is answering.
    auto serving = [&] {
      hostlink::OidClient client;
      std::string error;
      return client.Connect(root_, error);
    };
    tamso_testing::WaitWhileRunning(host_, serving);
    ASSERT_TRUE(serving()) << HostReport();
  }
  // Ends the host as kill -9 does: its socket file and the devices it
  // listed stay in the machine's folder.
  void KillHost() {
    if (host_ <= 0) return;
    if (HostRunning()) {
      kill(host_, SIGKILL);
      waitpid(host_, nullptr, 0);
    }
    host_ = -1;
    hostEnded_ = false;
  }
  // Ends the host and checks that it ran without a violation of the
  // kernel's checking mode; its files (the report, the capture of the air)
  // stay.
  void EndHost() {
    if (host_ <= 0) return;
    if (HostRunning()) {
      kill(host_, SIGINT);
      waitpid(host_, &hostStatus_, 0);
    }
    host_ = -1;
    hostEnded_ = false;
    EXPECT_TRUE(WIFEXITED(hostStatus_) && WEXITSTATUS(hostStatus_) == 0) << HostReport();
  }
  // Ends the host and removes its folder (kept when TAMSO_KEEP is set).
  void StopHost() {
    EndHost();
    if (!base_.empty() && getenv("TAMSO_KEEP") == nullptr) std::filesystem::remove_all(base_);
    base_.clear();
  }
  // Whether the host still runs; a host that has ended (its run's time
  // over, or fallen) is reaped here, so that a wait on it ends.
  bool HostRunning() const {
    if (host_ <= 0 || hostEnded_) return false;
    if (waitpid(host_, &hostStatus_, WNOHANG) == host_) hostEnded_ = true;
    return !hostEnded_;
  }
  // The link left through the library, until the page shows no connection.
  void Leave(CYourConnectionDlg& page) {
    auto leave = win32::ProcAddress<LeaveNetworkFn>(g_hAdapterLibrary, "LeaveNetwork");
    ASSERT_NE(leave, nullptr);
    WirelessProfile none{};
    leave(g_hClientApi, &none);
    afx::PumpUntil(
        [&] {
          page.UpdateCurrentBSSStatus();
          return page.SsidText().empty() || !HostRunning();
        },
        afx::kNoTimeLimit);
  }
  // What the host printed.
  std::string HostReport() const {
    std::ifstream in(base_ / "report.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The program runs from a folder of this run's own: what it writes
  // there (its profile order file) is not another run's.
  const BuildProgramCopy program_;
  std::filesystem::path base_, root_;
  pid_t host_ = -1;

 private:
  int seconds_ = 0;
  mutable bool hostEnded_ = false;
  mutable int hostStatus_ = 0;
};
