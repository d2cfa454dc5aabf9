// The machine root: the folder that holds a machine's registry database,
// drives, device tree, sockets and air capture. It belongs to the user who
// runs the machine and nobody else may write into it.
#pragma once

#include <filesystem>
#include <string>

namespace machine {

// The user's runtime folder: $XDG_RUNTIME_DIR/tamso when that variable
// names an absolute folder, else /tmp/tamso-<uid>.
std::filesystem::path DefaultMachineRoot();

// Creates the root (mode 0700, parents as needed) or checks the one that
// is there: a real folder (not a symbolic link), owned by this user, not
// writable by group or others; the default root not reachable by them at
// all (win32::PrepareUserRuntimeFolder). Empty on success, else why not
// and what to do.
[[nodiscard]] std::string PrepareMachineRoot(const std::filesystem::path& root);

}  // namespace machine
