// The level rules of the NDIS calls: the highest execution level each call
// may be made at, checked on every call in checking mode. Calls that wait
// are passive only; configuration, resource and interrupt registration,
// shared memory, map registers and lookaside creation are passive only;
// memory, timers, work items, events, pools and the completions and
// indications go up to dispatch; port I/O, stalls, interlocked operations,
// packet queries, configuration space and the clock go at any level.
#pragma once

#include <string_view>

#include "platform/kernel/ndis_types.h"

namespace kernel::detail {

enum class Rule {
  Plain,     // a call above its level
  Wait,      // a call that waits
  Callback,  // a completion or an indication
};

struct CallLevel {
  const char* call;
  KIRQL highest;
  Rule rule;
};

inline constexpr KIRQL kAnyLevel = DEVICE_LEVEL;

inline constexpr CallLevel kCallLevels[] = {
    // Registration of the driver and its adapters.
    {"NdisMInitializeWrapper", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMRegisterMiniport", PASSIVE_LEVEL, Rule::Plain},
    {"NdisTerminateWrapper", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMSetAttributesEx", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMRegisterAdapterShutdownHandler", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMDeregisterAdapterShutdownHandler", PASSIVE_LEVEL, Rule::Plain},
    // Configuration.
    {"NdisOpenConfiguration", PASSIVE_LEVEL, Rule::Plain},
    {"NdisReadConfiguration", PASSIVE_LEVEL, Rule::Plain},
    {"NdisReadNetworkAddress", PASSIVE_LEVEL, Rule::Plain},
    {"NdisCloseConfiguration", PASSIVE_LEVEL, Rule::Plain},
    // Resources, ports, the memory window and the interrupt.
    {"NdisMQueryAdapterResources", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMRegisterIoPortRange", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMDeregisterIoPortRange", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMMapIoSpace", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMUnmapIoSpace", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMRegisterInterrupt", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMDeregisterInterrupt", PASSIVE_LEVEL, Rule::Wait},
    // Configuration space is what a shutdown handler may still touch at
    // high level, with the registers.
    {"NdisReadPciSlotInformation", kAnyLevel, Rule::Plain},
    {"NdisWritePciSlotInformation", kAnyLevel, Rule::Plain},
    {"NdisMSynchronizeWithInterrupt", kAnyLevel, Rule::Plain},
    {"NdisRawReadPortUchar", kAnyLevel, Rule::Plain},
    {"NdisRawReadPortUshort", kAnyLevel, Rule::Plain},
    {"NdisRawReadPortUlong", kAnyLevel, Rule::Plain},
    {"NdisRawWritePortUchar", kAnyLevel, Rule::Plain},
    {"NdisRawWritePortUshort", kAnyLevel, Rule::Plain},
    {"NdisRawWritePortUlong", kAnyLevel, Rule::Plain},
    // DMA: shared memory, map registers, scatter-gather.
    {"NdisMAllocateSharedMemory", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMFreeSharedMemory", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMAllocateMapRegisters", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMFreeMapRegisters", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMInitializeScatterGatherDma", PASSIVE_LEVEL, Rule::Plain},
    {"NdisMStartBufferPhysicalMapping", DISPATCH_LEVEL, Rule::Plain},
    {"NdisMCompleteBufferPhysicalMapping", DISPATCH_LEVEL, Rule::Plain},
    // Memory and lookaside lists.
    {"NdisAllocateMemoryWithTag", DISPATCH_LEVEL, Rule::Plain},
    {"NdisFreeMemory", DISPATCH_LEVEL, Rule::Plain},
    {"NdisInitializeNPagedLookasideList", PASSIVE_LEVEL, Rule::Plain},
    {"NdisDeleteNPagedLookasideList", DISPATCH_LEVEL, Rule::Plain},
    {"NdisAllocateFromNPagedLookasideList", DISPATCH_LEVEL, Rule::Plain},
    {"NdisFreeToNPagedLookasideList", DISPATCH_LEVEL, Rule::Plain},
    // Packets and buffers.
    {"NdisAllocatePacketPool", PASSIVE_LEVEL, Rule::Plain},
    {"NdisAllocatePacketPoolEx", PASSIVE_LEVEL, Rule::Plain},
    {"NdisFreePacketPool", DISPATCH_LEVEL, Rule::Plain},
    {"NdisAllocatePacket", DISPATCH_LEVEL, Rule::Plain},
    {"NdisFreePacket", DISPATCH_LEVEL, Rule::Plain},
    {"NdisAllocateBufferPool", DISPATCH_LEVEL, Rule::Plain},
    {"NdisFreeBufferPool", DISPATCH_LEVEL, Rule::Plain},
    {"NdisAllocateBuffer", DISPATCH_LEVEL, Rule::Plain},
    {"NdisFreeBuffer", DISPATCH_LEVEL, Rule::Plain},
    {"NdisQueryPacket", kAnyLevel, Rule::Plain},
    {"NdisQueryBuffer", kAnyLevel, Rule::Plain},
    // Timers, work items and waits.
    {"NdisMInitializeTimer", DISPATCH_LEVEL, Rule::Plain},
    {"NdisMSetTimer", DISPATCH_LEVEL, Rule::Plain},
    {"NdisMSetPeriodicTimer", DISPATCH_LEVEL, Rule::Plain},
    {"NdisMCancelTimer", DISPATCH_LEVEL, Rule::Plain},
    {"NdisInitializeWorkItem", DISPATCH_LEVEL, Rule::Plain},
    {"NdisScheduleWorkItem", DISPATCH_LEVEL, Rule::Plain},
    {"NdisInitializeEvent", DISPATCH_LEVEL, Rule::Plain},
    {"NdisSetEvent", DISPATCH_LEVEL, Rule::Plain},
    {"NdisResetEvent", DISPATCH_LEVEL, Rule::Plain},
    {"NdisWaitEvent", PASSIVE_LEVEL, Rule::Wait},
    {"NdisMSleep", PASSIVE_LEVEL, Rule::Wait},
    {"KeFlushQueuedDpcs", PASSIVE_LEVEL, Rule::Wait},
    {"NdisStallExecution", kAnyLevel, Rule::Plain},
    {"NdisGetCurrentSystemTime", kAnyLevel, Rule::Plain},
    {"NdisInterlockedIncrement", kAnyLevel, Rule::Plain},
    {"NdisInterlockedDecrement", kAnyLevel, Rule::Plain},
    {"NdisInterlockedExchange", kAnyLevel, Rule::Plain},
    {"NdisWriteErrorLogEntry", DISPATCH_LEVEL, Rule::Plain},
    // Spin locks (their own checks are in the lock code).
    {"NdisAllocateSpinLock", DISPATCH_LEVEL, Rule::Plain},
    {"NdisFreeSpinLock", DISPATCH_LEVEL, Rule::Plain},
    {"NdisAcquireSpinLock", DISPATCH_LEVEL, Rule::Plain},
    {"NdisReleaseSpinLock", DISPATCH_LEVEL, Rule::Plain},
    {"NdisDprAcquireSpinLock", DISPATCH_LEVEL, Rule::Plain},
    {"NdisDprReleaseSpinLock", DISPATCH_LEVEL, Rule::Plain},
    // Completions and indications to the protocol.
    {"NdisMSendComplete", DISPATCH_LEVEL, Rule::Callback},
    {"NdisMIndicateStatus", DISPATCH_LEVEL, Rule::Callback},
    {"NdisMIndicateStatusComplete", DISPATCH_LEVEL, Rule::Callback},
    {"NdisMIndicateReceivePacket", DISPATCH_LEVEL, Rule::Callback},
};

// The row of `call`, looked up while the caller is compiled.
consteval const CallLevel* FindCallLevel(std::string_view call) {
  for (const CallLevel& row : kCallLevels) {
    if (std::string_view(row.call) == call) return &row;
  }
  return nullptr;
}

// Reached only for a name without a row: not a constant expression, so
// such a call site does not compile.
void CallWithoutLevelRule();

// A call's name as the level check takes it: made from the literal at the
// call site, its row found at compile time.
struct CallName {
  consteval CallName(const char* call) : row(FindCallLevel(call)) {
    if (row == nullptr) CallWithoutLevelRule();
  }
  const CallLevel* row;
};

}  // namespace kernel::detail
