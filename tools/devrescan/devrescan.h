// devrescan: removes the present instances of the brand card, has the
// configuration manager re-enumerate the device tree so that the card is
// found and installed afresh, and when no card is there afterwards asks
// for one and waits up to 30 seconds for it.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

namespace devrescan {

inline constexpr const char* kPromptText = "Please insert your Wireless Lan Card now !";
inline constexpr const char* kPromptCaption = "Install Adapter";

// The present devices of every class (the class name only has to be one the
// system knows) whose first hardware ID holds the pattern; removed with
// `remove`. 0 for a class the system does not know.
int RemoveMatchingDevices(const char* className, const std::string& pattern, bool remove);
int CountMatchingDevices(const char* className, const std::string& pattern);

// Re-enumerates the device tree from its root, on the named machine (none:
// the local one); TRUE when the root was found and re-enumerated.
BOOL ReenumerateDevices(const char* machineName);

// The whole run (the program's main sequence); the exit code, always 0.
// The prompt is a message box shown by a thread of its own, so the caller's
// thread must not be the GUI thread.
int Run();

}  // namespace devrescan
