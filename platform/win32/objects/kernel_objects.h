// Kernel objects of the user-mode layer: events, semaphores, mutexes and
// the handle table that also holds the device files of device_files.h.
// Waits and Sleep run on the one clock (platform/kernel/clock/clock.h), in real
// or virtual time. A second creation of a named semaphore or mutex opens
// the same object and reports ERROR_ALREADY_EXISTS; with a machine root the
// object is shared by the machine's processes (machine_objects.h), without
// one by the threads of the process. A wait that includes a machine-wide
// object looks at its objects every millisecond of real time.
#pragma once

#include "platform/win32/base/win_types.h"

#include <memory>

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// A mutex is owned by one thread at a time; its owner may wait on it again
// (each wait needs its release). Releasing a mutex another thread owns
// fails with ERROR_NOT_OWNER.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits on events, semaphores and mutexes: a signalled auto-reset event is
// reset, a semaphore's count taken and a mutex owned by the wait that
// returns for it. A mutex whose owning thread ended without releasing it
// is taken with WAIT_ABANDONED_0 + its index.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE object);
void Sleep(DWORD milliseconds);

namespace win32 {

// Base of every object the handle table holds.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called once when the last handle to the object is closed.
  virtual void OnLastClose() {}
};

// Enters an object into the handle table and returns its new handle.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null for a closed or foreign handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Number of open handles of the process (for leak checks in tests).
size_t OpenHandleCount();

}  // namespace win32
