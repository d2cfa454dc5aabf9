// The driver's side of the one-clock test: a miniport timer of the kernel
// environment that re-arms itself from its own routine, and the
// environment's reset and end-of-test check. Kept apart from the
// framework's headers, whose Win32 names clash with the kernel's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace oneclock {

// A fresh kernel environment on virtual time.
void ResetKernel();
// After a quiesce point: what checking mode recorded (empty when nothing).
std::string KernelViolations();

// Fires `onFire` every `periodMs` of clock time, `count` times, from a
// miniport timer set again by its own routine.
class DriverTicker {
 public:
  DriverTicker(uint32_t periodMs, int count, std::function<void()> onFire);
  ~DriverTicker();
  DriverTicker(const DriverTicker&) = delete;
  DriverTicker& operator=(const DriverTicker&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace oneclock
