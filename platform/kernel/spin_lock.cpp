// Spin locks with the checks of checking mode: the holder taking its lock
// again, releases of locks not held or out of order, the lock order learnt
// from every acquisition (and the declared one), and the level the caller
// runs at. A contended lock waits on the clock, so a holder that
// stalls in virtual time lets time move on.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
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
  // Took over the level of a lock below it that was released out of
  // order: its release restores that level, whichever call releases it.
  bool inherited = false;
};
TAMSO_KERNEL_THREAD_LOCAL std::vector<Hold> tHolds;

// The order graph: an edge a -> b says b was taken (or must be taken)
// while a is held. A new edge closing a cycle is an inversion.
struct LockOrders {
  std::mutex mutex;
  std::map<NDIS_SPIN_LOCK*, std::set<NDIS_SPIN_LOCK*>> after;
  std::set<std::pair<NDIS_SPIN_LOCK*, NDIS_SPIN_LOCK*>> reported;  // (lower, higher) address
};
LockOrders& Orders() {
  static LockOrders* orders = new LockOrders;
  return *orders;
}

// Moves on whenever the graph forgets edges (a lock freed, a reset); a
// thread's known pairs below hold only for the epoch they were learnt in.
std::atomic<uint64_t> gOrderEpoch{1};

// The pairs (held, taking) this thread has already checked against the
// graph: taking `taking` while holding `held` was learnt or reported
// before, and added edges cannot change that, so a repeated acquisition
// needs neither the graph's mutex nor its search. Direct-mapped; a pair
// that falls out is checked against the graph again.
struct KnownPairs {
  static constexpr size_t kSlots = 64;
  struct Pair {
    const NDIS_SPIN_LOCK* held;
    const NDIS_SPIN_LOCK* taking;
  };
  Pair slots[kSlots];
  uint64_t epoch;  // 0: never filled

  static size_t SlotOf(const NDIS_SPIN_LOCK* held, const NDIS_SPIN_LOCK* taking) {
    const uintptr_t h = reinterpret_cast<uintptr_t>(held) >> 3;
    const uintptr_t t = reinterpret_cast<uintptr_t>(taking) >> 3;
    return (h * 0x9E3779B1u ^ t) % kSlots;
  }
  bool Has(const NDIS_SPIN_LOCK* held, const NDIS_SPIN_LOCK* taking) const {
    const Pair& p = slots[SlotOf(held, taking)];
    return p.held == held && p.taking == taking;
  }
  void Add(const NDIS_SPIN_LOCK* held, const NDIS_SPIN_LOCK* taking) {
    slots[SlotOf(held, taking)] = {held, taking};
  }
  // Forgets everything learnt in an older epoch.
  void Renew(uint64_t now) {
    if (epoch == now) return;
    for (Pair& p : slots) p = {nullptr, nullptr};
    epoch = now;
  }
};
TAMSO_KERNEL_THREAD_LOCAL KnownPairs tKnownPairs;

std::string Name(const NDIS_SPIN_LOCK* lock) {
  char text[32];
  std::snprintf(text, sizeof text, "lock %p", static_cast<const void*>(lock));
  return text;
}

// True when `to` is reachable from `from`. Caller holds the graph's mutex.
bool Reaches(const LockOrders& orders, NDIS_SPIN_LOCK* from, NDIS_SPIN_LOCK* to) {
  std::vector<NDIS_SPIN_LOCK*> pending{from};
  std::set<NDIS_SPIN_LOCK*> seen{from};
  while (!pending.empty()) {
    NDIS_SPIN_LOCK* at = pending.back();
    pending.pop_back();
    if (at == to) return true;
    auto found = orders.after.find(at);
    if (found == orders.after.end()) continue;
    for (NDIS_SPIN_LOCK* next : found->second) {
      if (seen.insert(next).second) pending.push_back(next);
    }
  }
  return false;
}

// Learns "taking after every held lock" and reports an order seen the
// other way round before.
void CheckOrder(NDIS_SPIN_LOCK* taking, const char* call) {
  const std::vector<Hold>& holds = tHolds;
  if (holds.empty()) return;
  KnownPairs& known = tKnownPairs;
  known.Renew(gOrderEpoch.load(std::memory_order_acquire));
  const bool allKnown = std::all_of(holds.begin(), holds.end(), [&](const Hold& hold) {
    return hold.lock == taking || known.Has(hold.lock, taking);
  });
  if (allKnown) return;
  LockOrders& orders = Orders();
  std::lock_guard<std::mutex> guard(orders.mutex);
  for (const Hold& hold : holds) {
    if (hold.lock == taking) continue;
    known.Add(hold.lock, taking);
    std::set<NDIS_SPIN_LOCK*>& after = orders.after[hold.lock];
    if (after.count(taking) != 0) continue;  // known, checked when learnt
    if (Reaches(orders, taking, hold.lock)) {
      auto pair = std::minmax(taking, hold.lock);
      if (orders.reported.insert({pair.first, pair.second}).second) {
        ReportViolation(ViolationKind::LockOrder,
                        std::string(call) + ": " + Name(taking) + " taken while holding " +
                            Name(hold.lock) + ", which is taken after it elsewhere");
      }
      continue;  // the first order seen stays the one learnt
    }
    after.insert(taking);
  }
}

void Acquire(NDIS_SPIN_LOCK* lock, bool raise) {
  const char* call = raise ? "NdisAcquireSpinLock" : "NdisDprAcquireSpinLock";
  KIRQL previous = CurrentIrql();
  if (raise) {
    if (previous > DISPATCH_LEVEL) {
      ReportViolation(ViolationKind::WrongIrql, "NdisAcquireSpinLock above dispatch level");
    }
    detail::SetIrql(DISPATCH_LEVEL);
  } else if (previous < DISPATCH_LEVEL) {
    ReportViolation(ViolationKind::WrongIrql, "NdisDprAcquireSpinLock below dispatch level");
  } else if (previous > DISPATCH_LEVEL) {
    ReportViolation(ViolationKind::WrongIrql, "NdisDprAcquireSpinLock above dispatch level");
  }
  std::vector<Hold>& holds = tHolds;
  bool reentered = std::any_of(holds.begin(), holds.end(),
                               [lock](const Hold& h) { return h.lock == lock; });
  if (reentered) {
    // NDIS would deadlock here; record it and count the hold so the
    // matching release pairs up.
    ReportViolation(ViolationKind::LockReacquired, Name(lock));
    holds.push_back({lock, previous, raise});
    return;
  }
  CheckOrder(lock, call);
  std::atomic_ref<ULONG> word(lock->SpinLock);
  ULONG expected = kLockFree;
  if (!word.compare_exchange_strong(expected, kLockHeld, std::memory_order_acquire)) {
    Clock::Get().WaitUntil(Clock::kForever, [&word] {
      return word.exchange(kLockContended, std::memory_order_acquire) == kLockFree;
    });
  }
  lock->OldIrql = previous;
  holds.push_back({lock, previous, raise});
}

void Release(NDIS_SPIN_LOCK* lock, bool lower) {
  const char* call = lower ? "NdisReleaseSpinLock" : "NdisDprReleaseSpinLock";
  std::vector<Hold>& holds = tHolds;
  auto found = std::find_if(holds.rbegin(), holds.rend(),
                            [lock](const Hold& h) { return h.lock == lock; });
  if (found == holds.rend()) {
    ReportViolation(ViolationKind::LockNotHeld, std::string(call) + ": " + Name(lock));
    return;
  }
  auto at = std::next(found).base();
  Hold hold = *at;
  auto above = holds.erase(at);
  bool stillHeld = std::any_of(holds.begin(), holds.end(),
                               [lock](const Hold& h) { return h.lock == lock; });
  if (!stillHeld) {
    std::atomic_ref<ULONG> word(lock->SpinLock);
    if (word.exchange(kLockFree, std::memory_order_release) == kLockContended) {
      Clock::Get().Notify();
    }
  }
  if (above != holds.end()) {
    // Locks taken after this one are still held: the level stays at
    // dispatch, and the lowest of them restores this one's level later.
    ReportViolation(ViolationKind::LockReleaseOrder,
                    std::string(call) + ": " + Name(lock) + " released while holding " +
                        Name(above->lock) + ", taken after it");
    if (hold.raised || hold.inherited) {
      above->previous = hold.previous;
      above->raised = true;
      above->inherited = true;
    }
    return;
  }
  if (hold.raised && (lower || hold.inherited)) detail::SetIrql(hold.previous);
}

}  // namespace

size_t HeldLockCount() { return tHolds.size(); }

void DeclareLockOrder(NDIS_SPIN_LOCK* first, NDIS_SPIN_LOCK* second) {
  LockOrders& orders = Orders();
  std::lock_guard<std::mutex> guard(orders.mutex);
  orders.after[first].insert(second);
}

namespace detail {

void ForgetLocksIn(const void* begin, size_t length) {
  LockOrders& orders = Orders();
  auto inside = [&](const NDIS_SPIN_LOCK* lock) {
    auto p = reinterpret_cast<uintptr_t>(lock);
    auto b = reinterpret_cast<uintptr_t>(begin);
    return p >= b && p < b + length;
  };
  std::lock_guard<std::mutex> guard(orders.mutex);
  std::erase_if(orders.after, [&](const auto& entry) { return inside(entry.first); });
  for (auto& [lock, after] : orders.after) std::erase_if(after, inside);
  std::erase_if(orders.reported,
                [&](const auto& pair) { return inside(pair.first) || inside(pair.second); });
  gOrderEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void ResetLockOrders() {
  LockOrders& orders = Orders();
  std::lock_guard<std::mutex> guard(orders.mutex);
  orders.after.clear();
  orders.reported.clear();
  gOrderEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void CheckNoLockHeld(const char* what) {
  const std::vector<Hold>& holds = tHolds;
  if (!holds.empty()) {
    ReportViolation(ViolationKind::CallbackUnderLock,
                    std::string(what) + " with " + Name(holds.back().lock) + " held");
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
