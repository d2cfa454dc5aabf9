// The per-user runtime folder: where a user's running machine keeps its
// root (registry database, drives, request socket) and where each process
// with windows serves its window socket. It belongs to that user and
// nobody else may reach into it.
#pragma once

#include <string>

namespace win32 {

// $XDG_RUNTIME_DIR/tamso when that variable names an absolute folder,
// else /tmp/tamso-<uid>.
std::string UserRuntimeFolderPath();

// Creates `folder` (mode 0700; its parent must be there) or checks the one
// that is there: a real folder (not a symbolic link), owned by this user,
// with no access for group or others. Empty when it may be used, else what
// is wrong with it and what the user can do, in one line. A folder in a
// shared place that another user made first is refused, never taken over.
[[nodiscard]] std::string PrepareUserRuntimeFolder(const std::string& folder);

}  // namespace win32
