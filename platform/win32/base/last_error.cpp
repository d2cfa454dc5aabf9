// The per-thread last-error value of the Win32 calls.
#include "platform/win32/base/win_types.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }
