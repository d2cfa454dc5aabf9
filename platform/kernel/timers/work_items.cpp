// Work items: one passive-level worker thread runs them in the order they
// were scheduled. A queued item cannot be cancelled or queued again.
#include <cstdio>
#include <deque>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace kernel {

namespace {

// Guarded by the clock's lock (the worker waits on the clock).
struct QueuedItem {
  // Borrowed, not copied: the worker reads and writes through this pointer, so the caller must
  // keep the storage alive until the item has left the queue.
  NDIS_WORK_ITEM* item;
  NDIS_HANDLE adapter;  // the one its scheduler worked for
};
struct WorkQueue {
  // Filled at the back and emptied from the front, which gives the scheduling order.
  std::deque<QueuedItem> items;
  bool started = false;
  // True from the moment an item is popped until its routine has returned. An empty queue alone
  // therefore does not mean that the work is done.
  bool running = false;
};
// Allocated on first use and never deleted, because WorkerLoop has no exit and keeps a reference
// to it.
WorkQueue& Queue() {
  static WorkQueue* queue = new WorkQueue;
  return *queue;
}

void WorkerLoop() {
  Clock& clock = Clock::Get();
  WorkQueue& queue = Queue();
  for (;;) {
    NDIS_WORK_ITEM* item = nullptr;
    NDIS_HANDLE adapter = nullptr;
    NDIS_PROC routine = nullptr;
    PVOID context = nullptr;
    // The predicate also takes the item. Popping it and setting running form one step under the
    // lock, so WaitForDeferredWork cannot find an empty queue and an idle worker while an item is
    // in hand.
    clock.WaitUntil(Clock::kForever, [&] {
      if (queue.items.empty()) return false;
      item = queue.items.front().item;
      adapter = queue.items.front().adapter;
      queue.items.pop_front();
      // Taken off the queue: the routine may schedule it again.
      item->Queued = 0;
      // Copied out here so that the call below does not depend on what happens to the item once
      // its Queued mark is clear.
      routine = item->Routine;
      context = item->Context;
      queue.running = true;
      return true;
    });
    // Compared after the call: the routine must return holding as many locks as it was entered
    // with.
    size_t heldBefore = HeldLockCount();
    {
      AdapterScope working(adapter);
      routine(item, context);
    }
    if (HeldLockCount() != heldBefore) {
      ReportViolation(ViolationKind::LockHeldOnReturn, "work item");
    }
    {
      auto lock = clock.Lock();
      queue.running = false;
    }
    // Wakes a thread in WaitForDeferredWork, whose condition may have become true with running
    // cleared.
    clock.Notify();
  }
}

}  // namespace

void WaitForDeferredWork() {
  Clock& clock = Clock::Get();
  WorkQueue& queue = Queue();
  // Work items and DPCs may feed each other; wait until both are quiet.
  for (;;) {
    clock.WaitDispatcherIdle();
    clock.WaitUntil(Clock::kForever, [&] { return queue.items.empty() && !queue.running; });
    bool quiet = false;
    // The last work item may have given the dispatcher something to do, and that may in turn have
    // queued a work item. So the queue is looked at once more after this wait, and the loop
    // repeats if it is not quiet.
    clock.WaitDispatcherIdle();
    {
      auto lock = clock.Lock();
      quiet = queue.items.empty() && !queue.running;
    }
    if (quiet) return;
  }
}

namespace detail {

void CheckWorkItemsIn(const void* begin, size_t length) {
  Clock& clock = Clock::Get();
  auto lock = clock.Lock();
  auto b = reinterpret_cast<uintptr_t>(begin);
  // Only the item's start address is tested, against a half-open range: with begin 0x1000 and
  // length 0x100, 0x10FF is inside and 0x1100 is not. Dropping the entry keeps the worker from
  // following a pointer into that memory.
  std::erase_if(Queue().items, [&](const QueuedItem& queued) {
    NDIS_WORK_ITEM* item = queued.item;
    auto p = reinterpret_cast<uintptr_t>(item);
    if (p < b || p >= b + length) return false;
    char text[64];
    std::snprintf(text, sizeof text, "queued work item %p", static_cast<void*>(item));
    ReportViolation(ViolationKind::FreedLiveObject, text);
    return true;
  });
}

// Clears each mark before forgetting the items, otherwise NdisScheduleWorkItem would refuse them
// from then on. The started flag stays set because the worker lives on.
void ResetWorkItems() {
  auto lock = Clock::Get().Lock();
  for (const QueuedItem& queued : Queue().items) queued.item->Queued = 0;
  Queue().items.clear();
}

}  // namespace detail
}  // namespace kernel

void NdisInitializeWorkItem(PNDIS_WORK_ITEM workItem, NDIS_PROC routine, PVOID context) {
  kernel::detail::CheckCallLevel("NdisInitializeWorkItem");
  workItem->Routine = routine;
  workItem->Context = context;
  // NdisScheduleWorkItem refuses any nonzero value, so an item must pass through here before it is
  // first scheduled.
  workItem->Queued = 0;
}

NDIS_STATUS NdisScheduleWorkItem(PNDIS_WORK_ITEM workItem) {
  kernel::detail::CheckCallLevel("NdisScheduleWorkItem");
  kernel::Clock& clock = kernel::Clock::Get();
  kernel::WorkQueue& queue = kernel::Queue();
  bool start = false;
  {
    auto lock = clock.Lock();
    if (workItem->Queued != 0) {
      lock.unlock();
      kernel::ReportViolation(kernel::ViolationKind::WorkItemRequeued, "NdisScheduleWorkItem");
      return NDIS_STATUS_FAILURE;
    }
    workItem->Queued = 1;
    queue.items.push_back({workItem, kernel::CurrentAdapter()});
    // Decided under the lock, so of several first callers just one starts the worker.
    start = !queue.started;
    queue.started = true;
  }
  if (start) clock.SpawnParticipant(kernel::WorkerLoop);
  clock.Notify();
  return NDIS_STATUS_SUCCESS;
}
