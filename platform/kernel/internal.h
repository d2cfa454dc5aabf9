// Calls between the environment's own modules (not for drivers or hosts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/execution/call_levels.h"
#include "platform/kernel/ndis/ndis_types.h"

struct NDIS_PACKET;

// The environment's per-thread state is reached at a fixed offset from the
// thread pointer rather than through a lookup call on every use: the
// library is loaded with the program (or with a driver module the program
// loads through it), never on its own by a later load.
#define TAMSO_KERNEL_THREAD_LOCAL [[gnu::tls_model("initial-exec")]] thread_local

namespace kernel::detail {

// Memory [begin, begin + length) is being freed: forget lock orders of the
// locks in it and report armed timers or queued work items in it.
void ForgetLocksIn(const void* begin, size_t length);
void CheckTimersIn(const void* begin, size_t length);
void CheckWorkItemsIn(const void* begin, size_t length);

// Reports a violation when the caller holds any spin lock (`what` names
// the call being made).
void CheckNoLockHeld(const char* what);
// Checks the call named `call` against its level rule (call_levels.h):
// a violation when the caller runs above the highest level the call is
// allowed at; for completions and indications also when a lock is held.
// The rule is found while the caller is compiled.
void CheckCallLevel(CallName call);

// Shared memory the environment takes for itself (no injected failure
// counts it): the device's view of packet data. Only the bytes after the
// first `length` are zeroed: the caller writes those.
bool AllocateDeviceView(uint32_t length, void** host, uint32_t* physical);
void FreeDeviceView(uint32_t length, void* host, uint32_t physical);

// The scatter-gather list NDIS gives a packet sent to a miniport that set
// up scatter-gather DMA (none for any other), and its release once the
// send is completed (scatter_gather.cpp).
void AttachScatterGatherList(NDIS_HANDLE miniport, NDIS_PACKET* packet);
void ReleaseScatterGatherList(NDIS_PACKET* packet);

// The halt of `adapter` has returned: reports its timers still armed and
// the memory allocated for it that is still allocated (each once), and
// from then on refuses NDIS calls on its handle (RefuseHaltedAdapter),
// until the handle is initialised again or belongs to a new instance.
void AdapterHalted(NDIS_HANDLE adapter);
void AdapterLives(NDIS_HANDLE adapter);
void ReportTimersArmedFor(NDIS_HANDLE adapter);
void ReportMemoryAllocatedFor(NDIS_HANDLE adapter);
// True, with a violation naming `call`, when `adapter` was halted: the
// call must then do nothing (the instance and its context may be gone).
bool RefuseHaltedAdapter(NDIS_HANDLE adapter, const char* call);

// Environment reset, one call per module.
void ResetTimers();
void ResetWorkItems();
void ResetLockOrders();
void ResetMemory();
void ClearTaggedFaults();
void ResetMiniports();
void ResetErrorLog();
void ResetPorts();
void ResetHaltedAdapters();

}  // namespace kernel::detail
