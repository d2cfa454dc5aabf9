// The thread locale of the Win32 calls, derived from the POSIX locale of the
// process: LC_ALL, then LC_MESSAGES, then LANG decide (the first that is set
// and not empty), as the C library chooses the language of its messages.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

// The locale identifier of the calling thread. "C", "POSIX", an empty or an
// unknown locale give US English (0x0409).
LCID GetThreadLocale();

constexpr WORD PRIMARYLANGID(LANGID id) { return static_cast<WORD>(id & 0x3FF); }
constexpr WORD SUBLANGID(LANGID id) { return static_cast<WORD>(id >> 10); }
constexpr LANGID LANGIDFROMLCID(LCID id) { return static_cast<LANGID>(id & 0xFFFF); }

namespace win32 {

// The locale identifier of a POSIX locale name such as "fr_FR.UTF-8",
// "zh_TW" or "de"; the rules of GetThreadLocale.
LCID LocaleIdFromPosixName(const std::string& name);

}  // namespace win32
