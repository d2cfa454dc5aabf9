// The troubleshooting tips' files: one section per connection problem
// ("000", "001", "010", "021", "100"), a title and pages of text in the
// values of its key=value lines, in the program folder's "lang" folder
// under a name chosen by the language index.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// At most this much of a section is read.
inline constexpr size_t kTipSectionBytes = 1024;

// The section's name for a problem number 0, 1, 10, 21 or 100; empty for
// any other number.
std::string TipSectionName(int section);

// The tip file's name ("\lang\en.ini", ...) for a language index.
const char* TipFileName(int languageIndex);

// The values of the lines of a section as the profile call returns them
// (each line NUL-terminated, the list ended by an empty line, at most
// `size` bytes): value 0 the title, then the pages. A value is the text
// after the key's "=" (more "=" right after it skipped) up to the next "="
// or the end of the line; a line without "=" gives an empty value.
std::vector<std::string> TipValues(const char* lines, size_t size);
