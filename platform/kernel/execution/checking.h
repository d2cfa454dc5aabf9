// Checking mode: records what NDIS would stop the system for, so a test can
// assert that a scenario ran clean (or abort at the first violation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NDIS_SPIN_LOCK;

namespace kernel {

enum class ViolationKind {
  LockReacquired,     // a spin lock taken again by its holder
  LockNotHeld,        // a spin lock released by a thread that does not hold it
  LockOrder,          // two locks taken in both orders (learnt or declared)
  LockReleaseOrder,   // a spin lock released while one taken after it is held
  CallbackUnderLock,  // send completion or indication with a spin lock held
  CallbackAtDeviceLevel,  // send completion or indication at device level or
                          // inside a synchronise routine
  CompletedTwice,     // a packet completed that the miniport did not own
  NeverCompleted,     // a packet still unanswered at a quiesce point
  ReturnedTwice,      // a receive packet returned that the protocol did not hold
  WaitAtDispatch,     // a wait or sleep at dispatch level or above
  WrongIrql,          // a call made at a level it is not allowed at
  LockHeldOnReturn,   // a callback returned holding a spin lock
  WorkItemRequeued,   // a work item scheduled while still queued
  BadFree,            // memory freed that was not allocated (or twice)
  FreedLiveObject,    // memory freed with an armed timer or queued work item in it
  PortOutsideWindow,  // port I/O that no attached function decodes
  PoolInUse,          // a pool freed while descriptors are still out
  BufferTooLong,      // a buffer adjusted beyond the length it describes
  ShutdownHandlerLeft,  // a shutdown handler still registered when the halt returned
  InterruptStorm,     // a level line held asserted while no ISR claims it
  ClockStall,         // virtual time held past the stall bound while a wait
                      // is due, by participants that neither wait on the
                      // clock nor are marked idle (named with their threads)
  TimerArmedAtHalt,   // a timer of the adapter still armed when the halt returned
  CallAfterHalt,      // an NDIS call on the handle of an adapter that was halted
  MemoryLeftAtHalt,   // memory allocated for the adapter still allocated when
                      // the halt returned
};
const char* ViolationName(ViolationKind kind);

struct Violation {
  ViolationKind Kind;
  std::string What;
};

void SetCheckingMode(bool on);  // on by default
bool CheckingMode();
void SetAbortOnViolation(bool on);

void ReportViolation(ViolationKind kind, std::string what);
std::vector<Violation> Violations();
void ClearViolations();
// "kind: what" lines, for test failure messages.
std::string DescribeViolations();

// From now on the clock's stall reports (clock.h), after the given
// real-time bound, are violations (ClockStall) while checking mode is on,
// and go to standard error while it is off. The host does it for its run;
// elsewhere a stall only goes to standard error (a slow machine can hold a
// participant busy past the bound).
void ReportClockStalls(uint64_t boundNanoseconds);

// Every acquisition of a spin lock while others are held teaches the order
// of the pair; taking two locks in the opposite order later (on any thread,
// also through a chain of other locks) is reported once per pair.
// DeclareLockOrder states an order before it is seen: `first` must never be
// acquired while `second` is held (e.g. AdapterLock before TxLock).
// Forgotten when either lock is freed.
void DeclareLockOrder(NDIS_SPIN_LOCK* first, NDIS_SPIN_LOCK* second);

}  // namespace kernel
