// Calls between the environment's own modules (not for drivers or hosts).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/ndis_types.h"

struct NDIS_PACKET;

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

// Shared memory the environment takes for itself (no injected failure
// counts it): the device's view of packet data.
bool AllocateDeviceView(uint32_t length, void** host, uint32_t* physical);
void FreeDeviceView(uint32_t length, void* host, uint32_t physical);

// The scatter-gather list NDIS gives a packet sent to a miniport that set
// up scatter-gather DMA (none for any other), and its release once the
// send is completed (scatter_gather.cpp).
void AttachScatterGatherList(NDIS_HANDLE miniport, NDIS_PACKET* packet);
void ReleaseScatterGatherList(NDIS_PACKET* packet);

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
