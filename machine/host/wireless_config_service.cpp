// The machine's wireless configuration service; see wireless_config_service.h.
#include "machine/host/wireless_config_service.h"

#include "platform/win32/registry/registry.h"
#include "platform/win32/services/service_manager.h"

namespace machine {

namespace {

// Registers and starts the WZCSVC service through the service control manager, and gives a
// wireless interface its first ControlFlags value in the registry. Both jobs ask the version check
// first and do nothing on systems that lack the service. Neither reports a failure: a refused
// handle or key simply ends the call.
constexpr const char* kServiceName = "WZCSVC";
constexpr const char* kInterfacesKey = "Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
constexpr const char* kFlagsValue = "ControlFlags";

}  // namespace

// 5.1 and 5.2 pass by their minor number and 6.0 by its major; 5.0 and 4.10 do not pass.
bool HasWirelessConfigService(const OsVersion& version) {
  return version.major > 5 || (version.major == 5 && version.minor >= 1);
}

void StartWirelessConfigService(const OsVersion& version) {
  if (!HasWirelessConfigService(version)) return;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  // Creating only after a failed open keeps an existing registration as it is.
  if (service == nullptr)
    service = CreateServiceA(manager, kServiceName, "Wireless Zero Configuration", SERVICE_ALL_ACCESS,
                             SERVICE_WIN32_SHARE_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                             "%SystemRoot%\\System32\\svchost.exe -k netsvcs", nullptr, nullptr, nullptr, nullptr,
                             nullptr);
  if (service != nullptr) {
    // An automatic service runs from the system's start; one that runs
    // already (left so by the machine's last run) is left alone.
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING)
      StartServiceA(service, 0, nullptr);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

void TakeUpWirelessInterface(const OsVersion& version, const std::string& interfaceId) {
  // With an empty id the path would end at the Interfaces key itself, and the value would land
  // there instead of under one interface.
  if (!HasWirelessConfigService(version) || interfaceId.empty()) return;
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, (kInterfacesKey + interfaceId).c_str(), &key) != ERROR_SUCCESS) return;
  DWORD flags = 0, type = 0, size = sizeof flags;
  // The number read is not used; the query only tells whether a value can be read.
  if (RegQueryValueExA(key, kFlagsValue, nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size) != ERROR_SUCCESS) {
    const DWORD fresh = kNewInterfaceControlFlags;
    RegSetValueExA(key, kFlagsValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fresh), sizeof fresh);
  }
  RegCloseKey(key);
}

}  // namespace machine
