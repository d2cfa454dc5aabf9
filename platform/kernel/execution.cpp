// Per-thread execution level.
#include "platform/kernel/execution.h"

#include "platform/kernel/internal.h"

namespace kernel {

namespace {
// Keeps the calling thread's level and synchronise depth in per-thread variables, which the scope
// objects change on entry and put back on exit, so scopes must end in reverse order of their
// creation.
TAMSO_KERNEL_THREAD_LOCAL KIRQL tIrql = PASSIVE_LEVEL;
TAMSO_KERNEL_THREAD_LOCAL unsigned tSynchronizing = 0;
}  // namespace

KIRQL CurrentIrql() { return tIrql; }
bool InSynchronizeRoutine() { return tSynchronizing != 0; }

namespace detail {
void SetIrql(KIRQL level) { tIrql = level; }
SynchronizeScope::SynchronizeScope() { ++tSynchronizing; }
SynchronizeScope::~SynchronizeScope() { --tSynchronizing; }
}  // namespace detail

IrqlScope::IrqlScope(KIRQL level) : previous_(tIrql) { tIrql = level; }
IrqlScope::~IrqlScope() { tIrql = previous_; }

}  // namespace kernel
