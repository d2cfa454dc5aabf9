// RegisterDeviceNotificationA and UnregisterDeviceNotification: a window
// asks to hear when a device interface of one class arrives or goes.
//
// A registration keeps its recipient window and the interface class of its
// filter, a DEV_BROADCAST_DEVICEINTERFACE of at least 32 bytes with the
// device type DBT_DEVTYP_DEVICEINTERFACE (a shorter record or another device
// type is refused with ERROR_INVALID_DATA). Only window recipients are kept
// (DEVICE_NOTIFY_WINDOW_HANDLE); other recipient kinds are refused with
// ERROR_INVALID_PARAMETER. The window framework delivers WM_DEVICECHANGE to
// the registered windows of a class (afx::DeliverDeviceInterfaceEvent).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win32/base/guid.h"
#include "platform/win32/base/win_types.h"

typedef struct HDEVNOTIFY__* HDEVNOTIFY;

inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0000;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x0005;
// WM_DEVICECHANGE events (wParam).
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The header every device broadcast record starts with.
struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);

// A device interface: its class and, in a broadcast, the device's name
// (NUL-terminated, the record's dbcc_size covering it).
struct DEV_BROADCAST_DEVICEINTERFACE_A {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_devicetype) == 4);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid) == 12);
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) == 28);
typedef DEV_BROADCAST_DEVICEINTERFACE_A DEV_BROADCAST_DEVICEINTERFACE;

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID notificationFilter, DWORD flags);
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not registered.
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
#define RegisterDeviceNotification RegisterDeviceNotificationA

namespace win32 {

struct DeviceNotificationRegistration {
  HDEVNOTIFY handle;
  HWND recipient;
  GUID interfaceClass;
};

// The registrations of this process, in the order they were made.
std::vector<DeviceNotificationRegistration> DeviceNotificationRegistrations();
// The windows registered for a class, each once, in registration order.
std::vector<HWND> DeviceInterfaceRecipients(const GUID& interfaceClass);

}  // namespace win32
