// The run loop: the machine clock in short steps, the stop flag between.
//
// SIGINT and SIGTERM are blocked rather than handled: the loop takes a
// pending one with a non-blocking sigtimedwait between its steps. No
// handler ever interrupts a thread, so nothing that runs after the stop
// (stopping the cards, joining their threads) follows a signal handler;
// qemu-user, which runs the 32-bit host where the kernel cannot, aborts a
// program that joins a thread after a handler ran.
#include "machine/host/run_loop.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>

namespace machine {

namespace {

// Steps of the wait between looks at the stop flag.
constexpr kernel::Clock::Time kStep = 50 * kernel::Clock::kMillisecond;

std::atomic<bool> gStop{false};
std::atomic<bool> gSignalsBlocked{false};

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void InstallStopSignals() {
  const sigset_t set = StopSignals();
  // Threads started afterwards inherit the mask, so the signals stay
  // pending for the process until the loop takes them.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) gSignalsBlocked.store(true);
}

void RequestStop() { gStop.store(true); }
void ClearStopRequest() { gStop.store(false); }

bool StopRequested() {
  if (gStop.load()) return true;
  if (gSignalsBlocked.load()) {
    const sigset_t set = StopSignals();
    const timespec now{};
    if (sigtimedwait(&set, nullptr, &now) > 0) gStop.store(true);
  }
  return gStop.load();
}

void RunUntilStopped(std::optional<kernel::Clock::Time> duration) {
  kernel::Clock& clock = kernel::Clock::Get();
  const kernel::Clock::Time start = clock.Now();
  const kernel::Clock::Time end = duration ? start + *duration : kernel::Clock::kForever;
  while (!StopRequested()) {
    const kernel::Clock::Time now = clock.Now();
    if (now >= end) break;
    clock.SleepUntil(std::min(end, now + kStep));
  }
}

}  // namespace machine
