// Per-thread execution level and the adapter the thread works for.
#include "platform/kernel/execution/execution.h"

#include "platform/kernel/internal.h"

namespace kernel {

namespace {
// Holds the calling thread's level, synchronise depth and current adapter in per-thread variables.
// The scope objects save or count on entry and undo it on exit, so nested scopes must end in
// reverse order.
TAMSO_KERNEL_THREAD_LOCAL KIRQL tIrql = PASSIVE_LEVEL;
TAMSO_KERNEL_THREAD_LOCAL unsigned tSynchronizing = 0;
TAMSO_KERNEL_THREAD_LOCAL NDIS_HANDLE tAdapter = nullptr;
}  // namespace

KIRQL CurrentIrql() { return tIrql; }
NDIS_HANDLE CurrentAdapter() { return tAdapter; }

AdapterScope::AdapterScope(NDIS_HANDLE adapter) : previous_(tAdapter) {
  // Null keeps the outer adapter; the destructor then restores the same value, which changes
  // nothing.
  if (adapter != nullptr) tAdapter = adapter;
}
AdapterScope::~AdapterScope() { tAdapter = previous_; }
bool InSynchronizeRoutine() { return tSynchronizing != 0; }

namespace detail {
void SetIrql(KIRQL level) { tIrql = level; }
SynchronizeScope::SynchronizeScope() { ++tSynchronizing; }
SynchronizeScope::~SynchronizeScope() { --tSynchronizing; }
}  // namespace detail

IrqlScope::IrqlScope(KIRQL level) : previous_(tIrql) { tIrql = level; }
IrqlScope::~IrqlScope() { tIrql = previous_; }

}  // namespace kernel
