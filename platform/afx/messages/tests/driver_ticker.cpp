// The driver's side of the one-clock test; see driver_ticker.h.
#include "platform/afx/messages/tests/driver_ticker.h"

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"

namespace oneclock {

// Puts the kernel environment on virtual time, reports its recorded violations, and runs a
// one-shot miniport timer that its own routine sets again until the count is used up.
void ResetKernel() {
  kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
  kernel::ResetEnvironment();
}

std::string KernelViolations() {
  kernel::CheckQuiescent();
  return kernel::Violations().empty() ? std::string() : kernel::DescribeViolations();
}

struct DriverTicker::Impl {
  NDIS_MINIPORT_TIMER timer{};
  uint32_t periodMs;
  int left;
  std::function<void()> onFire;
};

namespace {

void Fired(PVOID, PVOID context, PVOID, PVOID) {
  auto* t = static_cast<DriverTicker::Impl*>(context);
  t->onFire();
  // The constructor arms the first firing; with a count of 3, left goes 2, 1, 0 and the timer is
  // set again twice.
  if (--t->left > 0) NdisMSetTimer(&t->timer, t->periodMs);
}

}  // namespace

DriverTicker::DriverTicker(uint32_t periodMs, int count, std::function<void()> onFire)
    : impl_(new Impl{{}, periodMs, count, std::move(onFire)}) {
  NdisMInitializeTimer(&impl_->timer, nullptr, Fired, impl_.get());
  NdisMSetTimer(&impl_->timer, periodMs);
}

DriverTicker::~DriverTicker() {
  BOOLEAN cancelled = FALSE;
  // Cancelling does not stop a routine already running, which still uses impl_, so the dispatcher
  // must be idle before impl_ is freed.
  NdisMCancelTimer(&impl_->timer, &cancelled);
  kernel::Clock::Get().WaitDispatcherIdle();
}

}  // namespace oneclock
