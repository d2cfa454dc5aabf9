// Execution levels of the calling thread (passive, dispatch, device) and the
// spin locks it holds. The environment raises and lowers the level: a spin
// lock raises to dispatch, timer and DPC callbacks run at dispatch, an ISR
// at device level.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

namespace kernel {

KIRQL CurrentIrql();

// Runs a stretch of code at `level` and restores the previous level.
class IrqlScope {
 public:
  explicit IrqlScope(KIRQL level);
  ~IrqlScope();
  IrqlScope(const IrqlScope&) = delete;
  IrqlScope& operator=(const IrqlScope&) = delete;

 private:
  KIRQL previous_;
};

// Number of spin locks the calling thread holds now.
size_t HeldLockCount();

// True while the calling thread runs a routine through
// NdisMSynchronizeWithInterrupt.
bool InSynchronizeRoutine();

namespace detail {
void SetIrql(KIRQL level);

// Marks the calling thread as inside a synchronise routine for its life.
class SynchronizeScope {
 public:
  SynchronizeScope();
  ~SynchronizeScope();
  SynchronizeScope(const SynchronizeScope&) = delete;
  SynchronizeScope& operator=(const SynchronizeScope&) = delete;
};
}  // namespace detail

}  // namespace kernel
