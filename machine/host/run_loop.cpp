// The run loop: the machine clock in short steps, the stop flag between.
#include "machine/host/run_loop.h"

#include <signal.h>

#include <algorithm>
#include <atomic>

namespace machine {

namespace {

// Steps of the wait between looks at the stop flag.
constexpr kernel::Clock::Time kStep = 50 * kernel::Clock::kMillisecond;

std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) { gStop.store(true); }

}  // namespace

void InstallStopSignals() {
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void RequestStop() { gStop.store(true); }
void ClearStopRequest() { gStop.store(false); }
bool StopRequested() { return gStop.load(); }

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
