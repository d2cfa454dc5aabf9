// Handle table, events, semaphores and waits. One lock guards every
// waitable object; waits are waits on the one clock (real or virtual time),
// and a signal wakes every waiter of the clock, each re-checks its own
// objects. That keeps multi-object waits simple and exact.
#include "platform/win32/kernel_objects.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/win32/drives.h"
#include "platform/win32/machine_semaphores.h"

namespace {

// Guards the table and every object's state. Taken inside the clock's lock
// (a wait's condition), so it is never held while the clock is called.
std::mutex g_lock;

void WakeWaiters() { kernel::Clock::Get().Notify(); }

class Waitable : public win32::KernelObject {
 public:
  // Caller holds g_lock. True when a wait can take the object now.
  virtual bool Ready() const = 0;
  // Caller holds g_lock; the object was Ready. Takes it.
  virtual void Take() = 0;
};

class Event : public Waitable {
 public:
  Event(bool manual, bool signalled) : manual_(manual), signalled_(signalled) {}
  bool Ready() const override { return signalled_; }
  void Take() override {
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
  bool Ready() const override { return count_ > 0; }
  void Take() override { --count_; }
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

std::map<uintptr_t, std::shared_ptr<win32::KernelObject>> g_handles;
std::map<std::string, std::weak_ptr<Semaphore>> g_namedSemaphores;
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

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> waitables;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (DWORD i = 0; i < count; ++i) {
      auto w = FindAs<Waitable>(objects[i]);
      if (!w) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      waitables.push_back(std::move(w));
    }
  }
  kernel::Clock& clock = kernel::Clock::Get();
  const kernel::Clock::Time deadline =
      milliseconds == INFINITE ? kernel::Clock::kForever
                               : clock.Now() + static_cast<kernel::Clock::Time>(milliseconds) * kernel::Clock::kMillisecond;
  DWORD result = WAIT_TIMEOUT;
  // The condition is looked at once more when the time runs out, so a
  // signal that comes with the time-out is taken.
  clock.WaitUntil(deadline, [&] {
    std::lock_guard<std::mutex> hold(g_lock);
    if (waitAll) {
      for (auto& w : waitables) {
        if (!w->Ready()) return false;
      }
      for (auto& w : waitables) w->Take();
      result = WAIT_OBJECT_0;
      return true;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (waitables[i]->Ready()) {
        waitables[i]->Take();
        result = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    return false;
  });
  return result;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (DWORD shared = WAIT_FAILED; win32::WaitMachineSemaphore(object, milliseconds, &shared)) return shared;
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
