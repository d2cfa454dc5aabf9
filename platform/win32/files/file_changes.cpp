// DeleteFile and SetFileAttributes over unlink and chmod; see file_changes.h.
#include "platform/win32/files/file_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Maps errno to a Win32 code; values not listed become ERROR_INVALID_PARAMETER.
DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

BOOL DeleteFileA(LPCSTR path) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string local = win32::LocalPath(path);
  // lstat looks at a symbolic link itself, as unlink removes the link and not its target. A
  // dangling link can therefore be deleted.
  struct stat st {};
  if (local.empty() || lstat(local.c_str(), &st) != 0) {
    SetLastError(local.empty() ? ERROR_PATH_NOT_FOUND : ErrorOf(errno));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // unlink checks the folder's permissions, not the file's, so the read-only rule needs this test.
  // access follows links and would judge the target, hence the exception.
  if (access(local.c_str(), W_OK) != 0 && !S_ISLNK(st.st_mode)) {
    // A read-only file is not deleted, as on Windows.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(local.c_str()) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string local = win32::LocalPath(path);
  struct stat st {};
  if (local.empty() || stat(local.c_str(), &st) != 0) {
    SetLastError(local.empty() ? ERROR_PATH_NOT_FOUND : ErrorOf(errno));
    return FALSE;
  }
  // Keeps the permission bits and drops the file type. Read-only turns 0666 into 0444; clearing it
  // then gives 0644, as only the owner's bit returns.
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (chmod(local.c_str(), mode) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}
