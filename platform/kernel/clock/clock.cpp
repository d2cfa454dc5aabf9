// The one clock: virtual and real time, the participant count that decides
// when virtual time may advance, and the dispatcher thread that runs
// scheduled callbacks in (deadline, scheduling order).
//
// Each wait is a record with its own condition variable in the clock's list
// of waiters. A notification evaluates the conditions of the waiters on the
// notifying thread, under the clock's lock, and wakes only those whose
// condition now holds (the condition's effects are then taken for that
// waiter, which returns at once) or whose deadline has come; the others
// sleep on without a thread switch. When virtual time moves, it moves to
// the earliest deadline and wakes the waiters due then the same way.
#include "platform/kernel/clock/clock.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kernel {

namespace {

// Registration of the calling thread as a participant; leaves on exit.
// Kept in the clock's list of participants (under its lock) so that a stall
// can name the threads that hold time.
struct ThreadRegistration {
  bool joined = false;
  bool inWait = false;  // inside a clock wait
  // IdleScopes the thread is inside: it counts as idle once, and a clock
  // wait inside them does not count it again as waiting.
  int idleDepth = 0;
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  pthread_t handle = pthread_self();
  std::string name;
  ~ThreadRegistration() {
    if (joined) Clock::Get().Leave();
  }
};
thread_local ThreadRegistration tRegistration;

std::string DescribeThread(const ThreadRegistration& r) {
  std::string name = r.name;
  if (name.empty()) {
    char buffer[32] = {};
    if (pthread_getname_np(r.handle, buffer, sizeof buffer) == 0) name = buffer;
  }
  return "thread " + (name.empty() ? std::string("?") : name) + " (tid " + std::to_string(r.tid) + ")";
}

// Whether the thread `tid` of this process sleeps in the kernel (state S: on
// a lock, a join, a pipe). A thread that runs or waits for a processor (R),
// or for the disk (D), is making progress, however slowly a busy machine
// lets it. A thread that cannot be looked at counts as asleep.
bool ThreadAsleep(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return true;
  char text[512];
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  // "<tid> (<name>) <state> ...": the name may itself hold ')' or spaces.
  const char* end = std::strrchr(text, ')');
  if (end == nullptr || end[1] != ' ') return true;
  return end[2] == 'S';
}

// A waiter's word is handed to the kernel as the 32-bit futex it holds,
// and a time-out as the kernel's own timespec for SYS_futex (two longs on
// x86-64 and on i386 alike; a 64-bit time_t on i386 would need the 64-bit
// time call instead).
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(timespec) == 2 * sizeof(long));

void FutexWait(std::atomic<uint32_t>* word, const timespec* relative) {
  // Sleeps while the word is 0 (at most `relative`); returns on a wake, a
  // signal or the time-out alike: the caller looks again under its lock.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, 0, relative, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

struct Clock::State {
  // One thread's wait on the clock, listed while it sleeps.
  struct Waiter {
    ThreadRegistration* thread = nullptr;
    const std::function<bool()>* ready = nullptr;  // null: woken only by time
    Time deadline = kForever;
    bool dispatcher = false;  // its deadline is the first scheduled callback's
    bool counted = false;     // counts in `waiting` (not inside an IdleScope)
    bool woken = false;
    bool satisfied = false;  // `ready` held (and its effects were taken) for it
    // The word the thread sleeps on: set (under the lock) when it is
    // woken; the futex wake itself comes after the lock is given up, so
    // the woken thread does not run into the lock its waker still holds.
    std::atomic<uint32_t> word{0};
  };

  std::mutex mutex;
  ClockMode mode = ClockMode::Virtual;
  Time virtualNow = 0;
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
  uint64_t epoch = 0;  // changes whenever waiters are looked at anew
  int participants = 0;
  // The sleeping waiters in the order they began to wait (so a condition
  // that takes something, a lock or a queued item, is given to the same
  // waiter on every run), and how many of them count as waiting.
  std::vector<Waiter*> waiters;
  int waiting = 0;
  // Words of woken waiters whose futex wake is still to come.
  std::vector<std::atomic<uint32_t>*> pendingWakes;
  int idle = 0;  // participants waiting outside the platform (IdleScope)
  std::set<ThreadRegistration*> registered;

  // Stall reports: the watch thread's bound, handler and what it saw last.
  Time stallBound = kDefaultStallBound;
  StallHandler stallHandler;
  bool watchStarted = false;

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
  // The dispatcher thread, whether it is awake (not in its own wait for
  // the next callback), and how deep it waits on the clock inside one.
  const ThreadRegistration* dispatcherThread = nullptr;
  bool dispatcherAwake = true;
  int dispatcherInnerWaits = 0;
  std::function<bool()> safePointDue;
  std::function<void()> safePointRun;

  Time NowLocked() const {
    if (mode == ClockMode::Virtual) return virtualNow;
    return static_cast<Time>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - realStart)
                                 .count());
  }

  // A thread that has joined is in `registered` already (the threads the
  // clock starts enter themselves there).
  void JoinLocked() {
    if (tRegistration.joined) return;
    tRegistration.joined = true;
    ++participants;
    registered.insert(&tRegistration);
    StartWatchLocked();
  }

  // Virtual time must advance (a waiter's deadline is finite) and cannot
  // (some participant neither waits nor is idle).
  bool HeldLocked() const {
    return mode == ClockMode::Virtual && participants > waiting + idle && EarliestDeadlineLocked() != kForever;
  }

  Time FirstScheduledLocked() const { return queue.empty() ? kForever : queue.begin()->first.first; }

  bool DispatchDueLocked() const { return !queue.empty() && queue.begin()->first.first <= NowLocked(); }

  Time DeadlineOfLocked(const Waiter& w) const { return w.dispatcher ? FirstScheduledLocked() : w.deadline; }

  Time EarliestDeadlineLocked() const {
    Time earliest = kForever;
    for (const Waiter* w : waiters) earliest = std::min(earliest, DeadlineOfLocked(*w));
    return earliest;
  }

  static bool HolderLocked(const ThreadRegistration& r) { return r.joined && !r.inWait && r.idleDepth == 0; }

  std::string HoldersLocked() const {
    std::string holders;
    for (const ThreadRegistration* r : registered) {
      if (!HolderLocked(*r)) continue;
      holders += DescribeThread(*r) + "\n";
    }
    return holders.empty() ? "a participant that is not a registered thread\n" : holders;
  }

  std::vector<pid_t> HolderThreadsLocked() const {
    std::vector<pid_t> threads;
    for (const ThreadRegistration* r : registered) {
      if (HolderLocked(*r)) threads.push_back(r->tid);
    }
    return threads;
  }

  // The watch thread looks in real time whether virtual time is held past
  // the bound, and reports each stall once (it is a new stall once time or
  // the set of waiters has moved). Only a hold whose holders all sleep in
  // the kernel counts: one of them running, or ready to run and waiting
  // for a processor, is slow work on a busy machine, never a stall, and
  // the count starts afresh once they all sleep.
  void StartWatchLocked() {
    if (watchStarted) return;
    watchStarted = true;
    std::thread([this] { WatchLoop(); }).detach();
  }

  void WatchLoop() {
    using Steady = std::chrono::steady_clock;
    uint64_t seenEpoch = 0;
    bool held = false;
    bool reported = false;
    Steady::time_point heldSince;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::vector<pid_t> holderThreads;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!HeldLocked()) {
          held = false;
          continue;
        }
        holderThreads = HolderThreadsLocked();
      }
      bool working = false;
      for (const pid_t tid : holderThreads) working = working || !ThreadAsleep(tid);
      if (working) {
        held = false;
        continue;
      }
      Stall stall;
      StallHandler handler;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!HeldLocked()) {
          held = false;
          continue;
        }
        if (!held || epoch != seenEpoch) {
          held = true;
          reported = false;
          seenEpoch = epoch;
          heldSince = Steady::now();
          continue;
        }
        const auto heldFor = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - heldSince);
        if (reported || static_cast<Time>(heldFor.count()) < stallBound) continue;
        reported = true;
        stall.virtualNow = virtualNow;
        stall.heldFor = static_cast<Time>(heldFor.count());
        stall.holders = HoldersLocked();
        handler = stallHandler;
      }
      if (handler) {
        handler(stall);
      } else {
        std::fprintf(stderr, "clock: virtual time held at %llu ns for %llu ms of real time while a wait is due, by:\n%s",
                     static_cast<unsigned long long>(stall.virtualNow),
                     static_cast<unsigned long long>(stall.heldFor / kMillisecond), stall.holders.c_str());
      }
    }
  }

  // Takes `w` off the list and lets its thread run.
  void WakeLocked(size_t index) {
    Waiter* w = waiters[index];
    waiters.erase(waiters.begin() + static_cast<std::ptrdiff_t>(index));
    if (w->counted) --waiting;
    if (w->dispatcher) dispatcherAwake = true;
    w->thread->inWait = false;
    w->woken = true;
    w->word.store(1, std::memory_order_relaxed);
    // The calling thread runs already: no wake for itself.
    if (w->thread != &tRegistration) pendingWakes.push_back(&w->word);
  }

  // Gives up the lock, then wakes the threads woken under it. A woken
  // waiter may have returned already; its word's address is then only
  // passed to the kernel, which wakes nobody there or a waiter that looks
  // at its own word again.
  void ReleaseLocked(std::unique_lock<std::mutex>& lock) {
    std::vector<std::atomic<uint32_t>*> wakes;
    wakes.swap(pendingWakes);
    lock.unlock();
    for (std::atomic<uint32_t>* word : wakes) FutexWake(word);
  }

  // Whether `w` must run now: its condition holds (its effects are taken
  // for it), its deadline has come, or (the dispatcher in real time) a
  // callback was scheduled before the time it sleeps until.
  bool DueLocked(Waiter& w) {
    if (w.dispatcher) {
      return DispatchDueLocked() || (mode == ClockMode::Real && FirstScheduledLocked() < w.deadline);
    }
    if (w.ready != nullptr && (*w.ready)()) {
      w.satisfied = true;
      return true;
    }
    return w.deadline != kForever && NowLocked() >= w.deadline;
  }

  // Looks at every sleeping waiter and wakes those that must run.
  void WakeDueLocked() {
    ++epoch;
    for (size_t i = 0; i < waiters.size();) {
      if (DueLocked(*waiters[i])) {
        WakeLocked(i);
      } else {
        ++i;
      }
    }
  }

  // Virtual time moves on only when no participant can run: then to the
  // earliest deadline, waking whoever is due there.
  void MaybeAdvanceLocked() {
    if (mode != ClockMode::Virtual || participants == 0 || waiting + idle < participants) return;
    const Time earliest = EarliestDeadlineLocked();
    if (earliest == kForever) return;
    if (earliest > virtualNow) virtualNow = earliest;
    WakeDueLocked();
  }

  // After a change that waiters' conditions or the participant count may
  // read: wakes whoever it lets run, and moves time on if nobody can.
  void SettleLocked() {
    WakeDueLocked();
    MaybeAdvanceLocked();
  }

  // Wakes every waiter to look again (the mode changed).
  void WakeEveryoneLocked() {
    ++epoch;
    while (!waiters.empty()) WakeLocked(waiters.size() - 1);
  }

  // One wait: sleeps until woken or, in real time, the deadline. True when
  // `ready` was found to hold for this thread while it slept.
  bool WaitStepLocked(std::unique_lock<std::mutex>& lock, Time deadline, const std::function<bool()>* ready,
                      bool dispatcher = false) {
    JoinLocked();
    Waiter w;
    w.thread = &tRegistration;
    w.ready = ready;
    w.deadline = deadline;
    w.dispatcher = dispatcher;
    w.counted = tRegistration.idleDepth == 0;
    tRegistration.inWait = true;
    if (w.counted) ++waiting;
    waiters.push_back(&w);
    // The dispatcher no longer reaches its safe point soon: the work it
    // would do there is offered to the waiters that take it otherwise.
    const bool innerDispatcherWait = !dispatcher && &tRegistration == dispatcherThread;
    if (dispatcher) dispatcherAwake = false;
    if (innerDispatcherWait) ++dispatcherInnerWaits;
    if (dispatcher || innerDispatcherWait) WakeDueLocked();
    MaybeAdvanceLocked();
    while (!w.woken) {
      const bool timed = mode == ClockMode::Real && deadline != kForever;
      const auto until = realStart + std::chrono::nanoseconds(deadline);
      ReleaseLocked(lock);
      bool timedOut = false;
      if (!timed) {
        FutexWait(&w.word, nullptr);
      } else {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds(0)) {
          timedOut = true;
        } else {
          const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
          timespec relative{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
          FutexWait(&w.word, &relative);
        }
      }
      lock.lock();
      if (!w.woken && (timedOut || (timed && std::chrono::steady_clock::now() >= until))) {
        // Timed out in real time: off the list by itself.
        auto self = std::find(waiters.begin(), waiters.end(), &w);
        WakeLocked(static_cast<size_t>(self - waiters.begin()));
      }
    }
    if (innerDispatcherWait) --dispatcherInnerWaits;
    // Woken with others (its own deadline among theirs): they go too.
    if (!pendingWakes.empty()) {
      ReleaseLocked(lock);
      lock.lock();
    }
    return w.satisfied;
  }

  void QueueLocked(uint64_t id, Entry& entry) {
    entry.order = nextOrder++;
    queue.emplace(std::make_pair(entry.when, entry.order), id);
  }

  void DispatcherLoop() {
    std::unique_lock<std::mutex> lock(mutex);
    tRegistration.joined = true;  // counted when the thread was spawned
    tRegistration.name = "clock dispatcher";
    registered.insert(&tRegistration);
    dispatcherThread = &tRegistration;
    for (;;) {
      if (safePointDue && safePointDue()) {
        const std::function<void()> run = safePointRun;
        ReleaseLocked(lock);
        run();
        lock.lock();
        continue;
      }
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
        ReleaseLocked(lock);
        callback();
        lock.lock();
        dispatcherRunning = false;
        SettleLocked();
        continue;
      }
      WaitStepLocked(lock, FirstScheduledLocked(), nullptr, true);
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
  state_->WakeEveryoneLocked();
  state_->ReleaseLocked(lock);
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
    if (state_->WaitStepLocked(lock, deadline, &ready)) return true;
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
  state_->SettleLocked();
  state_->ReleaseLocked(lock);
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
  state_->SettleLocked();
  state_->ReleaseLocked(lock);
  return id;
}

bool Clock::Cancel(uint64_t id) {
  auto lock = Lock();
  auto found = state_->entries.find(id);
  if (found == state_->entries.end()) return false;
  state_->queue.erase(std::make_pair(found->second.when, found->second.order));
  state_->entries.erase(found);
  state_->SettleLocked();
  state_->ReleaseLocked(lock);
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
  state_->SettleLocked();
  state_->ReleaseLocked(lock);
}

void Clock::WaitDispatcherIdle() {
  WaitUntil(kForever, [s = state_] {
    return !s->dispatcherRunning &&
           (s->queue.empty() || s->queue.begin()->first.first > s->NowLocked());
  });
}

void Clock::SetDispatcherSafePoint(std::function<bool()> due, std::function<void()> run) {
  auto lock = Lock();
  state_->safePointDue = std::move(due);
  state_->safePointRun = std::move(run);
}

bool Clock::DispatcherReachesSafePointLocked() const {
  return state_->dispatcherStarted && state_->dispatcherThread != nullptr && state_->dispatcherAwake &&
         state_->dispatcherInnerWaits == 0;
}

void Clock::Join() {
  auto lock = Lock();
  state_->JoinLocked();
}

void Clock::Leave() {
  auto lock = Lock();
  if (!tRegistration.joined) return;
  tRegistration.joined = false;
  state_->registered.erase(&tRegistration);
  --state_->participants;
  state_->SettleLocked();
  state_->ReleaseLocked(lock);
}

void Clock::SpawnParticipant(std::function<void()> body) { StartParticipant(std::move(body)).detach(); }

std::thread Clock::StartParticipant(std::function<void()> body) {
  {
    auto lock = Lock();
    ++state_->participants;
    state_->StartWatchLocked();
  }
  return std::thread([s = state_, body = std::move(body)] {
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      tRegistration.joined = true;
      s->registered.insert(&tRegistration);
    }
    body();
  });
}

Clock::IdleScope::IdleScope() {
  Clock& clock = Get();
  auto lock = clock.Lock();
  clock.state_->JoinLocked();
  if (tRegistration.idleDepth++ == 0) ++clock.state_->idle;
  clock.state_->MaybeAdvanceLocked();
  clock.state_->ReleaseLocked(lock);
}

Clock::IdleScope::~IdleScope() {
  Clock& clock = Get();
  auto lock = clock.Lock();
  if (--tRegistration.idleDepth == 0) --clock.state_->idle;
}

void Clock::SetStallReport(Time bound, StallHandler handler) {
  auto lock = Lock();
  state_->stallBound = bound;
  state_->stallHandler = std::move(handler);
}

void Clock::NameThread(const std::string& name) {
  Clock& clock = Get();
  auto lock = clock.Lock();
  tRegistration.name = name;
}

}  // namespace kernel
