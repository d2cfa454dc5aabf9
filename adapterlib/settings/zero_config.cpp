// The operating system's wireless configuration service "WZCSVC": whether
// it manages the selected adapter (bit 0x8000 of the interface's
// "ControlFlags", in the 64-bit and then the 32-bit registry view), the
// hand-over of the adapter to it or from it, and its start and stop.
#include <cstdio>
#include <string>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/system/system_version.h"

namespace tamsolib {
namespace {

// Reads and changes the flag that gives the selected adapter to the wireless service, and drives
// that service through the service manager. The flag lives under a key built from SelectedAdapter,
// visited in both registry views. ZX_EnableZeroConfig ties the parts together: it stops the
// service, edits the flag and starts the service again. Failures to open a key or the service are
// passed over silently.
constexpr const char* kServiceName = "WZCSVC";
constexpr DWORD kManagedBit = 0x8000;
constexpr DWORD kPollMs = 50;
constexpr DWORD kStateWaitMs = 30000;
// The order counts in ZX_IsXPConfig, where the last view holding a readable value decides.
constexpr REGSAM kViews[2] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

std::string InterfaceKey() {
  return std::string("Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\") + SelectedAdapter.interfaceId;
}

bool ReadFlags(HKEY key, DWORD* flags) {
  DWORD type = 0, size = sizeof *flags;
  // Only a value of exactly four bytes passes: a longer one fails with ERROR_MORE_DATA, a shorter
  // one fails the size test. The type is not checked.
  return RegQueryValueExA(key, "ControlFlags", nullptr, &type, reinterpret_cast<BYTE*>(flags), &size) ==
             ERROR_SUCCESS &&
         size == sizeof *flags;
}

OSVERSIONINFOA Version() {
  OSVERSIONINFOA info{};
  // GetVersionExA needs the structure's size filled in beforehand.
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  return info;
}

bool Windows9x() { return Version().dwPlatformId == VER_PLATFORM_WIN32_WINDOWS; }

DWORD ServiceState(SC_HANDLE service) {
  SERVICE_STATUS status{};
  // Service states start at 1, so 0 from a failed query matches neither wanted state.
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

}  // namespace

int ZX_IsXPConfig() {
  if (SelectedAdapter.interfaceId[0] == '\0') return 0;
  // The answer when neither view has the value: version 5.1 gives 1, 5.0 gives 0.
  int managed = Version().dwMinorVersion > 0 ? 1 : 0;
  for (REGSAM view : kViews) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, InterfaceKey().c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
      continue;
    DWORD flags = 0;
    if (ReadFlags(key, &flags)) managed = (flags & kManagedBit) != 0 ? 1 : 0;
    RegCloseKey(key);
  }
  return managed;
}

void ZX_EnableZeroConfigService(int flag) {
  if (Windows9x()) return;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  if (service) {
    const DWORD wanted = (flag & 0xFF) != 0 ? SERVICE_RUNNING : SERVICE_STOPPED;
    bool asked = false;
    if (ServiceState(service) != wanted) {
      SERVICE_STATUS status{};
      asked = wanted == SERVICE_RUNNING ? StartServiceA(service, 0, nullptr) != FALSE
                                        : ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
    }
    // Waits only after an accepted request, for at most 600 sleeps of 50 ms. Running out of time
    // is not reported.
    for (DWORD waited = 0; asked && ServiceState(service) != wanted && waited < kStateWaitMs; waited += kPollMs)
      Sleep(kPollMs);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

int ZX_ZeroConfigService() {
  if (Windows9x()) return 0;
  // Connect and query rights are enough here, unlike the full access needed to start or stop.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return 0;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_QUERY_STATUS);
  const int running = service && ServiceState(service) == SERVICE_RUNNING ? 1 : 0;
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return running;
}

void ZX_EnableZeroConfig(int flag) {
  // Returns once the service has stopped or the wait has run out, so the edit below can follow up
  // to 30 seconds later.
  ZX_EnableZeroConfigService(0);
  if (SelectedAdapter.interfaceId[0] != '\0') {
    for (REGSAM view : kViews) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, InterfaceKey().c_str(), 0, KEY_ALL_ACCESS | view, &key) !=
          ERROR_SUCCESS)
        continue;
      DWORD flags = 0;
      // A missing value, or 0, is left alone.
      if (ReadFlags(key, &flags) && flags != 0) {
        // For example, 0x8003 becomes 0x0003 with flag 0, and 0x0003 becomes 0x8003 with any other
        // flag; the remaining bits are kept.
        const DWORD changed = flag != 0 ? flags | kManagedBit : flags & ~kManagedBit;
        if (changed != flags)
          RegSetValueExA(key, "ControlFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&changed), sizeof changed);
      }
      RegCloseKey(key);
    }
  }
  // Runs whatever the flag was, and also when no adapter is selected.
  ZX_EnableZeroConfigService(1);
}

}  // namespace tamsolib
