// Host side of the interrupt lines: another device's driver sharing a line
// with a miniport, a registration failure to inject, what the lines did,
// and dropping every connection between tests.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/kernel/hardware/hardware.h"
#include "platform/kernel/ndis/ndis_types.h"

namespace kernel {

// A device outside the miniports on the line of `level`, with its own
// driver's ISR (true: recognised). The device drives the line through
// Line(). Connected, shared, on construction; disconnected on destruction.
class ForeignInterrupt {
 public:
  ForeignInterrupt(UINT level, std::function<bool()> isr);
  ~ForeignInterrupt();
  ForeignInterrupt(const ForeignInterrupt&) = delete;
  ForeignInterrupt& operator=(const ForeignInterrupt&) = delete;

  InterruptLine& Line();
  uint64_t Recognised() const;  // interrupts its ISR recognised

 private:
  struct Record;
  Record* record_;
};

// The next NdisMRegisterInterrupt fails with NDIS_STATUS_RESOURCE_CONFLICT.
void FailNextInterruptRegistration();

struct InterruptCounts {
  uint64_t IsrCalls = 0;     // calls of miniport ISRs
  uint64_t Recognised = 0;   // of those, recognised
  uint64_t DpcRuns = 0;      // HandleInterrupt calls
  uint64_t Unclaimed = 0;    // passes over an asserted line nobody recognised
};
InterruptCounts InterruptActivity();

// Waits until no line is asserted with a connection that has not yet seen
// it, and no interrupt DPC is queued or running.
void WaitForInterruptsIdle();

// Drops every miniport connection (as if deregistered) and clears the
// counts and the injected failure.
void ResetInterrupts();

}  // namespace kernel
