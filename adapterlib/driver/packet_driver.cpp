// The packet-driver factory, the VxD and service loaders and the service's
// Linkage values.
#include "adapterlib/driver/packet_driver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "adapterlib/sdk/sdk_glue.h"
#include "platform/win32/files/drives.h"
#include "platform/win32/services/service_manager.h"
#include "platform/win32/system/system_version.h"

namespace tamsolib {
namespace {

// The failing service call's text; the library shows it nowhere but its
// diagnostic lines.
void ServiceError(const char* call) {
  SdkPrint("%s: Error code= %ld: \n", call, long(GetLastError()));
}

// Gives an empty string on each failure (the key will not open, the value is absent or does not
// fit), and the caller takes that as the sign to leave the card out.
std::string ServiceName(HKEY cards, const char* subkey) {
  HKEY card = nullptr;
  if (RegOpenKeyExA(cards, subkey, 0, KEY_READ, &card) != ERROR_SUCCESS) return {};
  char name[256] = {};
  // The byte held back stays zero. A value of more than 255 bytes makes the query fail, so a cut
  // name is never used.
  DWORD size = sizeof name - 1;
  const LONG result = RegQueryValueExA(card, "ServiceName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(card);
  // The size reported by the registry normally counts the closing zero; strnlen drops it. "ABC"
  // stored as 4 bytes becomes a string of 3, so no stray zero gets into the lists built from it.
  return result == ERROR_SUCCESS ? std::string(name, strnlen(name, size)) : std::string();
}

}  // namespace

// One pass over the cards fills both lists, so entries at the same position in Bind and Export
// belong to the same card.
void WritePacketDriverLinkage() {
  std::string bind, exported;
  HKEY cards = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNetworkCardsKey, 0, KEY_READ, &cards) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      char subkey[256] = {};
      // RegEnumKeyExA overwrites size with the length of the name it found, so the full room has
      // to be set again for each card.
      DWORD size = sizeof subkey;
      if (RegEnumKeyExA(cards, index, subkey, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::string name = ServiceName(cards, subkey);
      if (name.empty()) continue;  // an empty entry would end the list for its readers
      // Appending the character zero makes it part of the string. Cards A and B give \Device\A,
      // zero, \Device\B, zero.
      bind += "\\Device\\" + name + '\0';
      exported += "\\Device\\TqmPkt_" + name + '\0';
    }
    RegCloseKey(cards);
  }
  // The extra zero closes a REG_MULTI_SZ list. Without cards each list is this single zero.
  bind += '\0';
  exported += '\0';
  HKEY service = nullptr;
  // The service's key must already exist; Load therefore calls this after the service has been
  // created or found.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPacketServiceKey, 0, KEY_ALL_ACCESS, &service) != ERROR_SUCCESS) return;
  HKEY linkage = nullptr;
  if (RegCreateKeyA(service, "Linkage", &linkage) == ERROR_SUCCESS) {
    // data() with size() passes the zeros inside the list as well; a length taken with strlen
    // would end after the first card.
    RegSetValueExA(linkage, "Bind", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(bind.data()), DWORD(bind.size()));
    RegSetValueExA(linkage, "Export", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(exported.data()),
                   DWORD(exported.size()));
    RegCloseKey(linkage);
  }
  HKEY parameters = nullptr;
  // RegCreateKeyA opens the key if it is already there, so a repeated load changes nothing here.
  if (RegCreateKeyA(service, "Parameters", &parameters) == ERROR_SUCCESS) RegCloseKey(parameters);
  RegCloseKey(service);
}

// The result tells whether the service could be opened, not whether it runs: a failed start is
// only printed and still gives 1.
int CServiceLoader::Load() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    ServiceError("Open Service Manager");
    return 0;
  }
  char windows[256] = {};
  GetWindowsDirectoryA(windows, 255);
  char path[600];
  std::snprintf(path, sizeof path, "%s\\System32\\Drivers\\%s", windows, m_driverFile.c_str());
  SC_HANDLE created = CreateServiceA(manager, m_name.c_str(), m_name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, path, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
  // ERROR_SERVICE_EXISTS is the normal case of a later load and is not reported. New and existing
  // services are both opened by name below, so one path serves the two.
  if (created)
    CloseServiceHandle(created);
  else if (GetLastError() != ERROR_SERVICE_EXISTS)
    ServiceError("Create Service");
  SC_HANDLE service = OpenServiceA(manager, m_name.c_str(), SERVICE_ALL_ACCESS);
  if (!service) {
    ServiceError("Open Service");
    CloseServiceHandle(manager);
    return 0;
  }
  // Comes before the start so that the Linkage values are in the registry when the service begins
  // to run.
  WritePacketDriverLinkage();
  if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
    ServiceError("Start Service");
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return 1;
}

// A failed stop, for instance of a service that is not running, does not prevent the deletion.
// Windows removes a service marked for deletion once it has stopped and its handles are closed.
int CServiceLoader::Unload() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return 0;
  SC_HANDLE service = OpenServiceA(manager, m_name.c_str(), SERVICE_ALL_ACCESS);
  if (!service) {
    CloseServiceHandle(manager);
    return 0;
  }
  SERVICE_STATUS status{};
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) ServiceError("Stop Service");
  if (!DeleteService(service)) ServiceError("Delete Service");
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return 1;
}

// The base class holds the handle but does not close it. Unload resets it to INVALID_HANDLE_VALUE,
// so it is not closed twice.
CVxdLoader::~CVxdLoader() {
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
}

int CVxdLoader::OpenVxd() {
  const std::string name = "\\\\.\\" + m_driverFile;
  // On the 9x family, opening a VxD file by its device path loads it, and the delete-on-close flag
  // unloads it with its last handle. The new handle is opened before the old one is closed, so the
  // VxD stays loaded across a reopen.
  HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_DELETE_ON_CLOSE | 0x80 /* normal */, nullptr);
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);  // a later open replaces the handle
  m_handle = handle;
  return handle != INVALID_HANDLE_VALUE;
}

int CVxdLoader::Unload() {
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  return 1;
}

int PacketDriverOsClass() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 1;
  // Windows 98 reports 4.10 and gives 2; Windows XP reports 5.1 and gives 3.
  return info.dwMajorVersion < 4 ? 1 : info.dwMajorVersion == 4 ? 2 : 3;
}

CPacketDriver::CPacketDriver() : m_osClass(PacketDriverOsClass()) {}

// The class is determined again, and a loader from an earlier call is destroyed when a new one
// takes its place. The loader's own result is dropped.
int CPacketDriver::CreateLoader(bool load) {
  m_osClass = PacketDriverOsClass();
  if (m_osClass == 2) m_loader = std::make_unique<CVxdLoader>();
  if (m_osClass == 3) m_loader = std::make_unique<CServiceLoader>();
  if (load && m_loader) m_loader->Load();
  return 1;
}

std::unique_ptr<CNdisAdaper> CPacketDriver::CreateAdapter(const char* adapterPath) {
  if (m_osClass == 3) return std::make_unique<CNdisAdaperNT>(adapterPath);
  // The adapter gets the loader without owning it; the pointer is null if CreateLoader has not
  // run.
  if (m_osClass == 2) return std::make_unique<CNdisAdaper9x>(adapterPath, m_loader.get());
  return nullptr;
}

}  // namespace tamsolib
