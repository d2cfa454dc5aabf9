// Window timers (SetTimer / KillTimer / WM_TIMER) and the time they run on.
//
// A timer is kept per window and id; setting an id again replaces it. When
// it falls due a WM_TIMER is queued for the window, and the next one is due
// a period later; while one is still queued no other is added, so a slow
// handler sees no backlog. KillTimer also drops a WM_TIMER still queued.
// Timers fire inside any event loop of the GUI thread, nested modal loops
// included.
//
// The time comes from a TimeSource: by default the one clock of the machine
// (platform/kernel/clock/clock.h), in real or virtual time, so the framework's
// timers, the Win32 waits and the driver's timers share one time; on
// virtual time the GUI thread lets time move while it waits for messages on
// the clock (afx::PumpOnClockUntil). A test may instead install a
// VirtualTimeSource of its own and advance it by hand.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/base/win_types.h"

namespace afx {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual uint64_t NowMs() const = 0;
  // Asks to have FireDueTimers called on the GUI thread at or after dueMs
  // (replacing any earlier request); UINT64_MAX cancels.
  virtual void WakeAt(uint64_t dueMs) = 0;
};

// Virtual time: stands still until Advance, which steps to each deadline in
// turn, fires the timers due then and handles the GUI thread's events, so
// the handlers run at the time they are due. Call it on the GUI thread.
class VirtualTimeSource : public TimeSource {
 public:
  uint64_t NowMs() const override { return now_; }
  void WakeAt(uint64_t dueMs) override { wake_ = dueMs; }
  void Advance(uint64_t ms);

 private:
  uint64_t now_ = 0;
  uint64_t wake_ = UINT64_MAX;
};

// Installs a time source (nullptr: the one clock); the caller keeps it alive
// while installed. Existing timers are re-based on the new source's time.
void SetTimeSource(TimeSource* source);
TimeSource& CurrentTimeSource();

UINT_PTR SetWindowTimer(HWND hWnd, UINT_PTR id, UINT elapseMs);
bool KillWindowTimer(HWND hWnd, UINT_PTR id);
void KillWindowTimers(HWND hWnd);
bool HasWindowTimer(HWND hWnd, UINT_PTR id);

// Queues WM_TIMER for every timer due now; the time source calls it.
void FireDueTimers();

}  // namespace afx
