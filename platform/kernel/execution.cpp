// Per-thread execution level.
#include "platform/kernel/execution.h"

namespace kernel {

namespace {
thread_local KIRQL tIrql = PASSIVE_LEVEL;
}

KIRQL CurrentIrql() { return tIrql; }

namespace detail {
void SetIrql(KIRQL level) { tIrql = level; }
}  // namespace detail

IrqlScope::IrqlScope(KIRQL level) : previous_(tIrql) { tIrql = level; }
IrqlScope::~IrqlScope() { tIrql = previous_; }

}  // namespace kernel
