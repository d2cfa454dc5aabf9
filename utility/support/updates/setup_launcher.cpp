// SetupLauncher and DeviceRecordSource; see setup_launcher.h.
#include "utility/support/updates/setup_launcher.h"

#include <algorithm>
#include <cstring>

#include "platform/afx/windows/wnd.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/processes/shell_execute.h"
#include "platform/win32/files/temp_folder.h"
#include "platform/win32/resources/version_info.h"

// clang-format off
const uint8_t kBuiltInDeviceRecord[kBuiltInRecordSize] = {
    'A', 'H', 'D', 'R', 0x00, 0x20, 0x01, 0x02, 0x00, 0x45, 0xFF, 0xFB,
    0x01, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x0A, 'U', 'p', 'd', 'a', 't', 'e', ' ', 'A', 'p', 'p',
    'A', 'S', 'U', 'B', 0x00, 0x19, 0x00, 0x01,
    0x01, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'e', 'x', 'e',
};
// clang-format on

namespace {

// GetDeviceRecord searches for these bytes, so they have to match the ones in
// kBuiltInDeviceRecord; otherwise the record would go out without the program's version.
constexpr uint8_t kPlaceholder[4] = {0xDE, 0xAD, 0xBE, 0xEF};

}  // namespace

DottedQuad ProgramFileVersion() {
  DottedQuad version;
  char path[256] = {};
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return version;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return version;
  std::vector<BYTE> block(size);
  void* fixed = nullptr;
  UINT length = 0;
  // The root block is asked for, and its length is checked before the cast below. fixed points
  // into block, so block has to outlive every use of info.
  if (!GetFileVersionInfoA(path, handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return version;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  version.SetPart(0, static_cast<uint8_t>(HIWORD(info->dwFileVersionMS)));
  version.SetPart(1, static_cast<uint8_t>(LOWORD(info->dwFileVersionMS)));
  version.SetPart(2, static_cast<uint8_t>(HIWORD(info->dwFileVersionLS)));
  version.SetPart(3, static_cast<uint8_t>(LOWORD(info->dwFileVersionLS)));
  return version;
}

void SetupLauncher::GetDeviceRecord(uint32_t index, std::vector<uint8_t>& bytes) {
  if (index != 0) return;
  const DottedQuad version = ProgramFileVersion();
  bytes.assign(kBuiltInDeviceRecord, kBuiltInDeviceRecord + kBuiltInRecordSize);
  // Both placeholders, the header's and the sub-device's, searched from the
  // start each time.
  for (int patch = 0; patch < 2; ++patch) {
    // The first pass overwrites the header's placeholder, so the second pass, starting from 0
    // again, runs on to the sub-device's.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
      if (std::memcmp(bytes.data() + at, kPlaceholder, 4) != 0) continue;
      for (int i = 0; i < 4; ++i) bytes[at + i] = version.Part(i);
      break;
    }
  }
}

void SetupLauncher::LaunchSetup(uint32_t, const char* path, uint32_t) {
  char folder[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, folder);
  const HINSTANCE result = ShellExecuteA(nullptr, nullptr, path, nullptr, folder, SW_SHOW);
  // ShellExecuteA returns a number in the guise of a handle, and only values above 32 mean
  // success. The notification is posted after that test, so none goes out for a failed start.
  const auto value = reinterpret_cast<uintptr_t>(result);
  if (value <= 32) throw ExecuteFailure(static_cast<uint32_t>(value));
  if (notifyWindow_ != nullptr) PostMessageA(notifyWindow_, message_, wParam_, lParam_);
}

DeviceInfoRecord DeviceRecordSource::FetchRecord(uint32_t index) {
  // bytes starts empty, so a device without this record leaves Parse nothing to read; the
  // ProtocolFailure passes to the caller, and RunCheck takes it as the end of the records.
  std::vector<uint8_t> bytes;
  device_.GetDeviceRecord(index, bytes);
  DeviceInfoRecord record;
  record.Parse(bytes);
  return record;
}
