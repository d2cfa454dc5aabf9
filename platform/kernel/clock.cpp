// The one clock: virtual and real time, the participant count that decides
// when virtual time may advance, and the dispatcher thread that runs
// scheduled callbacks in (deadline, scheduling order).
#include "platform/kernel/clock.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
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
    registered.insert(&tRegistration);
    StartWatchLocked();
  }

  // Virtual time must advance (a waiter's deadline is finite) and cannot
  // (some participant neither waits nor is idle).
  bool HeldLocked() const {
    return mode == ClockMode::Virtual && participants > waiting + idle && !deadlines.empty() &&
           *deadlines.begin() != kForever;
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
    const bool counted = tRegistration.idleDepth == 0;
    tRegistration.inWait = true;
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
    tRegistration.inWait = false;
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
  state_->registered.erase(&tRegistration);
  --state_->participants;
  state_->WakeAllLocked();
}

void Clock::SpawnParticipant(std::function<void()> body) {
  {
    auto lock = Lock();
    ++state_->participants;
  }
  std::thread([s = state_, body = std::move(body)] {
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      tRegistration.joined = true;
      s->registered.insert(&tRegistration);
    }
    body();
  }).detach();
}

Clock::IdleScope::IdleScope() {
  Clock& clock = Get();
  auto lock = clock.Lock();
  clock.state_->JoinLocked();
  if (tRegistration.idleDepth++ == 0) ++clock.state_->idle;
  clock.state_->MaybeAdvanceLocked();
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
