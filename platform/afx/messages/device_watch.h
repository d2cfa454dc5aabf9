// The machine's network adapters coming and going, told to the windows of
// a program on its own as the system tells them: a thread looks at the
// machine once a second and, for each adapter that came or went since it
// last looked, delivers WM_DEVICECHANGE (DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE) to the windows registered for the NDIS LAN
// interface class (DeliverDeviceInterfaceEvent).
//
// An adapter is there while IP Helper lists it (its driver started) and the
// machine's host serves the machine: a host that was killed leaves its
// device tree and its socket file behind, but no adapter of that machine
// answers until a host runs it again. What is there when the watch starts
// is where it starts from: no event tells of it.
#pragma once

#include <set>
#include <string>

#include "platform/win32/base/guid.h"

namespace afx {

// The interface class of network adapters.
inline constexpr GUID kNdisLanInterfaceClass = {
    0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

// The adapters there now, by their interface names.
std::set<std::string> PresentNetworkAdapters();

// Starts the watch thread once per process; StopDeviceWatch ends it.
void StartDeviceWatch();
void StopDeviceWatch();

}  // namespace afx
