// Spin locks with the checks of checking mode: the holder taking its lock
// again, releases of locks not held, the declared lock order, and the level
// the caller runs at. A contended lock waits on the clock, so a holder that
// stalls in virtual time lets time move on.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/kernel/checking.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis_sync.h"

namespace kernel {

namespace {

constexpr ULONG kLockFree = 0;
constexpr ULONG kLockHeld = 1;
constexpr ULONG kLockContended = 2;

struct Hold {
  NDIS_SPIN_LOCK* lock;
  KIRQL previous;
  bool raised;
};
thread_local std::vector<Hold> tHolds;

struct LockOrders {
  std::mutex mutex;
  std::set<std::pair<NDIS_SPIN_LOCK*, NDIS_SPIN_LOCK*>> firstBeforeSecond;
  std::atomic<bool> any{false};
};
LockOrders& Orders() {
  static LockOrders* orders = new LockOrders;
  return *orders;
}

std::string Name(const NDIS_SPIN_LOCK* lock) {
  char text[32];
  std::snprintf(text, sizeof text, "lock %p", static_cast<const void*>(lock));
  return text;
}

void CheckOrder(NDIS_SPIN_LOCK* taking) {
  LockOrders& orders = Orders();
  if (!orders.any.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(orders.mutex);
  for (const Hold& hold : tHolds) {
    if (orders.firstBeforeSecond.count({taking, hold.lock}) != 0) {
      ReportViolation(ViolationKind::LockOrder,
                      Name(taking) + " taken while holding " + Name(hold.lock) +
                          ", which must come after it");
    }
  }
}

void Acquire(NDIS_SPIN_LOCK* lock, bool raise) {
  KIRQL previous = CurrentIrql();
  if (raise) {
    if (previous > DISPATCH_LEVEL) {
      ReportViolation(ViolationKind::WrongIrql, "NdisAcquireSpinLock above dispatch level");
    }
    detail::SetIrql(DISPATCH_LEVEL);
  } else if (previous < DISPATCH_LEVEL) {
    ReportViolation(ViolationKind::WrongIrql, "NdisDprAcquireSpinLock below dispatch level");
  }
  bool reentered = std::any_of(tHolds.begin(), tHolds.end(),
                               [lock](const Hold& h) { return h.lock == lock; });
  if (reentered) {
    // NDIS would deadlock here; record it and count the hold so the
    // matching release pairs up.
    ReportViolation(ViolationKind::LockReacquired, Name(lock));
    tHolds.push_back({lock, previous, raise});
    return;
  }
  CheckOrder(lock);
  std::atomic_ref<ULONG> word(lock->SpinLock);
  ULONG expected = kLockFree;
  if (!word.compare_exchange_strong(expected, kLockHeld, std::memory_order_acquire)) {
    Clock::Get().WaitUntil(Clock::kForever, [&word] {
      return word.exchange(kLockContended, std::memory_order_acquire) == kLockFree;
    });
  }
  lock->OldIrql = previous;
  tHolds.push_back({lock, previous, raise});
}

void Release(NDIS_SPIN_LOCK* lock, bool lower) {
  auto found = std::find_if(tHolds.rbegin(), tHolds.rend(),
                            [lock](const Hold& h) { return h.lock == lock; });
  if (found == tHolds.rend()) {
    ReportViolation(ViolationKind::LockNotHeld, Name(lock));
    return;
  }
  Hold hold = *found;
  tHolds.erase(std::next(found).base());
  bool stillHeld = std::any_of(tHolds.begin(), tHolds.end(),
                               [lock](const Hold& h) { return h.lock == lock; });
  if (!stillHeld) {
    std::atomic_ref<ULONG> word(lock->SpinLock);
    if (word.exchange(kLockFree, std::memory_order_release) == kLockContended) {
      Clock::Get().Notify();
    }
  }
  if (lower && hold.raised) detail::SetIrql(hold.previous);
}

}  // namespace

size_t HeldLockCount() { return tHolds.size(); }

void DeclareLockOrder(NDIS_SPIN_LOCK* first, NDIS_SPIN_LOCK* second) {
  LockOrders& orders = Orders();
  std::lock_guard<std::mutex> guard(orders.mutex);
  orders.firstBeforeSecond.insert({first, second});
  orders.any = true;
}

namespace detail {

void ForgetLocksIn(const void* begin, size_t length) {
  LockOrders& orders = Orders();
  if (!orders.any.load()) return;
  auto inside = [&](const NDIS_SPIN_LOCK* lock) {
    auto p = reinterpret_cast<uintptr_t>(lock);
    auto b = reinterpret_cast<uintptr_t>(begin);
    return p >= b && p < b + length;
  };
  std::lock_guard<std::mutex> guard(orders.mutex);
  std::erase_if(orders.firstBeforeSecond,
                [&](const auto& pair) { return inside(pair.first) || inside(pair.second); });
}

void ResetLockOrders() {
  LockOrders& orders = Orders();
  std::lock_guard<std::mutex> guard(orders.mutex);
  orders.firstBeforeSecond.clear();
  orders.any = false;
}

void CheckNoLockHeld(const char* what) {
  if (!tHolds.empty()) {
    ReportViolation(ViolationKind::CallbackUnderLock,
                    std::string(what) + " with " + Name(tHolds.back().lock) + " held");
  }
}

void CheckWaitAllowed(const char* what) {
  if (CurrentIrql() >= DISPATCH_LEVEL) {
    ReportViolation(ViolationKind::WaitAtDispatch, what);
  }
}

}  // namespace detail
}  // namespace kernel

void NdisAllocateSpinLock(PNDIS_SPIN_LOCK lock) {
  lock->SpinLock = kernel::kLockFree;
  lock->OldIrql = PASSIVE_LEVEL;
}

void NdisFreeSpinLock(PNDIS_SPIN_LOCK lock) {
  kernel::detail::ForgetLocksIn(lock, sizeof *lock);
}

void NdisAcquireSpinLock(PNDIS_SPIN_LOCK lock) { kernel::Acquire(lock, true); }
void NdisReleaseSpinLock(PNDIS_SPIN_LOCK lock) { kernel::Release(lock, true); }
void NdisDprAcquireSpinLock(PNDIS_SPIN_LOCK lock) { kernel::Acquire(lock, false); }
void NdisDprReleaseSpinLock(PNDIS_SPIN_LOCK lock) { kernel::Release(lock, false); }
