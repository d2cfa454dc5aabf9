// GetTempPathA: the machine's temporary folder "C:\WINDOWS\TEMP\", made
// (the owner's alone, 0700) when it does not exist yet.
#pragma once

#include "platform/win32/base/win_types.h"

// The length written without the NUL; with a buffer too small the size
// needed including it; 0 when the machine has no drives (no machine root)
// or the folder cannot be made.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
#define GetTempPath GetTempPathA
