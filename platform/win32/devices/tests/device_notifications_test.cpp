// Device-interface notification registrations: a 32-byte interface filter
// with a window recipient is kept with its class until it is removed; short
// records, other device types, other recipient kinds and unknown handles
// are refused with their Win32 errors.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/devices/device_notifications.h"

namespace {

constexpr GUID kClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from kClass only in its last byte, so a comparison that stops short of the whole GUID
// would mix up the two classes.
constexpr GUID kOtherClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 9}};
// Made-up handle values: the registration table only stores and compares them, so no real window
// is needed.
const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5001));
const HWND kOtherWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5002));

// Builds a valid 32-byte filter with an empty name. The refusal test then spoils single fields of
// it.
DEV_BROADCAST_DEVICEINTERFACE_A Filter(const GUID& interfaceClass) {
  DEV_BROADCAST_DEVICEINTERFACE_A filter;
  std::memset(&filter, 0, sizeof filter);
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = interfaceClass;
  return filter;
}

// The table belongs to the process, so the expected counts hold only if no earlier test left a
// registration behind. This test removes its own three at the end.
TEST(DeviceNotificationsTest, RegistrationsAreKeptByClassUntilRemoved) {
  DEV_BROADCAST_DEVICEINTERFACE_A filter = Filter(kClass);
  HDEVNOTIFY first = RegisterDeviceNotificationA(kWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  HDEVNOTIFY again = RegisterDeviceNotificationA(kWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  DEV_BROADCAST_DEVICEINTERFACE_A other = Filter(kOtherClass);
  HDEVNOTIFY second = RegisterDeviceNotificationA(kOtherWindow, &other, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, again);

  const auto registrations = win32::DeviceNotificationRegistrations();
  // Registering the same window and class twice keeps two entries with separate handles.
  ASSERT_EQ(registrations.size(), 3u);
  EXPECT_EQ(registrations[0].handle, first);
  EXPECT_EQ(registrations[0].recipient, kWindow);
  EXPECT_TRUE(registrations[0].interfaceClass == kClass);
  EXPECT_TRUE(registrations[2].interfaceClass == kOtherClass);
  EXPECT_EQ(win32::DeviceInterfaceRecipients(kClass), std::vector<HWND>{kWindow});  // each window once
  EXPECT_EQ(win32::DeviceInterfaceRecipients(kOtherClass), std::vector<HWND>{kOtherWindow});

  EXPECT_TRUE(UnregisterDeviceNotification(first));
  // The second registration still holds the window after the first is removed.
  EXPECT_EQ(win32::DeviceInterfaceRecipients(kClass), std::vector<HWND>{kWindow});
  EXPECT_TRUE(UnregisterDeviceNotification(again));
  EXPECT_TRUE(win32::DeviceInterfaceRecipients(kClass).empty());
  // Clears the error, so the value checked below must come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(UnregisterDeviceNotification(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(UnregisterDeviceNotification(second));
  EXPECT_TRUE(win32::DeviceNotificationRegistrations().empty());
}

TEST(DeviceNotificationsTest, MalformedRequestsAreRefused) {
  // Each case departs from a valid request in one place only, so the expected error can be tied to
  // that check.
  const struct {
    const char* why;
    DWORD size, deviceType, flags;
    bool filter;
    HWND recipient;
    DWORD error;
  } cases[] = {
      {"record shorter than an interface filter", 28, DBT_DEVTYP_DEVICEINTERFACE, DEVICE_NOTIFY_WINDOW_HANDLE, true,
       kWindow, ERROR_INVALID_DATA},
      {"a handle filter, not an interface one", 32, 6, DEVICE_NOTIFY_WINDOW_HANDLE, true, kWindow, ERROR_INVALID_DATA},
      {"a service recipient", 32, DBT_DEVTYP_DEVICEINTERFACE, 1, true, kWindow,
       static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
      {"no filter", 32, DBT_DEVTYP_DEVICEINTERFACE, DEVICE_NOTIFY_WINDOW_HANDLE, false, kWindow,
       static_cast<DWORD>(ERROR_INVALID_PARAMETER)},
      {"no window", 32, DBT_DEVTYP_DEVICEINTERFACE, DEVICE_NOTIFY_WINDOW_HANDLE, true, nullptr,
       ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    DEV_BROADCAST_DEVICEINTERFACE_A filter = Filter(kClass);
    // Only the claimed size changes; the buffer behind it is always a full 32 bytes. The value 28
    // is the offset of dbcc_name, so such a record covers the class but not the name.
    filter.dbcc_size = c.size;
    filter.dbcc_devicetype = c.deviceType;
    SetLastError(0);
    EXPECT_EQ(RegisterDeviceNotificationA(c.recipient, c.filter ? &filter : nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A refused request must leave no entry behind.
  EXPECT_TRUE(win32::DeviceNotificationRegistrations().empty());
  EXPECT_FALSE(UnregisterDeviceNotification(nullptr));
}

}  // namespace
