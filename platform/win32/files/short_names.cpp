// 8.3 aliases of a folder's entries; see short_names.h.
#include "platform/win32/files/short_names.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace {

// Works out the 8.3 aliases of a folder by listing it afresh on each call; nothing is cached or
// stored on disk. FolderShortNames sorts the names, sets aside those that fit 8.3 and numbers the
// rest, and ResolveFolderEntry searches that list. An alias can therefore change when entries are
// added or removed.
bool IsRefusedInShortName(unsigned char c) {
  return c <= ' ' || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr || c >= 0x7F;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The usable characters of a name part: refused ones become '_', spaces
// and dots are dropped.
std::string UsablePart(const std::string& part) {
  std::string out;
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '.') continue;
    // Bytes are judged one by one, so a UTF-8 letter of two bytes becomes two '_'.
    out += IsRefusedInShortName(c) ? '_' : static_cast<char>(std::toupper(c));
  }
  return out;
}

}  // namespace

namespace win32 {

bool FitsShortName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  const size_t dot = name.find('.');
  // Both searches give npos for a name without a dot, so only a second dot fails here.
  if (dot != name.rfind('.')) return false;
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : name)
    if (c != '.' && IsRefusedInShortName(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<ShortNameEntry> FolderShortNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order; sorting makes the numbers repeatable.
  std::sort(names.begin(), names.end());
  std::vector<ShortNameEntry> entries;
  std::map<std::string, unsigned> used;  // stem + extension -> last number
  std::vector<std::string> taken;
  // Names that fit are reserved before the first alias is made, so no alias can equal one of them,
  // wherever it sorts.
  for (const std::string& name : names)
    if (FitsShortName(name)) taken.push_back(Upper(name));
  for (const std::string& name : names) {
    if (FitsShortName(name)) {
      entries.push_back({name, ""});
      continue;
    }
    const size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".bashrc" has the base BASHRC and becomes "BASHRC~1".
    std::string base = UsablePart(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
    std::string ext = dot == std::string::npos || dot == 0 ? "" : UsablePart(name.substr(dot + 1));
    if (base.empty()) base = "_";
    if (ext.size() > 3) ext.resize(3);
    std::string alias;
    // The count belongs to the whole base, not its first six characters. "longfile1.txt" and
    // "longfile2.txt" both start at 1; the second finds LONGFI~1.TXT taken and gets LONGFI~2.TXT.
    // From 10 on, the longer number leaves five characters of the base.
    for (unsigned& n = used[base + "." + ext];;) {
      ++n;
      const std::string number = "~" + std::to_string(n);
      alias = base.substr(0, 8 - number.size()) + number + (ext.empty() ? "" : "." + ext);
      if (std::find(taken.begin(), taken.end(), alias) == taken.end()) break;
    }
    taken.push_back(alias);
    entries.push_back({name, alias});
  }
  return entries;
}

std::string ResolveFolderEntry(const std::string& folder, const std::string& name) {
  std::string byShortName;
  for (const ShortNameEntry& entry : FolderShortNames(folder)) {
    if (entry.longName == name) return entry.longName;
    if (EqualNoCase(entry.longName, name)) return entry.longName;
    // An alias match is only remembered, so a long name further on still wins over it.
    if (!entry.shortName.empty() && EqualNoCase(entry.shortName, name)) byShortName = entry.longName;
  }
  return byShortName;
}

}  // namespace win32
