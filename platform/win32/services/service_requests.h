// The kernel-service requests of user mode to the host that runs the
// machine, over its request socket in the machine root: only the host's
// process can load and unload a driver, so the service manager of another
// process asks it here to start or stop a kernel driver's service. When no
// host serves the machine (no socket, or nobody answers on it) nothing is
// asked and the service manager only records the state.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

namespace win32 {

// ERROR_SUCCESS when the host started the service, else the error the
// service manager gives; false when no host serves the machine.
bool AskHostToStartService(const std::string& name, DWORD* error);
// False when no host serves the machine.
bool AskHostToStopService(const std::string& name);

}  // namespace win32
