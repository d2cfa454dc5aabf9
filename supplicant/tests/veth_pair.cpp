/*
 * Moves the test process into its own network namespace, links two virtual interfaces there, and
 * runs peer programs whose output goes to log files in a scratch folder. Create must succeed
 * before the rest is used, since the logs and written files live in the folder it makes last.
 * Spawn records each child twice: by pid, so that the destructor can stop it, and by log name, so
 * that WaitForLog knows whose end to watch for. The destructor stops the children before it
 * deletes the link and the folder they may still be using.
 */
#include "supplicant/tests/veth_pair.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kernel/tests/program_wait.h"

namespace tamsoguard_test {

// The command goes through the shell, with both output streams discarded. A failure to start it
// counts as false, like a nonzero exit.
bool RunCommand(const std::string& command) {
  std::string quiet = command + " >/dev/null 2>&1";
  return std::system(quiet.c_str()) == 0;
}

// The exit status is ignored: a command that fails yields whatever it had printed, often an empty
// string.
std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  pclose(pipe);
  return text;
}

bool HaveProgram(const char* name) { return RunCommand(std::string("command -v ") + name); }

std::string VethPair::Create() {
  if (geteuid() != 0) return "needs root for a network namespace and a veth pair";
  // This has to come before the ip commands, or the pair would be made in the namespace the
  // process started in.
  if (unshare(CLONE_NEWNET) != 0) return "network namespaces are not available here";
  if (!RunCommand("ip link add vS type veth peer name vA") || !RunCommand("ip link set vS up") ||
      !RunCommand("ip link set vA up"))
    return "cannot make a veth pair (iproute2 missing?)";
  char pattern[] = "/tmp/tamsoguard-test-XXXXXX";
  if (!mkdtemp(pattern)) return "no scratch folder";
  folder_ = pattern;
  return {};
}

VethPair::~VethPair() {
  // Stop erases the pid from children_, so the loop walks a copy.
  for (int pid : std::vector<int>(children_)) Stop(pid);
  RunCommand("ip link del vS");
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool VethPair::MacOf(const char* interfaceName, uint8_t mac[6]) {
  // sysfs shows the namespace it was mounted in: ask the socket layer.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  // The request starts zeroed and the last byte is never written, so the name stays terminated; a
  // longer name is cut.
  std::strncpy(request.ifr_name, interfaceName, IFNAMSIZ - 1);
  bool ok = fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &request) == 0;
  if (fd >= 0) close(fd);
  if (ok) std::memcpy(mac, request.ifr_hwaddr.sa_data, 6);
  return ok;
}

std::string VethPair::WriteFile(const std::string& name, const std::string& text) const {
  std::string path = folder_ + "/" + name;
  std::ofstream(path) << text;
  return path;
}

int VethPair::Spawn(const std::vector<std::string>& argv, const std::string& logName) {
  std::string log = folder_ + "/" + logName;
  // Taken before the fork, so the child can tell whether its parent is still the one that started
  // it.
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect sends no death signal. The changed parent pid
    // shows that case, and the child leaves instead of running on alone.
    if (getppid() != parent) _exit(127);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  if (pid > 0) {
    children_.push_back(pid);
    // A second program with the same log name replaces the first here, as its open also truncates
    // the file.
    writers_[logName] = pid;
  }
  return pid;
}

std::string VethPair::Log(const std::string& logName) const {
  std::ifstream in(folder_ + "/" + logName);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool VethPair::WaitForLog(const std::string& logName, const std::string& text) const {
  const auto writer = writers_.find(logName);
  const pid_t pid = writer == writers_.end() ? -1 : writer->second;
  // The log is read afresh at each check, so text written in pieces is still found once it is
  // complete.
  return tamso_testing::WaitWhileRunning(pid, [&] { return Log(logName).find(text) != std::string::npos; });
}

void VethPair::Stop(int pid) {
  kill(pid, SIGTERM);
  // 40 polls 50 ms apart give the program about 2 seconds to end by itself before SIGKILL.
  for (int i = 0; i < 40; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) goto reaped;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
reaped:
  std::erase(children_, pid);
}

}  // namespace tamsoguard_test
