// Choosing, creating and checking the machine root folder.
#include "machine/system/machine_root.h"

#include "platform/win32/files/user_runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace machine {

std::filesystem::path DefaultMachineRoot() { return win32::UserRuntimeFolderPath(); }

std::string PrepareMachineRoot(const std::filesystem::path& root) {
  const std::string name = root.string();
  // The default root is the user's runtime folder, which the processes
  // with windows share: its own stricter rules, the same for both.
  if (root == DefaultMachineRoot()) {
    std::error_code ec;
    if (root.has_parent_path()) std::filesystem::create_directories(root.parent_path(), ec);
    if (ec) return name + ": cannot create its parent folder: " + ec.message();
    return win32::PrepareUserRuntimeFolder(name);
  }
  std::error_code ec;
  if (root.has_parent_path()) std::filesystem::create_directories(root.parent_path(), ec);
  if (ec) return name + ": cannot create its parent folder: " + ec.message();
  if (mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
    return name + ": cannot be created: " + std::strerror(errno);
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) return name + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return name + ": is not a folder (or is a symbolic link)";
  if (st.st_uid != geteuid()) return name + ": belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return name + ": is writable by group or others";
  return {};
}

}  // namespace machine
