// Windows profile (INI) files: GetPrivateProfileSectionA over a file of
// the program's drives or folders (files.h's paths).
//
// A file is lines of text; "[name]" opens a section (the name compared
// without regard to ASCII case, blanks around it ignored; the first section
// of a name is the one read); the section's lines are the lines up to the
// next section, each with its leading and trailing blanks removed, empty
// lines and comment lines (";" first) left out. Line ends may be CR LF.
// Files larger than kMaxProfileFileBytes are not read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/base/win_types.h"

// The lines of section `appName` of the file, each NUL-terminated, the
// whole ended by one more NUL. Returns the count of characters written
// without that last NUL. A section that does not fit is cut at a line
// end or within a line, still ending in two NULs, and the result is
// size - 2. No file or no such section: 0 and an empty list.
DWORD GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size, LPCSTR fileName);
#define GetPrivateProfileSection GetPrivateProfileSectionA

namespace win32 {

inline constexpr size_t kMaxProfileFileBytes = 1 << 20;

// The lines of the section `name` in the text of a profile file, as above;
// nothing when the text has no such section.
std::optional<std::vector<std::string>> ProfileSectionLines(std::string_view text, std::string_view name);

}  // namespace win32
