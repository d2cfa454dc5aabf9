// The timer table of the GUI thread and the source on the one clock; see
// window_timers.h.
#include "platform/afx/messages/window_timers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <map>
#include <mutex>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/kernel/clock/clock.h"

namespace afx {

namespace {

// The one clock: its time in milliseconds, and a callback scheduled on it at
// the next due time, which hands FireDueTimers to the GUI thread (as a
// queued call in whatever loop runs there).
class ClockTimeSource : public TimeSource {
 public:
  // The division rounds down, so a timer is not seen as due before its full millisecond is
  // reached.
  uint64_t NowMs() const override { return kernel::Clock::Get().Now() / kernel::Clock::kMillisecond; }
  void WakeAt(uint64_t dueMs) override {
    kernel::Clock& clock = kernel::Clock::Get();
    // At most one wake-up is pending, so the earlier one is cancelled before its id is
    // overwritten.
    if (scheduled_ != 0) clock.Cancel(scheduled_);
    scheduled_ = 0;
    if (dueMs == UINT64_MAX || QCoreApplication::instance() == nullptr) return;
    // Compares by division because the product itself could overflow; a time too large for
    // nanoseconds becomes kForever.
    const uint64_t dueNs = dueMs > UINT64_MAX / kernel::Clock::kMillisecond ? kernel::Clock::kForever
                                                                            : dueMs * kernel::Clock::kMillisecond;
    scheduled_ = clock.ScheduleAt(dueNs, [] {
      // Looked up again because the application may have gone since the wake-up was scheduled.
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { FireDueTimers(); }, Qt::QueuedConnection);
      NoteGuiThreadWork();
    });
  }

 private:
  uint64_t scheduled_ = 0;  // the clock's id of the pending wake-up
};

// A period of 0 runs at the shortest period, as on Windows.
constexpr uint64_t kMinimumPeriodMs = 10;

struct Timer {
  uint64_t due;
  uint64_t period;
  // Tells this setting of the timer from earlier ones under the same key, so a tick queued for an
  // old setting can be recognised.
  uint64_t generation;
  // While true, a WM_TIMER is waiting for delivery, and both FireDueTimers and ScheduleLocked pass
  // the timer over.
  bool queued = false;
};

using TimerKey = std::pair<uintptr_t, UINT_PTR>;

struct TimerTable {
  // Not recursive: code holding it must not call the public functions below, which lock it again.
  std::mutex mutex;
  std::map<TimerKey, Timer> timers;
  uint64_t nextGeneration = 1;
  TimeSource* source = nullptr;
};

TimerTable& table() {
  // Never freed, so it stays usable while other statics are destroyed at exit.
  static TimerTable* t = new TimerTable;
  return *t;
}

ClockTimeSource& clockTime() {
  static ClockTimeSource* source = new ClockTimeSource;
  return *source;
}

TimeSource& SourceLocked(TimerTable& t) { return t.source != nullptr ? *t.source : clockTime(); }

// Caller holds the table's lock.
void ScheduleLocked(TimerTable& t) {
  // Stays at UINT64_MAX when no timer is waiting, which cancels the source's wake-up.
  uint64_t next = UINT64_MAX;
  for (const auto& [key, timer] : t.timers)
    if (!timer.queued && timer.due < next) next = timer.due;
  SourceLocked(t).WakeAt(next);
}

// Called on delivery of a queued WM_TIMER: still the same timer?
bool TakeQueued(const TimerKey& key, uint64_t generation) {
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.timers.find(key);
  // If a timer of generation 1 is queued and then set again as generation 2, the old tick is
  // dropped here and the new timer is left untouched.
  if (it == t.timers.end() || it->second.generation != generation) return false;
  it->second.queued = false;
  const uint64_t now = SourceLocked(t).NowMs();
  // With period 100, a tick queued at 1000 sets due to 1100. Delivered at 1350, it moves due to
  // 1350, so one tick follows instead of those for 1100, 1200 and 1300.
  if (it->second.due < now) it->second.due = now;  // no backlog after a slow loop
  ScheduleLocked(t);
  return true;
}

}  // namespace

void VirtualTimeSource::Advance(uint64_t ms) {
  const uint64_t target = now_ + ms;
  for (;;) {
    // Handles waiting ticks before time moves, so handlers read the time their tick was due and
    // timers they set count towards the next step.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (wake_ > target) break;
    // A wake-up may lie in the past; time must not run backwards.
    now_ = std::max(now_, wake_);
    // Cleared first, because FireDueTimers reschedules and stores the next deadline here. From
    // 2000 with a period of 2000, Advance(4000) stops at 4000 and 6000.
    wake_ = UINT64_MAX;
    FireDueTimers();
  }
  now_ = target;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void SetTimeSource(TimeSource* source) {
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  // The old time must be read and the old wake-up cancelled before the source is swapped.
  const uint64_t oldNow = SourceLocked(t).NowMs();
  SourceLocked(t).WakeAt(UINT64_MAX);
  t.source = source;
  const uint64_t newNow = SourceLocked(t).NowMs();
  // Carries over the time left: due 5300 at old time 5000 becomes new time plus 300. An overdue
  // timer is due at once.
  for (auto& [key, timer] : t.timers) timer.due = newNow + (timer.due > oldNow ? timer.due - oldNow : 0);
  ScheduleLocked(t);
}

TimeSource& CurrentTimeSource() {
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  return SourceLocked(t);
}

UINT_PTR SetWindowTimer(HWND hWnd, UINT_PTR id, UINT elapseMs) {
  if (hWnd == nullptr || !IsGuiThread()) return 0;
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  const uint64_t now = SourceLocked(t).NowMs();
  Timer& timer = t.timers[{reinterpret_cast<uintptr_t>(hWnd), id}];
  // An elapse of 0 is due immediately; the 10 ms minimum only spaces the ticks after it. The fresh
  // generation makes a tick still queued from an earlier setting stale.
  timer = Timer{now + elapseMs, elapseMs, t.nextGeneration++, false};
  ScheduleLocked(t);
  // 0 means failure, so id 0 answers 1, though the timer stays stored under 0.
  return id == 0 ? 1 : id;
}

bool KillWindowTimer(HWND hWnd, UINT_PTR id) {
  if (!IsGuiThread()) return false;
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  // Erasing the entry is enough to drop a queued tick: TakeQueued then finds no timer.
  const bool removed = t.timers.erase({reinterpret_cast<uintptr_t>(hWnd), id}) != 0;
  ScheduleLocked(t);
  return removed;
}

void KillWindowTimers(HWND hWnd) {
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  const uintptr_t window = reinterpret_cast<uintptr_t>(hWnd);
  for (auto it = t.timers.begin(); it != t.timers.end();)
    it = it->first.first == window ? t.timers.erase(it) : std::next(it);
  ScheduleLocked(t);
}

bool HasWindowTimer(HWND hWnd, UINT_PTR id) {
  TimerTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.timers.count({reinterpret_cast<uintptr_t>(hWnd), id}) != 0;
}

void FireDueTimers() {
  struct Due {
    TimerKey key;
    uint64_t generation;
  };
  // Collected under the lock and posted after it is released, since a failed post calls
  // KillWindowTimer, which takes the same mutex.
  std::vector<Due> due;
  {
    TimerTable& t = table();
    std::lock_guard lock(t.mutex);
    const uint64_t now = SourceLocked(t).NowMs();
    for (auto& [key, timer] : t.timers) {
      if (timer.queued || timer.due > now) continue;
      timer.queued = true;
      // Counted from now, not from the missed deadline: due 100, seen at 130 with period 50, gives
      // 180.
      timer.due = now + std::max<uint64_t>(timer.period, kMinimumPeriodMs);
      due.push_back({key, timer.generation});
    }
    ScheduleLocked(t);
  }
  for (const Due& d : due) {
    const TimerKey key = d.key;
    const uint64_t generation = d.generation;
    // The check captures copies, as it runs on delivery, when this list is gone. A timer whose
    // message cannot be queued is removed.
    if (!PostQueuedMessage(reinterpret_cast<HWND>(key.first), WM_TIMER, key.second, 0,
                           [key, generation] { return TakeQueued(key, generation); }))
      KillWindowTimer(reinterpret_cast<HWND>(key.first), key.second);
  }
}

}  // namespace afx
