// Debugger output.
#include "platform/win32/system/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void OutputDebugStringA(LPCSTR text) {
  // Evaluated once, on the first call; changing the variable later in the process has no effect.
  static const bool wanted = [] {
    const char* value = std::getenv("TAMSO_DEBUG_OUTPUT");
    return value && std::strcmp(value, "1") == 0;
  }();
  if (wanted && text) std::fputs(text, stderr);
}
