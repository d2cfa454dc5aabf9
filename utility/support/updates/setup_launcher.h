// UpdatableDevice, the software an update check asks about: it describes
// itself by device information records and launches a setup program; its
// one kind SetupLauncher (Tamsoview itself, by its built-in record patched
// with its own file version); DeviceRecordSource, which fetches and parses
// a device's records; ExecuteFailure, a setup program that did not start.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "platform/win32/base/win_types.h"
#include "utility/support/updates/device_info_record.h"

class ExecuteFailure : public std::exception {
 public:
  explicit ExecuteFailure(uint32_t result) : result_(result) {}
  // What ShellExecuteA returned (32 or less).
  uint32_t Result() const { return result_; }
  const char* what() const noexcept override { return "the setup program could not be started"; }

 private:
  uint32_t result_;
};

class UpdatableDevice {
 public:
  virtual ~UpdatableDevice() = default;
  // Fills `bytes` with the record of that index; leaves them as they are
  // when the device has none.
  virtual void GetDeviceRecord(uint32_t index, std::vector<uint8_t>& bytes) = 0;
  virtual void LaunchSetup(uint32_t unused1, const char* path, uint32_t unused2) = 0;
};

// The built-in record of Tamsoview (69 bytes) with its two firmware
// version placeholders.
inline constexpr size_t kBuiltInRecordSize = 69;
extern const uint8_t kBuiltInDeviceRecord[kBuiltInRecordSize];

class SetupLauncher : public UpdatableDevice {
 public:
  SetupLauncher(HWND notifyWindow, UINT message, WPARAM wParam, LPARAM lParam)
      : notifyWindow_(notifyWindow), message_(message), wParam_(static_cast<uint32_t>(wParam)),
        lParam_(static_cast<uint32_t>(lParam)) {}
  // Index 0: the built-in record with both placeholders replaced by the
  // program's file version (0.0.0.0 when the program has none).
  void GetDeviceRecord(uint32_t index, std::vector<uint8_t>& bytes) override;
  // Runs the file in the temporary folder; ExecuteFailure when it does not
  // start; else the notification, when a window is set.
  void LaunchSetup(uint32_t unused1, const char* path, uint32_t unused2) override;

 private:
  HWND notifyWindow_;
  UINT message_;
  uint32_t wParam_, lParam_;
};

class DeviceRecordSource {
 public:
  explicit DeviceRecordSource(UpdatableDevice& device) : device_(device) {}
  // ProtocolFailure when the record of that index is missing or bad.
  DeviceInfoRecord FetchRecord(uint32_t index);
  void LaunchSetup(uint32_t unused1, const char* path, uint32_t unused2) { device_.LaunchSetup(unused1, path, unused2); }

 private:
  UpdatableDevice& device_;
};

// The four parts of the program's file version, each cut to its low byte;
// 0.0.0.0 without a version resource.
DottedQuad ProgramFileVersion();
