// 8.3 short names of long file names, as a FAT or NTFS volume keeps them.
//
// A name that already fits 8.3 (up to eight characters, a dot and up to
// three, none of the characters short names refuse; letter case aside) has
// no short name of its own. Every other entry of a folder gets one: the
// first six usable characters of its base, "~", a number and the first three
// usable characters of its last extension, upper-cased; the entries sharing
// a stem are numbered 1, 2, ... in the order of their long names, so a
// folder's aliases stay the same while it keeps its entries.
#pragma once

#include <string>
#include <vector>

namespace win32 {

// Whether a name fits 8.3 without an alias.
bool FitsShortName(const std::string& name);

struct ShortNameEntry {
  std::string longName;
  std::string shortName;  // empty when the long name fits 8.3
};

// The aliases of a folder's entries (a local folder path).
std::vector<ShortNameEntry> FolderShortNames(const std::string& folder);

// The entry of a local folder named `name`, without regard to case, by its
// long name or its short name; empty when none.
std::string ResolveFolderEntry(const std::string& folder, const std::string& name);

}  // namespace win32
