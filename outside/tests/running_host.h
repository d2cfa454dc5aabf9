// Test helper: `tamsohost run` in a process of its own on a description
// the test writes, until the test stops it (SIGTERM) and reads what it
// printed. The test's own process is then a program of the machine: its
// registry is the machine's, and its clock runs on real time as the
// host's does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/registry/registry.h"

extern char** environ;

namespace outside::testing {

// Bytes as lower-case hex digits, and hex digits back to bytes.
inline std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

inline std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// What a shell command printed, its standard error too.
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return text;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) text += line;
  pclose(pipe);
  return text;
}

class RunningHost {
 public:
  // `description` holds the machine's sections; the root line is added.
  // `arguments` go on the host's command line after its own.
  bool Start(const std::string& description, std::string& why, const std::vector<std::string>& arguments = {}) {
    char pattern[] = "/tmp/tamso-outside-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      why = "no folder";
      return false;
    }
    base_ = pattern;
    root_ = base_ / "root";
    std::ofstream(base_ / "test.machine") << "root " << root_.string() << "\n" << description;
    const std::string report = (base_ / "report.txt").string();
    const std::string file = (base_ / "test.machine").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(TAMSO_HOST_PROGRAM), const_cast<char*>("run"),
                               const_cast<char*>(file.c_str()), const_cast<char*>("--for"), const_cast<char*>("120")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TAMSO_HOST_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ < 0) {
      why = "cannot start the host";
      return false;
    }
    std::smatch match;
    const std::regex address("station address ([0-9A-F:]{17})");
    // Up, or ended without starting; however long a busy machine takes.
    tamso_testing::WaitWhileRunning(pid_, [&] {
      const std::string text = Output();
      if (!std::regex_search(text, match, address) || text.find("serving OID requests") == std::string::npos)
        return false;
      stationAddress_ = match[1];
      return true;
    });
    if (stationAddress_.empty()) {
      why = Output();
      return false;
    }
    win32::SetRegistryMachineRoot(root_.string());
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    return true;
  }
  // Stops the host; true when it ended cleanly (exit 0).
  bool Stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~RunningHost() {
    Stop();
    win32::SetRegistryDatabase("");
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
    if (!base_.empty() && getenv("TAMSO_KEEP") == nullptr) std::filesystem::remove_all(base_);
  }

  std::string Output() const {
    std::ifstream in(base_ / "report.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::filesystem::path& Base() const { return base_; }
  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Description() const { return base_ / "test.machine"; }
  std::filesystem::path Capture() const { return root_ / "air.pcap"; }
  // "02:54:4D:53:00:01"
  const std::string& StationAddress() const { return stationAddress_; }
  // The host's process (0 or less once stopped).
  pid_t Pid() const { return pid_; }

 private:
  std::filesystem::path base_, root_;
  pid_t pid_ = -1;
  std::string stationAddress_;
};

}  // namespace outside::testing
