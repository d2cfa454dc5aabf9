// Choosing, creating and checking the per-user runtime folder.
#include "platform/win32/files/user_runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win32 {

// Picks the place of the per-user folder and makes sure that only its user can reach it. The two
// functions share no state: a caller passes the path from the first to the second, and uses the
// folder only if the returned text is empty.
std::string UserRuntimeFolderPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/tamso";
  return "/tmp/tamso-" + std::to_string(geteuid());
}

std::string PrepareUserRuntimeFolder(const std::string& folder) {
  const std::string remedy = std::getenv("XDG_RUNTIME_DIR") != nullptr
                                 ? "remove it or correct it"
                                 : "remove it, or set XDG_RUNTIME_DIR to a folder of this user's";
  // An existing entry is no error yet; the checks below decide whether it can be used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return folder + ": cannot be created: " + std::strerror(errno);
  // Looked at through the folder itself: what is checked is what is used,
  // even if the name were changed meanwhile.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // O_DIRECTORY and O_NOFOLLOW make the open fail with one of these errors for a plain file or a
    // link.
    if (errno == ENOTDIR || errno == ELOOP)
      return folder + ": is a symbolic link or not a folder; " + remedy;
    return folder + ": cannot be opened: " + std::strerror(errno);
  }
  struct stat st {};
  const bool known = fstat(fd, &st) == 0;
  close(fd);
  if (!known) return folder + ": " + std::strerror(errno);
  if (st.st_uid != geteuid())
    return folder + ": belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
           std::to_string(geteuid()) + "), so it is not used; " + remedy;
  // Any bit for group or others refuses the folder: 0755 leaves 055 under this mask, 0700 leaves
  // 0.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    // The sticky and set-id bits are shown too, so 01777 reads "1777".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return folder + ": group or others can reach it (mode " + mode + "), so it is not used; make it 0700 (chmod 700 " +
           folder + ") or " + remedy;
  }
  return {};
}

}  // namespace win32
