// The machine's drives and the Windows folder.
//
// Drive X: of a machine is the folder <machine root>/drive_x, the machine
// root being the folder of the registry database (win32::SetRegistryMachineRoot
// or $TAMSO_MACHINE_ROOT). "C:\WINDOWS\INF\OEM1.INF" is therefore
// <root>/drive_c/windows/inf/oem1.inf when that file exists: every element
// of a drive path is matched without regard to ASCII case against what the
// folder holds, and an 8.3 short name (short_names.h) names its long file.
// Elements that do not exist keep the letters they were given.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

// The Windows folder, "C:\WINDOWS": the length written without the NUL, or
// with a buffer too small the size needed including it.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
#define GetWindowsDirectory GetWindowsDirectoryA

namespace win32 {

// The machine root folder; empty when no registry database is configured.
std::string MachineRootFolder();

// Whether a path starts with a drive ("C:\" or "C:/").
bool IsDrivePath(const std::string& path);

// The local path of a drive path (see above); empty when the path is not a
// drive path, no machine root is configured, or an element is "." or "..",
// so that a drive path never leaves its drive.
std::string DrivePath(const std::string& path);

}  // namespace win32
