// Processes of the program folder; see processes.h.
#include "platform/win32/processes/processes.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/files/files.h"
#include "platform/win32/processes/library_loader.h"

// Starts a program of the program folder and makes its end visible as a waitable handle.
// CreateProcessA splits the command line, resolves the first word to a file and spawns it with the
// remaining words as arguments. The process handle it returns is really an event, which a detached
// thread sets once waitpid has collected the child.
extern char** environ;

namespace {

// Quotes only switch blank-splitting off and on and are dropped, so x"y z"w becomes the single
// word xy zw. `inWord` lets "" count as an empty argument and makes a run of blanks one separator.
// An unclosed quote reaches to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCSTR currentDirectory, STARTUPINFOA*, PROCESS_INFORMATION* info) {
  std::vector<std::string> words = SplitCommandLine(commandLine != nullptr ? commandLine : "");
  if (applicationName != nullptr || words.empty() || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string program = win32::ResolveModulePath(words[0]);
  struct stat st {};
  if (program.empty() || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      access(program.c_str(), X_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  words[0] = program;
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must stay unchanged until the spawn is
  // done.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string folder = currentDirectory != nullptr ? win32::LocalPath(currentDirectory) : "";
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = -1;
  // posix_spawn returns the error number itself rather than setting errno.
  const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A manual-reset event stays signalled, so waits begun after the program has ended also succeed.
  HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The event outlives a close of the process handle until the program has
  // ended: the reaper holds a handle of its own.
  HANDLE reaperHandle = win32::AddHandle(win32::LookupHandle(ended));
  // Both values are captured by copy because the thread outlives this call. waitpid also keeps the
  // ended child from remaining a zombie.
  std::thread([child, reaperHandle] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    SetEvent(reaperHandle);
    CloseHandle(reaperHandle);
  }).detach();
  info->hProcess = ended;
  info->hThread = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  info->dwProcessId = static_cast<DWORD>(child);
  info->dwThreadId = static_cast<DWORD>(child);
  return TRUE;
}

