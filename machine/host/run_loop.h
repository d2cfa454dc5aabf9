// How long the host keeps a started machine running: until SIGINT or
// SIGTERM (or a stop asked for in-process), or for a given time on the
// machine clock, real or virtual.
#pragma once

#include <optional>

#include "platform/kernel/clock/clock.h"

namespace machine {

// Makes SIGINT and SIGTERM ask the run to stop: blocks them in the calling
// thread, so call it before any thread starts; the run loop takes them.
void InstallStopSignals();
// Asks a running machine to stop (what the signals do), and forgets the
// request before the next run.
void RequestStop();
void ClearStopRequest();
bool StopRequested();

// Returns when a stop is asked for or, with a duration, when that much
// machine time has passed since the call.
void RunUntilStopped(std::optional<kernel::Clock::Time> duration);

}  // namespace machine
