// The program's folder and the library's settings reader, which looks
// under the current user first and the machine second.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/base/win_types.h"

namespace tamsolib {

// The process's executable path (at most 512 characters) up to and
// including its last path separator.
std::string GetProgramDirectory();

// The first of these reads that succeeds gives the value into `out`
// (`*length` bytes in, the size read out): for the subkey "Software\VuZAzi"
// the current user's "Software\VuZAzi\<program folder name>", then the
// current user's subkey, then (for "Software\VuZAzi") the machine's folder
// subkey, then the machine's subkey. The first byte is 0 before each read;
// a text read is terminated within the buffer.
void ReadSetting(const char* subkey, const char* valueName, char* out, DWORD* length);

}  // namespace tamsolib
