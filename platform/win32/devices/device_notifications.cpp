// The table of device-interface notification registrations; see
// device_notifications.h.
#include "platform/win32/devices/device_notifications.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

struct RegistrationTable {
  // Guards both the registrations and the handle counter.
  std::mutex mutex;
  std::vector<win32::DeviceNotificationRegistration> registrations;
  // Starts above zero because a null handle means failure. It only counts up, so a removed
  // registration's handle is not handed out again.
  uintptr_t nextHandle = 0x1000;
};

RegistrationTable& table() {
  // Allocated once and never destroyed, so calls made from static destructors at exit still find a
  // valid table.
  static RegistrationTable* t = new RegistrationTable;
  return *t;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID notificationFilter, DWORD flags) {
  if (flags != DEVICE_NOTIFY_WINDOW_HANDLE || notificationFilter == nullptr) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return nullptr;
  }
  if (recipient == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The header first: it says how long the record is.
  DEV_BROADCAST_HDR header;
  std::memcpy(&header, notificationFilter, sizeof header);
  // A larger size is accepted, since a name may follow the fixed fields. A record claiming 28
  // bytes, which ends before dbcc_name, is refused.
  if (header.dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) ||
      header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const auto* filter = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(notificationFilter);
  RegistrationTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto handle = reinterpret_cast<HDEVNOTIFY>(t.nextHandle++);
  // Only the class is copied out of the filter, so the caller may release the record after the
  // call.
  t.registrations.push_back({handle, static_cast<HWND>(recipient), filter->dbcc_classguid});
  return handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
  RegistrationTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = std::find_if(t.registrations.begin(), t.registrations.end(),
                         [&](const win32::DeviceNotificationRegistration& r) { return r.handle == handle; });
  if (handle == nullptr || it == t.registrations.end()) {
    SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return FALSE;
  }
  t.registrations.erase(it);
  return TRUE;
}

namespace win32 {

// Returns a copy taken under the lock, so callers can walk it while other threads register or
// remove.
std::vector<DeviceNotificationRegistration> DeviceNotificationRegistrations() {
  RegistrationTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.registrations;
}

// Works on a snapshot. A window registered twice for a class appears once, and stays listed until
// both registrations are gone.
std::vector<HWND> DeviceInterfaceRecipients(const GUID& interfaceClass) {
  std::vector<HWND> recipients;
  for (const DeviceNotificationRegistration& r : DeviceNotificationRegistrations()) {
    if (r.interfaceClass == interfaceClass &&
        std::find(recipients.begin(), recipients.end(), r.recipient) == recipients.end())
      recipients.push_back(r.recipient);
  }
  return recipients;
}

}  // namespace win32
