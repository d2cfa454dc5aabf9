// Handle table, events, semaphores and waits. One lock guards every
// waitable object; waits are waits on the one clock (real or virtual time),
// and a signal wakes every waiter of the clock, each re-checks its own
// objects. That keeps multi-object waits simple and exact.
#include "platform/win32/objects/kernel_objects.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/kernel/clock/clock.h"
#include "platform/win32/files/drives.h"
#include "platform/win32/objects/machine_objects.h"

namespace {

// Guards the table and every object's state. Taken inside the clock's lock
// (a wait's condition), so it is never held while the clock is called.
std::mutex g_lock;

void WakeWaiters() { kernel::Clock::Get().Notify(); }

// The threads of the process that have waited or owned here, while they
// run: a thread's mark enters it at its first use and leaves when the
// thread ends (before a join of it returns), so a mutex whose owner ended
// is known at once to be abandoned. Marks are numbers never used again.
std::mutex& ThreadsLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<uint64_t>& LiveThreads() {
  static auto* live = new std::set<uint64_t>;
  return *live;
}
std::atomic<uint64_t> g_nextThreadMark{1};

struct ThreadMark {
  uint64_t id = g_nextThreadMark++;
  ThreadMark() {
    std::lock_guard<std::mutex> hold(ThreadsLock());
    LiveThreads().insert(id);
  }
  ~ThreadMark() {
    std::lock_guard<std::mutex> hold(ThreadsLock());
    LiveThreads().erase(id);
  }
};

// The calling thread, as a mutex records its owner.
uint64_t SelfThread() {
  thread_local ThreadMark mark;
  return mark.id;
}

bool ThreadOfProcessAlive(uint64_t mark) {
  std::lock_guard<std::mutex> hold(ThreadsLock());
  return LiveThreads().count(mark) != 0;
}

class Waitable : public win32::KernelObject {
 public:
  // Caller holds g_lock. Whether thread `self`'s wait can take the object
  // now: 0 not, 1 yes, 2 yes, an abandoned mutex.
  virtual int Ready(uint64_t self) const = 0;
  // Caller holds g_lock; the object was Ready. Takes it.
  virtual void Take(uint64_t self) = 0;
};

class Event : public Waitable {
 public:
  Event(bool manual, bool signalled) : manual_(manual), signalled_(signalled) {}
  int Ready(uint64_t) const override { return signalled_ ? 1 : 0; }
  void Take(uint64_t) override {
    if (!manual_) signalled_ = false;
  }
  void Set(bool on) { signalled_ = on; }

 private:
  bool manual_;
  bool signalled_;
};

class Semaphore : public Waitable {
 public:
  Semaphore(LONG count, LONG maximum, std::string name) : count_(count), maximum_(maximum), name_(std::move(name)) {}
  int Ready(uint64_t) const override { return count_ > 0 ? 1 : 0; }
  void Take(uint64_t) override { --count_; }
  bool Release(LONG n, LONG* previous) {
    if (n <= 0 || count_ + n > maximum_) return false;
    if (previous) *previous = count_;
    count_ += n;
    return true;
  }
  const std::string& Name() const { return name_; }

 private:
  LONG count_;
  LONG maximum_;
  std::string name_;
};

class Mutex : public Waitable {
 public:
  explicit Mutex(uint64_t owner) : owner_(owner), recursion_(owner != 0 ? 1 : 0) {}
  int Ready(uint64_t self) const override {
    if (owner_ == 0 || owner_ == self) return 1;
    return ThreadOfProcessAlive(owner_) ? 0 : 2;
  }
  void Take(uint64_t self) override {
    if (owner_ == self) {
      ++recursion_;
      return;
    }
    owner_ = self;
    recursion_ = 1;
  }
  bool Release(uint64_t self) {
    if (owner_ != self || owner_ == 0) return false;
    if (--recursion_ == 0) owner_ = 0;
    return true;
  }

 private:
  uint64_t owner_;
  LONG recursion_;
};

std::map<uintptr_t, std::shared_ptr<win32::KernelObject>> g_handles;
std::map<std::string, std::weak_ptr<Semaphore>> g_namedSemaphores;
std::map<std::string, std::weak_ptr<Mutex>> g_namedMutexes;
uintptr_t g_nextHandle = 0x1000;

HANDLE AddLocked(std::shared_ptr<win32::KernelObject> object) {
  uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  g_handles[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<win32::KernelObject> FindLocked(HANDLE handle) {
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_handles.end() ? nullptr : it->second;
}

template <typename T>
std::shared_ptr<T> FindAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindLocked(handle));
}

}  // namespace

namespace win32 {

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> hold(g_lock);
  return AddLocked(std::move(object));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  std::lock_guard<std::mutex> hold(g_lock);
  return FindLocked(handle);
}

size_t OpenHandleCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_handles.size();
}

}  // namespace win32

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  return win32::AddHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

static BOOL SetEventState(HANDLE handle, bool on) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto event = FindAs<Event>(handle);
    if (!event) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    event->Set(on);
  }
  if (on) WakeWaiters();
  return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A named semaphore belongs to the machine, shared by its processes.
  if (name && *name && !win32::MachineRootFolder().empty())
    return win32::CreateMachineSemaphore(initialCount, maximumCount, name);
  std::lock_guard<std::mutex> hold(g_lock);
  if (name && *name) {
    auto it = g_namedSemaphores.find(name);
    if (it != g_namedSemaphores.end()) {
      if (auto existing = it->second.lock()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return AddLocked(existing);
      }
    }
  }
  auto semaphore = std::make_shared<Semaphore>(initialCount, maximumCount, name ? name : "");
  if (name && *name) g_namedSemaphores[name] = semaphore;
  SetLastError(ERROR_SUCCESS);
  return AddLocked(semaphore);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount) {
  if (BOOL shared = FALSE; win32::ReleaseMachineSemaphore(handle, releaseCount, previousCount, &shared))
    return shared;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto semaphore = FindAs<Semaphore>(handle);
    if (!semaphore) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!semaphore->Release(releaseCount, previousCount)) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
  }
  WakeWaiters();
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  // A named mutex belongs to the machine, shared by its processes.
  if (name && *name && !win32::MachineRootFolder().empty())
    return win32::CreateMachineMutex(initialOwner != FALSE, name);
  std::lock_guard<std::mutex> hold(g_lock);
  if (name && *name) {
    auto it = g_namedMutexes.find(name);
    if (it != g_namedMutexes.end()) {
      if (auto existing = it->second.lock()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return AddLocked(existing);
      }
    }
  }
  auto mutex = std::make_shared<Mutex>(initialOwner ? SelfThread() : 0);
  if (name && *name) g_namedMutexes[name] = mutex;
  SetLastError(ERROR_SUCCESS);
  return AddLocked(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
  if (BOOL shared = FALSE; win32::ReleaseMachineMutex(handle, &shared)) return shared;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto mutex = FindAs<Mutex>(handle);
    if (!mutex) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!mutex->Release(SelfThread())) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
  }
  WakeWaiters();
  return TRUE;
}

namespace {

// One look at a wait's objects, under g_lock and with the machine
// objects' states locked: takes what the wait can take and gives the
// wait's result, or WAIT_TIMEOUT when it cannot end yet. `machine` is
// null when no object is a machine object.
DWORD TryWait(const std::vector<std::shared_ptr<Waitable>>& local, win32::MachineObjectSet* machine, bool waitAll,
              uint64_t self) {
  const size_t count = local.size();
  auto ready = [&](size_t i) { return machine && machine->IsMachine(i) ? machine->Ready(i) : local[i]->Ready(self); };
  auto take = [&](size_t i) {
    if (machine && machine->IsMachine(i)) {
      machine->Take(i);
    } else {
      local[i]->Take(self);
    }
  };
  if (waitAll) {
    bool abandoned = false;
    for (size_t i = 0; i < count; ++i) {
      const int r = ready(i);
      if (r == 0) return WAIT_TIMEOUT;
      abandoned = abandoned || r == 2;
    }
    for (size_t i = 0; i < count; ++i) take(i);
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
  }
  for (size_t i = 0; i < count; ++i) {
    if (const int r = ready(i)) {
      take(i);
      return DWORD(r == 2 ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + DWORD(i);
    }
  }
  return WAIT_TIMEOUT;
}

// A wait that includes machine objects: another process's release cannot
// wake it, so it looks again every millisecond of real time until it ends
// or its time is up.
DWORD WaitWithMachineObjects(const std::vector<std::shared_ptr<win32::KernelObject>>& objects,
                             const std::vector<std::shared_ptr<Waitable>>& local,
                             bool waitAll, DWORD milliseconds) {
  const uint64_t self = SelfThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      win32::MachineObjectSet machine(objects);
      if (!machine.Ok()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      const DWORD result = TryWait(local, &machine, waitAll, self);
      if (result != WAIT_TIMEOUT) {
        if (!machine.Commit()) {
          SetLastError(ERROR_ACCESS_DENIED);
          return WAIT_FAILED;
        }
        return result;
      }
    }
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    kernel::Clock::IdleScope idle;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<win32::KernelObject>> found;
  std::vector<std::shared_ptr<Waitable>> waitables;
  bool anyMachine = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (DWORD i = 0; i < count; ++i) {
      std::shared_ptr<win32::KernelObject> object = FindLocked(objects[i]);
      auto w = std::dynamic_pointer_cast<Waitable>(object);
      if (!w && !(object && win32::IsMachineObject(*object))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      anyMachine = anyMachine || !w;
      waitables.push_back(std::move(w));
      found.push_back(std::move(object));
    }
    // Waiting for all of one object twice is no wait Windows allows.
    if (waitAll) {
      for (DWORD i = 0; i < count; ++i)
        for (DWORD j = i + 1; j < count; ++j)
          if (found[i] == found[j]) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
          }
    }
  }
  if (anyMachine) return WaitWithMachineObjects(found, waitables, waitAll != FALSE, milliseconds);
  const uint64_t self = SelfThread();
  kernel::Clock& clock = kernel::Clock::Get();
  const kernel::Clock::Time deadline =
      milliseconds == INFINITE ? kernel::Clock::kForever
                               : clock.Now() + static_cast<kernel::Clock::Time>(milliseconds) * kernel::Clock::kMillisecond;
  DWORD result = WAIT_TIMEOUT;
  // The condition is looked at once more when the time runs out, so a
  // signal that comes with the time-out is taken.
  clock.WaitUntil(deadline, [&] {
    std::lock_guard<std::mutex> hold(g_lock);
    result = TryWait(waitables, nullptr, waitAll != FALSE, self);
    return result != WAIT_TIMEOUT;
  });
  return result;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<win32::KernelObject> object;
  bool last = true;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    g_handles.erase(it);
    for (auto& [value, other] : g_handles) {
      if (other == object) last = false;
    }
  }
  // Outside the lock: a device's close may complete I/O and signal events.
  if (last) object->OnLastClose();
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  kernel::Clock::Get().SleepFor(static_cast<kernel::Clock::Time>(milliseconds) * kernel::Clock::kMillisecond);
}
