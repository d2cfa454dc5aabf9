// Calls between the environment's own modules (not for drivers or hosts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/ndis/ndis_types.h"

namespace kernel::detail {

// Memory [begin, begin + length) is being freed: forget lock orders of the
// locks in it and report armed timers or queued work items in it.
void ForgetLocksIn(const void* begin, size_t length);
void CheckTimersIn(const void* begin, size_t length);
void CheckWorkItemsIn(const void* begin, size_t length);

// Reports a violation when the caller holds any spin lock (`what` names
// the call being made).
void CheckNoLockHeld(const char* what);
// Checks the call named `call` against its level rule (call_levels.cpp):
// a violation when the caller runs above the highest level the call is
// allowed at; for completions and indications also when a lock is held.
void CheckCallLevel(const char* call);

// Environment reset, one call per module.
void ResetTimers();
void ResetWorkItems();
void ResetLockOrders();
void ResetMemory();
void ClearTaggedFaults();
void ResetMiniports();
void ResetErrorLog();
void ResetPorts();

}  // namespace kernel::detail
