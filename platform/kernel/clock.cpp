// The one clock: virtual and real time, the participant count that decides
// when virtual time may advance, and the dispatcher thread that runs
// scheduled callbacks in (deadline, scheduling order).
#include "platform/kernel/clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

namespace kernel {

namespace {

// Registration of the calling thread as a participant; leaves on exit.
struct ThreadRegistration {
  bool joined = false;
  ~ThreadRegistration() {
    if (joined) Clock::Get().Leave();
  }
};
thread_local ThreadRegistration tRegistration;
// IdleScopes the calling thread is inside: it counts as idle once, and a
// clock wait inside them does not count it again as waiting.
thread_local int tIdleDepth = 0;

}  // namespace

struct Clock::State {
  std::mutex mutex;
  std::condition_variable wake;
  ClockMode mode = ClockMode::Virtual;
  Time virtualNow = 0;
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
  uint64_t epoch = 0;  // changes whenever waiters must re-evaluate
  int participants = 0;
  // Threads waiting since the last wake-up, with their deadlines; a wake-up
  // makes every waiter runnable again until it waits anew.
  int waiting = 0;
  std::multiset<Time> deadlines;
  int idle = 0;  // participants waiting outside the platform (IdleScope)

  struct Entry {
    std::function<void()> callback;
    Time when = 0;
    Time period = 0;
    uint64_t order = 0;
  };
  std::map<std::pair<Time, uint64_t>, uint64_t> queue;  // (when, order) -> id
  std::unordered_map<uint64_t, Entry> entries;
  uint64_t nextOrder = 1;
  uint64_t nextId = 1;
  bool dispatcherStarted = false;
  bool dispatcherRunning = false;

  Time NowLocked() const {
    if (mode == ClockMode::Virtual) return virtualNow;
    return static_cast<Time>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - realStart)
                                 .count());
  }

  void JoinLocked() {
    if (!tRegistration.joined) {
      tRegistration.joined = true;
      ++participants;
    }
  }

  void WakeAllLocked() {
    ++epoch;
    waiting = 0;
    deadlines.clear();
    wake.notify_all();
  }

  // Virtual time moves on only when no participant can run.
  void MaybeAdvanceLocked() {
    if (mode != ClockMode::Virtual || participants == 0 || waiting + idle < participants) return;
    Time earliest = deadlines.empty() ? kForever : *deadlines.begin();
    if (earliest == kForever) return;
    if (earliest > virtualNow) virtualNow = earliest;
    WakeAllLocked();
  }

  // One wait: returns after the next wake-up or at the deadline.
  void WaitStepLocked(std::unique_lock<std::mutex>& lock, Time deadline) {
    JoinLocked();
    uint64_t seen = epoch;
    const bool counted = tIdleDepth == 0;
    if (counted) ++waiting;
    auto slot = deadlines.insert(deadline);
    MaybeAdvanceLocked();
    auto woken = [&] { return epoch != seen; };
    if (mode == ClockMode::Virtual || deadline == kForever) {
      wake.wait(lock, woken);
    } else {
      wake.wait_until(lock, realStart + std::chrono::nanoseconds(deadline), woken);
    }
    if (!woken()) {  // timed out in real time: still registered
      deadlines.erase(slot);
      if (counted) --waiting;
    }
  }

  void QueueLocked(uint64_t id, Entry& entry) {
    entry.order = nextOrder++;
    queue.emplace(std::make_pair(entry.when, entry.order), id);
  }

  void DispatcherLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    tRegistration.joined = true;  // counted when the thread was spawned
    for (;;) {
      if (!queue.empty() && queue.begin()->first.first <= NowLocked()) {
        uint64_t id = queue.begin()->second;
        queue.erase(queue.begin());
        Entry& entry = entries.at(id);
        std::function<void()> callback;
        if (entry.period != 0) {
          callback = entry.callback;
          entry.when += entry.period;
          QueueLocked(id, entry);
        } else {
          callback = std::move(entry.callback);
          entries.erase(id);
        }
        dispatcherRunning = true;
        lock.unlock();
        callback();
        lock.lock();
        dispatcherRunning = false;
        WakeAllLocked();
        continue;
      }
      WaitStepLocked(lock, queue.empty() ? kForever : queue.begin()->first.first);
    }
  }
};

Clock::Clock() : state_(new State) {}

Clock& Clock::Get() {
  // Never destroyed: threads parked on it may outlive static destruction.
  static Clock* clock = new Clock;
  return *clock;
}

void Clock::SetMode(ClockMode mode) {
  auto lock = Lock();
  if (mode == state_->mode) return;
  Time now = state_->NowLocked();
  state_->mode = mode;
  if (mode == ClockMode::Virtual) {
    state_->virtualNow = now;
  } else {
    state_->realStart = std::chrono::steady_clock::now() - std::chrono::nanoseconds(now);
  }
  state_->WakeAllLocked();
}

ClockMode Clock::Mode() {
  auto lock = Lock();
  return state_->mode;
}

Clock::Time Clock::Now() {
  auto lock = Lock();
  state_->JoinLocked();
  return state_->NowLocked();
}

bool Clock::WaitUntil(Time deadline, const std::function<bool()>& ready) {
  auto lock = Lock();
  state_->JoinLocked();
  for (;;) {
    if (ready()) return true;
    if (state_->NowLocked() >= deadline) return false;
    state_->WaitStepLocked(lock, deadline);
  }
}

void Clock::SleepUntil(Time deadline) {
  WaitUntil(deadline, [] { return false; });
}

void Clock::SleepFor(Time duration) {
  Time now = Now();
  SleepUntil(duration > kForever - now ? kForever : now + duration);
}

void Clock::Notify() {
  auto lock = Lock();
  state_->WakeAllLocked();
}

std::unique_lock<std::mutex> Clock::Lock() {
  return std::unique_lock<std::mutex>(state_->mutex);
}

uint64_t Clock::ScheduleAt(Time when, std::function<void()> callback, Time period) {
  auto lock = Lock();
  state_->JoinLocked();
  if (!state_->dispatcherStarted) {
    state_->dispatcherStarted = true;
    ++state_->participants;
    std::thread([s = state_] { s->DispatcherLoop(); }).detach();
  }
  uint64_t id = state_->nextId++;
  State::Entry& entry = state_->entries[id];
  entry.callback = std::move(callback);
  entry.when = when;
  entry.period = period;
  state_->QueueLocked(id, entry);
  state_->WakeAllLocked();
  return id;
}

bool Clock::Cancel(uint64_t id) {
  auto lock = Lock();
  auto found = state_->entries.find(id);
  if (found == state_->entries.end()) return false;
  state_->queue.erase(std::make_pair(found->second.when, found->second.order));
  state_->entries.erase(found);
  state_->WakeAllLocked();
  return true;
}

bool Clock::IsScheduled(uint64_t id) {
  auto lock = Lock();
  return state_->entries.count(id) != 0;
}

void Clock::CancelAll() {
  auto lock = Lock();
  state_->queue.clear();
  state_->entries.clear();
  state_->WakeAllLocked();
}

void Clock::WaitDispatcherIdle() {
  WaitUntil(kForever, [s = state_] {
    return !s->dispatcherRunning &&
           (s->queue.empty() || s->queue.begin()->first.first > s->NowLocked());
  });
}

void Clock::Join() {
  auto lock = Lock();
  state_->JoinLocked();
}

void Clock::Leave() {
  auto lock = Lock();
  if (!tRegistration.joined) return;
  tRegistration.joined = false;
  --state_->participants;
  state_->WakeAllLocked();
}

void Clock::SpawnParticipant(std::function<void()> body) {
  {
    auto lock = Lock();
    ++state_->participants;
  }
  std::thread([body = std::move(body)] {
    tRegistration.joined = true;
    body();
  }).detach();
}

Clock::IdleScope::IdleScope() {
  Clock& clock = Get();
  auto lock = clock.Lock();
  clock.state_->JoinLocked();
  if (tIdleDepth++ == 0) ++clock.state_->idle;
  clock.state_->MaybeAdvanceLocked();
}

Clock::IdleScope::~IdleScope() {
  Clock& clock = Get();
  auto lock = clock.Lock();
  if (--tIdleDepth == 0) --clock.state_->idle;
}

}  // namespace kernel
