// Windows profile files; see profile_files.h.
#include "platform/win32/files/profile_files.h"

#include <fstream>

#include "platform/win32/files/files.h"

namespace {

// Copies one section of a profile file into a caller's buffer as a list of NUL-terminated lines.
// The exported call reads the file into memory, ProfileSectionLines finds the section and copies
// its lines, and the call then packs them into the buffer, cutting what does not fit.
std::string_view Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    if (fold(x) != fold(y)) return false;
  }
  return true;
}

}  // namespace

namespace win32 {

std::optional<std::vector<std::string>> ProfileSectionLines(std::string_view text, std::string_view name) {
  const std::string_view wanted = Trimmed(name);
  std::optional<std::vector<std::string>> lines;
  bool inside = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    // The last line needs no '\n': end becomes the text's size and start then passes it, which
    // ends the loop.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.front() == '[') {
      if (inside) break;  // the first section of the name is the one read
      const size_t close = line.find(']');
      // Without a ']' the name runs to the line's end, so "[abc" opens section abc.
      const std::string_view section = Trimmed(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      if (SameName(section, wanted)) {
        inside = true;
        lines.emplace();
      }
      continue;
    }
    if (inside && !line.empty() && line.front() != ';') lines->emplace_back(line);
  }
  return lines;
}

}  // namespace win32

DWORD GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size, LPCSTR fileName) {
  if (returnedString == nullptr || size == 0) return 0;
  returnedString[0] = '\0';
  // Both NULs go in before anything can fail, so a return of 0 further down leaves an empty list.
  if (size > 1) returnedString[1] = '\0';
  if (appName == nullptr || fileName == nullptr) return 0;
  std::ifstream file(win32::LocalPath(fileName), std::ios::binary);
  if (!file) return 0;
  std::string text;
  // One byte above the limit is asked for, so a file that is too large shows by its count and is
  // refused whole.
  text.resize(win32::kMaxProfileFileBytes + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > win32::kMaxProfileFileBytes) return 0;
  const auto lines = win32::ProfileSectionLines(text, appName);
  if (!lines || lines->empty() || size < 2) return 0;
  // Room for the lines and their NULs, and the closing NUL.
  size_t used = 0;
  for (const std::string& line : *lines) {
    for (char c : line) {
      // Two places must stay free for the NULs after each character. With size 6, "key=abcdefgh"
      // stops at used 4: "key=" stays, places 4 and 5 become NUL and 4 is returned.
      if (used + 2 >= size) {
        returnedString[size - 2] = '\0';
        returnedString[size - 1] = '\0';
        return size - 2;
      }
      returnedString[used++] = c;
    }
    if (used + 2 > size) {
      returnedString[size - 2] = '\0';
      returnedString[size - 1] = '\0';
      return size - 2;
    }
    returnedString[used++] = '\0';
  }
  returnedString[used] = '\0';
  return static_cast<DWORD>(used);
}
