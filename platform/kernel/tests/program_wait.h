// Test helper: waiting on a program the test started (a host, a probe) on
// a condition alone, never within a fixed real time that a busy machine can
// exceed: the wait ends once the condition holds, or once the program has
// ended without it.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace tamso_testing {

// The program has ended; looked at without reaping it, so that a later
// waitpid still sees its status (one reaped already, or no child of this
// process, counts as ended).
inline bool ProgramEnded(pid_t pid) {
  if (pid <= 0) return true;
  siginfo_t info{};
  if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// True once `condition()` holds; false when the program ended first.
template <typename Condition>
bool WaitWhileRunning(pid_t pid, Condition condition) {
  for (;;) {
    if (condition()) return true;
    if (ProgramEnded(pid)) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tamso_testing
