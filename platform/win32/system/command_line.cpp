// The process's command line; see command_line.h.
#include "platform/win32/system/command_line.h"

#include <mutex>

namespace {

// Keeps the command line both as separate arguments and as one joined text, replaced together
// under the mutex so that they always describe the same command line.
std::mutex g_mutex;
std::vector<std::string> g_arguments;
std::string g_text;

std::string Quoted(const std::string& argument) {
  // An empty argument is quoted too, or it would vanish between the spaces; a"b becomes "a\"b".
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

namespace win32 {

void SetCommandLine(const std::vector<std::string>& arguments) {
  std::lock_guard lock(g_mutex);
  g_arguments = arguments;
  g_text.clear();
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) g_text += ' ';
    g_text += Quoted(arguments[i]);
  }
}

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Takes no lock here, because the overload locks the same non-recursive mutex.
  SetCommandLine(arguments);
}

std::vector<std::string> CommandLineArguments() {
  std::lock_guard lock(g_mutex);
  return g_arguments;
}

}  // namespace win32

LPSTR GetCommandLineA() {
  std::lock_guard lock(g_mutex);
  // The pointer leads into g_text itself, so a later SetCommandLine can change or invalidate it.
  return g_text.data();
}
