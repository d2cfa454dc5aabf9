// The operating system's wireless configuration service "WZCSVC" as
// Windows XP and later have it: a service of the machine that runs from
// the machine's start, and that takes each wireless interface it sees for
// the first time under its own management. It keeps its per-interface
// settings under HKLM
// Software\Microsoft\WZCSVC\Parameters\Interfaces\<NetCfgInstanceId>, value
// "ControlFlags" (REG_DWORD): bit 0x8000 set while the service manages
// the interface, the low three bits the kind of network it connects to.
// A value already there is the machine's stored choice and stays.
// Windows 2000 and the 9x family have no such service.
#pragma once

#include <string>

#include "machine/system/machine_description.h"

namespace machine {

// The ControlFlags of an interface the service has just taken up: managed
// by the service (0x8000), connecting to any kind of network (2).
inline constexpr unsigned long kNewInterfaceControlFlags = 0x8000 | 0x0002;

// True on the systems that have the service.
bool HasWirelessConfigService(const OsVersion& version);

// At machine start: the service is registered (once) and running.
void StartWirelessConfigService(const OsVersion& version);

// A wireless interface has come up: the service records it as managed
// when it has no settings for it yet.
void TakeUpWirelessInterface(const OsVersion& version, const std::string& interfaceId);

}  // namespace machine
