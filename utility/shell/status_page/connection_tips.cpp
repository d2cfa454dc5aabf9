// The troubleshooting tips' files: the section of each connection problem,
// the file of each language and the values of a section's lines; see
// connection_tips.h. The status page shows them (your_connection_tips.cpp).
#include "utility/shell/status_page/connection_tips.h"

#include <cstring>
#include <iterator>

// Maps a problem number to its section and a language index to its file, and cuts a section's
// lines into values; the three functions share no state.
std::string TipSectionName(int section) {
  switch (section) {
    case 0: return "000";
    case 1: return "001";
    case 10: return "010";
    case 21: return "021";
    case 100: return "100";
    default: return {};
  }
}

const char* TipFileName(int languageIndex) {
  static const char* const kNames[] = {"\\lang\\en.ini",  "\\lang\\fre.ini", "\\lang\\ger.ini", "\\lang\\jap.ini",
                                       "\\lang\\kor.ini", "\\lang\\spa.ini", "\\lang\\dut.ini", "\\lang\\ita.ini",
                                       "\\lang\\tch.ini", "\\lang\\sch.ini"};
  // An index outside the table falls back to the first name.
  if (languageIndex < 0 || languageIndex >= static_cast<int>(std::size(kNames))) return kNames[0];
  return kNames[languageIndex];
}

std::vector<std::string> TipValues(const char* lines, size_t size) {
  std::vector<std::string> values;
  size_t at = 0;
  while (at < size && lines[at] != '\0') {
    const size_t length = strnlen(lines + at, size - at);
    const std::string line(lines + at, length);
    // Steps over the line's NUL; a second NUL there ends the loop.
    at += length + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      values.emplace_back();
      continue;
    }
    // Skips repeated equals signs: "a==b=c" gives "b". A line with nothing after them still adds
    // an empty value, so later values keep their positions.
    const size_t begin = line.find_first_not_of('=', equals);
    if (begin == std::string::npos) {
      values.emplace_back();
      continue;
    }
    const size_t end = line.find('=', begin);
    values.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
  }
  return values;
}
