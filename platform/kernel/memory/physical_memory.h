// The host's physical memory as bus masters see it: every block of shared
// memory the environment has handed out, at its 32-bit physical address.
#pragma once

#include "platform/kernel/hardware/hardware.h"

namespace kernel {

PhysicalMemory& HostPhysicalMemory();

}  // namespace kernel
