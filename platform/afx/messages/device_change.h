// Device-interface events delivered to windows, as the system tells the
// windows registered with RegisterDeviceNotification: WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and, in lParam, a
// DEV_BROADCAST_DEVICEINTERFACE with the interface class and the device's
// name, valid while the message is handled.
#pragma once

#include <string>

#include "platform/afx/windows/afx_types.h"
#include "platform/win32/devices/device_notifications.h"

namespace afx {

// Sends the event to every window of this process registered for the
// class; from any thread (a window handles it on the GUI thread while the
// caller waits). Returns the number of windows that were sent it; 0 for an
// event other than arrival and removal.
int DeliverDeviceInterfaceEvent(WPARAM event, const GUID& interfaceClass, const std::string& deviceName);

}  // namespace afx
