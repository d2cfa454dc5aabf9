// The device-tree requests of user mode to the host that runs the machine,
// over its request socket in the machine root: stopping the driver of an
// instance before it is removed, and re-enumerating the tree. Only the
// host's process can start and stop a driver; a process of its own asks it
// here. When no host serves the machine (no socket, or nobody answers on
// it) nothing is asked and the calls say so, and SetupAPI and the
// configuration manager work on the device tree alone.
#pragma once

#include <string>

namespace win32 {

enum class HostAnswer {
  kNoHost,    // no host serves the machine of this process
  kDone,      // the host did it
  kNoDevice,  // the host has no such instance
  kRefused,   // the host refused the request
};

HostAnswer AskHostToStopDevice(const std::string& instanceId);
// kRefused also when the driver did not come up.
HostAnswer AskHostToStartDevice(const std::string& instanceId);
HostAnswer AskHostToReenumerate();

}  // namespace win32
