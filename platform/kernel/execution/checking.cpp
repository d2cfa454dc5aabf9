// The violation list of checking mode.
#include "platform/kernel/execution/checking.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/kernel/clock/clock.h"

namespace kernel {

namespace {
// Collects violations in one mutex-guarded list that tests read, describe and clear.
// ReportViolation is the way in: depending on the mode it drops the report, aborts the process or
// appends an entry. ReportClockStalls connects the clock to the same path by installing a callback
// that turns a stall into a violation.
struct CheckState {
  std::mutex mutex;
  bool on = true;
  bool abortOnViolation = false;
  std::vector<Violation> violations;
};
CheckState& State() {
  // Never deleted, so threads still running at process exit can report.
  static CheckState* state = new CheckState;
  return *state;
}
}  // namespace

const char* ViolationName(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::LockReacquired: return "lock re-acquired by its holder";
    case ViolationKind::LockNotHeld: return "lock released but not held";
    case ViolationKind::LockOrder: return "lock order broken";
    case ViolationKind::LockReleaseOrder: return "lock released out of order";
    case ViolationKind::CallbackUnderLock: return "call into NDIS with a spin lock held";
    case ViolationKind::CallbackAtDeviceLevel: return "completion or indication at device level";
    case ViolationKind::CompletedTwice: return "packet completed twice";
    case ViolationKind::NeverCompleted: return "packet never completed";
    case ViolationKind::ReturnedTwice: return "receive packet returned twice";
    case ViolationKind::WaitAtDispatch: return "wait at dispatch level";
    case ViolationKind::WrongIrql: return "call at the wrong level";
    case ViolationKind::LockHeldOnReturn: return "callback returned holding a lock";
    case ViolationKind::WorkItemRequeued: return "work item scheduled while queued";
    case ViolationKind::BadFree: return "free of memory not allocated";
    case ViolationKind::FreedLiveObject: return "memory freed with a live timer or work item";
    case ViolationKind::PortOutsideWindow: return "port access outside every I/O window";
    case ViolationKind::PoolInUse: return "pool freed with descriptors in use";
    case ViolationKind::BufferTooLong: return "buffer adjusted beyond its length";
    case ViolationKind::ShutdownHandlerLeft: return "shutdown handler left registered at halt";
    case ViolationKind::InterruptStorm: return "interrupt storm";
    case ViolationKind::ClockStall: return "virtual time held while a wait is due";
    case ViolationKind::TimerArmedAtHalt: return "timer left armed at halt";
    case ViolationKind::CallAfterHalt: return "call on a halted adapter";
    case ViolationKind::MemoryLeftAtHalt: return "memory left allocated at halt";
  }
  // Reached only for a value outside the enumeration; with no default label, a compiler can warn
  // when a new kind lacks a name.
  return "?";
}

void SetCheckingMode(bool on) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().on = on;
}

bool CheckingMode() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().on;
}

void SetAbortOnViolation(bool on) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().abortOnViolation = on;
}

void ReportViolation(ViolationKind kind, std::string what) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // With checking off the report vanishes, and abort mode has no effect either.
  if (!State().on) return;
  // The message is printed first because abort ends the process without returning to the test.
  if (State().abortOnViolation) {
    std::fprintf(stderr, "kernel checking: %s: %s\n", ViolationName(kind), what.c_str());
    std::abort();
  }
  State().violations.push_back({kind, std::move(what)});
}

// Returns a copy, so the caller can walk it without the lock while other threads report.
std::vector<Violation> Violations() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().violations;
}

void ClearViolations() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().violations.clear();
}

std::string DescribeViolations() {
  std::string text;
  // Takes no lock here: Violations() locks for itself, and locking the non-recursive mutex twice
  // on one thread would be an error.
  for (const Violation& v : Violations()) {
    text += ViolationName(v.Kind);
    text += ": ";
    text += v.What;
    text += "\n";
  }
  return text;
}

void ReportClockStalls(uint64_t boundNanoseconds) {
  Clock::Get().SetStallReport(boundNanoseconds, [](const Clock::Stall& stall) {
    // One holder per line in the report; one line in the violation.
    std::string holders;
    // Holders "a\nb\n" become "a; b; ", and the loop below trims that to "a; b".
    for (char c : stall.holders) holders += c == '\n' ? std::string("; ") : std::string(1, c);
    while (!holders.empty() && (holders.back() == ' ' || holders.back() == ';')) holders.pop_back();
    // The fixed text and two 20-digit numbers need about 90 characters. The holders, whose length
    // is open, are appended as a string instead.
    char what[160];
    std::snprintf(what, sizeof what, "at %llu ns of virtual time, for %llu ms of real time, by ",
                  static_cast<unsigned long long>(stall.virtualNow),
                  static_cast<unsigned long long>(stall.heldFor / Clock::kMillisecond));
    // ReportViolation would silently drop the stall while checking is off, so that case is printed
    // here.
    if (CheckingMode()) {
      ReportViolation(ViolationKind::ClockStall, what + holders);
    } else {
      std::fprintf(stderr, "clock: virtual time held while a wait is due %s%s\n", what, holders.c_str());
    }
  });
}

}  // namespace kernel
