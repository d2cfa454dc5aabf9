// The SetupAPI INF calls over the INF parser; see setupapi_inf.h.
#include "platform/win32/inf/setupapi_inf.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/files/drives.h"
#include "platform/win32/files/files.h"
#include "platform/win32/inf/inf_file.h"

namespace {

// Serves INF handles, line look-ups, field reads and folder listings from parsed files held in
// memory. Opening a file parses it whole, checks its style and records a heap OpenInf in g_open;
// the pointer itself is the handle, and closing erases and frees it. The find calls fill an
// INFCONTEXT with the handle and two indexes, and LineOf turns those back into a line, checking
// the handle and both indexes again. g_mutex guards the set. The folder listing makes no handles:
// it parses a candidate, keeps its name if the style fits and drops the parse.
struct OpenInf {
  win32::InfFile file;
};

std::mutex g_mutex;
// Membership is tested by address, so a closed or foreign pointer is refused without being read.
std::set<const OpenInf*> g_open;

const OpenInf* Live(const void* handle) {
  std::lock_guard lock(g_mutex);
  const auto* inf = static_cast<const OpenInf*>(handle);
  return g_open.count(inf) != 0 ? inf : nullptr;
}

enum class ReadResult { kParsed, kMissing, kMalformed };

// Reads and parses a local file, refusing anything but a regular file of
// at most the parser's size.
ReadResult ReadInf(const std::string& local, std::optional<win32::InfFile>& file, unsigned* errorLine) {
  struct stat st {};
  // LocalPath gives an empty string for a path it refuses, such as one that climbs out of its
  // drive; that counts as missing, and so does a folder.
  if (local.empty() || stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::kMissing;
  // A file of exactly kMaxInfBytes still goes to the parser; a larger one is refused unread, with
  // *errorLine untouched.
  if (static_cast<uint64_t>(st.st_size) > win32::kMaxInfBytes) return ReadResult::kMalformed;
  std::ifstream in(local, std::ios::binary);
  if (!in) return ReadResult::kMissing;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  file = win32::InfFile::Parse(bytes, errorLine);
  return file ? ReadResult::kParsed : ReadResult::kMalformed;
}

// A file without a Win4 signature counts as old style. Both flags together accept either kind,
// while a style with neither bit accepts nothing, so the callers widen INF_STYLE_NONE to both
// flags first.
bool StyleAccepted(const win32::InfFile& file, DWORD style) {
  const bool win4 = file.IsWin4Style();
  return ((style & INF_STYLE_WIN4) != 0 && win4) || ((style & INF_STYLE_OLDNT) != 0 && !win4);
}

const win32::InfLine* LineOf(const INFCONTEXT* context) {
  if (context == nullptr) return nullptr;
  const OpenInf* inf = Live(context->Inf);
  if (inf == nullptr) return nullptr;
  const auto& sections = inf->file.Sections();
  // The indexes come from the caller's struct. Section is tested first because the second test
  // indexes by it.
  if (context->Section >= sections.size() || context->Line >= sections[context->Section].lines.size()) return nullptr;
  return &sections[context->Section].lines[context->Line];
}

}  // namespace

HINF SetupOpenInfFileA(PCSTR fileName, PCSTR infClass, DWORD infStyle, UINT* errorLine) {
  if (errorLine != nullptr) *errorLine = 0;
  if (fileName == nullptr || infClass != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<win32::InfFile> file;
  unsigned line = 0;
  switch (ReadInf(win32::LocalPath(fileName), file, &line)) {
    case ReadResult::kMissing: SetLastError(ERROR_FILE_NOT_FOUND); return INVALID_HANDLE_VALUE;
    case ReadResult::kMalformed:
      if (errorLine != nullptr) *errorLine = line;
      SetLastError(ERROR_GENERAL_SYNTAX);
      return INVALID_HANDLE_VALUE;
    case ReadResult::kParsed: break;
  }
  if (!StyleAccepted(*file, infStyle == INF_STYLE_NONE ? INF_STYLE_WIN4 | INF_STYLE_OLDNT : infStyle)) {
    SetLastError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  auto* inf = new OpenInf{std::move(*file)};
  std::lock_guard lock(g_mutex);
  g_open.insert(inf);
  return inf;
}

void SetupCloseInfFile(HINF inf) {
  std::lock_guard lock(g_mutex);
  auto* open = static_cast<OpenInf*>(inf);
  // erase returns 0 for a handle that is not in the set, and then nothing is freed.
  if (g_open.erase(open) != 0) delete open;
}

BOOL SetupFindFirstLineA(HINF inf, PCSTR section, PCSTR key, PINFCONTEXT context) {
  const OpenInf* open = Live(inf);
  if (open == nullptr || section == nullptr || context == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& sections = open->file.Sections();
  for (UINT s = 0; s < sections.size(); ++s) {
    if (!win32::EqualsNoCase(sections[s].name, section)) continue;
    for (UINT l = 0; l < sections[s].lines.size(); ++l) {
      const win32::InfLine& line = sections[s].lines[l];
      // A line without a key never matches a key search, although field 0 reads its first value.
      if (key != nullptr && !(line.hasKey && win32::EqualsNoCase(line.key, key))) continue;
      *context = {inf, inf, s, l};
      return TRUE;
    }
    // The parser joins sections of one name, so a later section cannot match. An empty section, a
    // missing one and an absent key all end in ERROR_LINE_NOT_FOUND.
    break;
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

BOOL SetupFindNextLine(const INFCONTEXT* contextIn, PINFCONTEXT contextOut) {
  if (LineOf(contextIn) == nullptr || contextOut == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const OpenInf* open = Live(contextIn->Inf);
  const INFCONTEXT next = {contextIn->Inf, contextIn->CurrentInf, contextIn->Section, contextIn->Line + 1};
  if (open == nullptr || next.Line >= open->file.Sections()[next.Section].lines.size()) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  *contextOut = next;
  return TRUE;
}

DWORD SetupGetFieldCount(const INFCONTEXT* context) {
  const win32::InfLine* line = LineOf(context);
  if (line == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The key is not counted: "k = a, b" gives 2.
  return static_cast<DWORD>(line->fields.size());
}

BOOL SetupGetStringFieldA(const INFCONTEXT* context, DWORD fieldIndex, LPSTR buffer, DWORD size,
                          DWORD* requiredSize) {
  const win32::InfLine* line = LineOf(context);
  if (line == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string* text = nullptr;
  if (fieldIndex == 0) {
    // On a line without a key, fields 0 and 1 both give the first value.
    text = line->hasKey ? &line->key : (line->fields.empty() ? nullptr : &line->fields[0]);
  } else if (fieldIndex <= line->fields.size()) {
    text = &line->fields[fieldIndex - 1];
  }
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(text->size() + 1);
  // Set before the buffer is judged, so a call that fails for a short buffer still learns the
  // size.
  if (requiredSize != nullptr) *requiredSize = needed;
  if (buffer == nullptr && size == 0) return TRUE;
  if (buffer == nullptr || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text->c_str(), needed);
  return TRUE;
}

BOOL SetupGetInfFileListA(PCSTR directoryPath, DWORD infStyle, LPSTR buffer, DWORD size,
                          DWORD* requiredSize) {
  std::string folder = directoryPath != nullptr ? directoryPath : "";
  if (directoryPath == nullptr) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    folder = std::string(windows) + "\\INF";
  }
  const std::string local = win32::LocalPath(folder);
  DIR* dir = local.empty() ? nullptr : opendir(local.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // A local file name may hold '\' or ':', which a Win32 path would read as separators.
    if (name.find_first_of("\\/:") != std::string::npos) continue;
    if (win32::MatchesWildcard(name, "*.inf")) names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order. The sort compares bytes, so NET1.INF comes before oem2.inf.
  std::sort(names.begin(), names.end());

  const DWORD style = infStyle == INF_STYLE_NONE ? INF_STYLE_WIN4 | INF_STYLE_OLDNT : infStyle;
  std::string list;
  for (const std::string& name : names) {
    std::optional<win32::InfFile> file;
    if (ReadInf(local + "/" + name, file, nullptr) != ReadResult::kParsed) continue;
    if (!StyleAccepted(*file, style)) continue;
    list += name;
    list += '\0';
  }
  // The closing empty name: two names of 8 characters take 9 + 9 + 1 = 19 bytes, and an empty list
  // takes 1.
  list += '\0';
  const DWORD needed = static_cast<DWORD>(list.size());
  if (requiredSize != nullptr) *requiredSize = needed;
  if (buffer == nullptr && size == 0) return TRUE;
  if (buffer == nullptr || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, list.data(), needed);
  return TRUE;
}
