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

// The adapter instance the calling thread works for: the miniport handle of
// the handler NDIS called, of the timer that fired, or of whoever queued
// the DPC or work item being run; null outside all of them. Memory the
// miniport allocates meanwhile is that adapter's, which its halt must give
// back.
NDIS_HANDLE CurrentAdapter();

// Works for `adapter` for a stretch of code (null leaves it as it is).
class AdapterScope {
 public:
  explicit AdapterScope(NDIS_HANDLE adapter);
  ~AdapterScope();
  AdapterScope(const AdapterScope&) = delete;
  AdapterScope& operator=(const AdapterScope&) = delete;

 private:
  NDIS_HANDLE previous_;
};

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
