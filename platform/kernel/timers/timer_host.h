// Host side of the miniport timers: whether a timer is armed, when it was
// set to fire and with which period (tests read it to check what a driver
// armed, and that nothing is left armed).
#pragma once

#include <cstddef>
#include <optional>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace kernel {

struct TimerArming {
  Clock::Time Due = 0;     // the clock time the last arming set it to fire at
  Clock::Time Period = 0;  // 0 for a one-shot timer
  NDIS_HANDLE Adapter = nullptr;  // the miniport handle it was initialised with
};

// How the timer is armed; nullopt when it is not armed (never armed,
// cancelled, or a one-shot timer that has fired).
std::optional<TimerArming> ArmedTimer(const NDIS_MINIPORT_TIMER* timer);
// Timers armed now, of every miniport.
size_t ArmedTimerCount();

}  // namespace kernel
