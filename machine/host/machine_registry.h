// The machine's registry as the host opens it at machine start: this
// process's registry calls go to the database in the machine root, and the
// facts of the machine that user mode reads from the registry are written
// there (the OS version behind GetVersionEx, under the key and value
// platform/win32/system/system_version.h names).
#pragma once

#include <string>

#include "machine/system/machine_description.h"

namespace machine {

// Empty on success, else what could not be written.
[[nodiscard]] std::string OpenMachineRegistry(const MachineDescription& description);

}  // namespace machine
