// The loaders of the packet protocol driver DERIro: the kernel service on
// the NT family, the VxD on the 9x family; and the system's wireless
// configuration service, which the session makes run on the NT family.
#include "supplicant/packet_driver/packet_driver.h"

#include "platform/win32/devices/device_files.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/system/system_version.h"

#include <cstdio>

namespace {

// The service is only started and stopped here; the installer creates it.
// A start that fails (the service already running, say) still counts as
// loaded: the driver is there for the adapters either way.
int StartDriverService(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 0;
  SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS);
  if (!service) {
    CloseServiceHandle(manager);
    return 0;
  }
  if (!StartServiceA(service, 0, nullptr))
    std::printf("Start service %s: error %lu\n", name.c_str(), static_cast<unsigned long>(GetLastError()));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  Sleep(100);  // the driver's devices come up meanwhile
  return 1;
}

}  // namespace

int CServiceLoader::Load() { return StartDriverService(serviceName_); }

int CServiceLoader::Unload() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 0;
  SC_HANDLE service = OpenServiceA(manager, serviceName_.c_str(), SERVICE_STOP);
  if (!service) {
    CloseServiceHandle(manager);
    return 0;
  }
  SERVICE_STATUS status{};
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return 1;
}

CVxdLoader::~CVxdLoader() { Unload(); }

int CVxdLoader::Load() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);  // a later load replaces the handle
  const std::string name = "\\\\.\\" + driverFile_;
  handle_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

int CVxdLoader::Unload() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  return 1;
}

void enable_wzc_service() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  SC_HANDLE service = OpenServiceA(manager, kWirelessConfigService, SERVICE_ALL_ACCESS);
  if (service) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING) {
      ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr);
      StartServiceA(service, 0, nullptr);
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}
