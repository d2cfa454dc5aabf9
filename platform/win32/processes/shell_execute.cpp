// ShellExecuteA over the programs of the program folder; see shell_execute.h.
#include "platform/win32/processes/shell_execute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/files/drives.h"
#include "platform/win32/files/files.h"
#include "platform/win32/processes/library_loader.h"

extern char** environ;

namespace {

// A started program's result: above 32, as Windows' instance values are.
constexpr intptr_t kStarted = 42;

HINSTANCE Result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  if (verb != nullptr && std::strcmp(verb, "open") != 0) return Result(SE_ERR_NOASSOC);
  if (file == nullptr) return Result(SE_ERR_FNF);
  // A drive path names its file; a bare name a program of the program folder.
  const std::string program = win32::IsDrivePath(file) ? win32::DrivePath(file) : win32::ResolveModulePath(file);
  struct stat st {};
  if (program.empty() || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0)
    return Result(SE_ERR_FNF);
  const std::string folder = directory != nullptr ? win32::LocalPath(directory) : "";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string argument = parameters != nullptr ? parameters : "";
  char* argv[] = {const_cast<char*>(program.c_str()), argument.empty() ? nullptr : argument.data(), nullptr};
  pid_t child = -1;
  const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return Result(SE_ERR_ACCESSDENIED);
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return Result(kStarted);
}
