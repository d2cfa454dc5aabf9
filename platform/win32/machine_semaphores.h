// Named semaphores shared by every process of the machine, as Windows
// shares a named object ("Global\ZpxLib") between the processes that open
// it. The object's state is a small file in the machine root
// (<root>/objects/, folder 0700, files 0600) locked while a call reads or
// changes it: the count, the maximum and the processes holding handles.
// A creation opens the object when a live process still holds a handle
// (ERROR_ALREADY_EXISTS) and makes it anew otherwise, so the object goes
// with its last handle, also when a holder died without closing it.
//
// CreateSemaphoreA of kernel_objects.h comes here for a named semaphore
// while a machine root is configured; without one a named semaphore is
// shared by the threads of the process only.
#pragma once

#include "platform/win32/kernel_objects.h"

#include <string>

namespace win32 {

// Creates or opens the machine's semaphore `name`; null with the error set
// when its state cannot be kept. Sets ERROR_ALREADY_EXISTS or ERROR_SUCCESS.
HANDLE CreateMachineSemaphore(LONG initialCount, LONG maximumCount, const std::string& name);
// True when `handle` is a machine semaphore; then `result` is what the call
// returns (the last error set as Win32 sets it).
bool ReleaseMachineSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount, BOOL* result);
bool WaitMachineSemaphore(HANDLE handle, DWORD milliseconds, DWORD* result);

}  // namespace win32
