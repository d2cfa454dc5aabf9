// The service control manager over the registry's Services key.
#include "platform/win32/services/service_manager.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/services/service_requests.h"

namespace {

// Runs services as registry keys: type, start mode, state and a pending deletion are values under
// each service's key, while this process keeps just a table from handle numbers to service names.
// A call resolves its handle to a name under the lock, then opens the key anew, so it sees what
// the registry holds at that moment. Starting or stopping a driver goes to the registered host, or
// to another process's host when none is registered here, before the new state is written.
// Deleting a running service marks it, and the later stop removes its key.
struct ScEntry {
  bool manager = false;
  std::string service;  // the service's name as the key holds it
};

std::mutex g_lock;
std::map<uintptr_t, ScEntry> g_handles;
// Handles are numbers, not pointers: 0x5C000, then 0x5C004, and so on. They are not reused after a
// close, so a stale handle fails the lookup instead of reaching a newer entry.
uintptr_t g_next = 0x5C000;
// Atomic because the start and stop calls read it without taking g_lock.
std::atomic<win32::ServiceHost*> g_host{nullptr};

SC_HANDLE AddEntry(ScEntry entry) {
  std::lock_guard<std::mutex> hold(g_lock);
  const uintptr_t value = g_next;
  g_next += 4;
  g_handles[value] = std::move(entry);
  return reinterpret_cast<SC_HANDLE>(value);
}

bool FindEntry(SC_HANDLE handle, ScEntry& entry) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_handles.end()) return false;
  // Copied out so that the caller can go on to slow registry and host calls without holding the
  // lock, even if another thread closes the handle meanwhile.
  entry = it->second;
  return true;
}

std::string ServiceKeyPath(const std::string& name) { return std::string(win32::kServicesKey) + "\\" + name; }

// A service name is one key name: no separators, at most 256 characters.
bool ValidName(LPCSTR name) {
  if (!name || !*name) return false;
  const size_t length = std::strlen(name);
  // A separator would make the name reach a key deeper than a direct child of the Services key.
  return length <= 256 && !std::strpbrk(name, "\\/");
}

// Owns one open service key and closes it on every way out of a call. Check Ok() before relying on
// the values, since a failed open shows up only there.
class ServiceKey {
 public:
  explicit ServiceKey(const std::string& name) {
    ok_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str(), 0, KEY_ALL_ACCESS, &key_) == ERROR_SUCCESS;
  }
  ~ServiceKey() {
    if (ok_) RegCloseKey(key_);
  }
  bool Ok() const { return ok_; }
  DWORD Dword(const char* value, DWORD fallback) const {
    DWORD data = 0, size = sizeof data, type = 0;
    // A missing value, another type or a wrong size all give the fallback, so callers choose what
    // an absent value means, such as stopped for CurrentState.
    if (RegQueryValueExA(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
      return fallback;
    return data;
  }
  std::string Text(const char* value) const {
    char data[1024];
    DWORD size = sizeof data, type = 0;
    if (RegQueryValueExA(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
      return {};
    std::string text(data, size);
    // Cuts at the first NUL; a value stored without one is kept whole, because find then gives
    // npos.
    return text.substr(0, text.find('\0'));
  }
  bool SetDword(const char* value, DWORD data) {
    return RegSetValueExA(key_, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
           ERROR_SUCCESS;
  }
  bool SetText(const char* value, DWORD type, const char* text) {
    // Stored with its NUL, as the service manager writes its texts.
    return RegSetValueExA(key_, value, 0, type, reinterpret_cast<const BYTE*>(text),
                          DWORD(std::strlen(text) + 1)) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  bool ok_ = false;
};

// A mask test, as the type is a set of bits: 0x1 and 0x2 are drivers, while 0x10, a service with
// its own process, is not.
bool IsDriver(DWORD type) { return (type & (SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER)) != 0; }

void FillStatus(const ServiceKey& key, LPSERVICE_STATUS status) {
  if (!status) return;
  std::memset(status, 0, sizeof *status);
  status->dwServiceType = key.Dword("Type", 0);
  status->dwCurrentState = key.Dword("CurrentState", SERVICE_STOPPED);
  // Stop is offered only while running; the fields not set here stay zero from the memset.
  status->dwControlsAccepted = status->dwCurrentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

bool ServiceEntry(SC_HANDLE handle, ScEntry& entry) {
  // A manager handle is valid in the table but names no service, so it is refused like an unknown
  // one.
  if (!FindEntry(handle, entry) || entry.manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

enum class PendingDelete { Allowed, Refused };

// The key of a service handle's service, open; null with the error set
// when the handle is not a service's, the service is gone, or it is
// marked for deletion and `pending` refuses that. *name is the service's.
std::unique_ptr<ServiceKey> OpenHandleService(SC_HANDLE handle, PendingDelete pending, std::string* name = nullptr) {
  ScEntry entry;
  if (!ServiceEntry(handle, entry)) return nullptr;
  auto service = std::make_unique<ServiceKey>(entry.service);
  // The handle holds only a name, so a service deleted after the handle was opened is noticed
  // here.
  if (!service->Ok()) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  if (pending == PendingDelete::Refused && service->Dword("DeletePending", 0)) {
    SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
    return nullptr;
  }
  if (name) *name = entry.service;
  return service;
}

}  // namespace

namespace win32 {

// The pointer is borrowed: the host must outlive its registration and any start or stop call that
// has already loaded it.
void SetServiceHost(ServiceHost* host) { g_host = host; }

size_t OpenServiceHandleCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_handles.size();
}

}  // namespace win32

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD) {
  // A remote machine is refused first, so a call with both names wrong reports
  // ERROR_ACCESS_DENIED. A null database name means the default one.
  if ((machineName && *machineName) || (databaseName && std::strcmp(databaseName, "ServicesActive") != 0)) {
    SetLastError(machineName && *machineName ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HKEY key = nullptr;
  // Creates the Services key when it is absent, so that a fresh registry can be opened too.
  const LONG result = RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kServicesKey, &key);
  if (result != ERROR_SUCCESS) {
    SetLastError(DWORD(result));
    return nullptr;
  }
  RegCloseKey(key);
  SetLastError(ERROR_SUCCESS);
  return AddEntry({true, {}});
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD, DWORD serviceType,
                         DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR loadOrderGroup,
                         LPDWORD tagId, LPCSTR, LPCSTR, LPCSTR) {
  ScEntry entry;
  if (!FindEntry(manager, entry) || !entry.manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!ValidName(serviceName)) {
    SetLastError(ERROR_INVALID_SERVICE_NAME);
    return nullptr;
  }
  if (!binaryPathName || !*binaryPathName || startType > SERVICE_DISABLED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string path = ServiceKeyPath(serviceName);
  HKEY key = nullptr;
  DWORD disposition = 0;
  // Creating and testing for existence are one call: the disposition tells whether this call made
  // the key, which leaves no gap between a check and the creation.
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                &disposition);
  if (result != ERROR_SUCCESS) {
    SetLastError(DWORD(result));
    return nullptr;
  }
  RegCloseKey(key);
  // The existing service's values are left untouched; its deletion mark only picks the error.
  if (disposition == REG_OPENED_EXISTING_KEY) {
    ServiceKey existing(serviceName);
    SetLastError(existing.Dword("DeletePending", 0) ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  ServiceKey service(serviceName);
  bool ok = service.Ok() && service.SetDword("Type", serviceType) && service.SetDword("Start", startType) &&
            service.SetDword("ErrorControl", errorControl) &&
            service.SetText("ImagePath", REG_EXPAND_SZ, binaryPathName) &&
            service.SetText("DisplayName", REG_SZ, displayName && *displayName ? displayName : serviceName) &&
            service.SetDword("CurrentState", SERVICE_STOPPED);
  if (ok && loadOrderGroup && *loadOrderGroup) ok = service.SetText("Group", REG_SZ, loadOrderGroup);
  // This call made the key, so a failed write can remove the whole tree and leave no
  // half-described service behind.
  if (!ok) {
    win32::DeleteKeyTree(HKEY_LOCAL_MACHINE, path);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (tagId) *tagId = 0;
  SetLastError(ERROR_SUCCESS);
  return AddEntry({false, serviceName});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD) {
  ScEntry entry;
  if (!FindEntry(manager, entry) || !entry.manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!ValidName(serviceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Opened only to prove the service exists. One marked for deletion still opens, so that it can
  // be queried and stopped.
  ServiceKey service(serviceName);
  if (!service.Ok()) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return AddEntry({false, serviceName});
}

BOOL StartServiceA(SC_HANDLE handle, DWORD, LPCSTR*) {
  std::string name;
  const std::unique_ptr<ServiceKey> opened = OpenHandleService(handle, PendingDelete::Refused, &name);
  if (!opened) return FALSE;
  ServiceKey& service = *opened;
  if (service.Dword("Start", SERVICE_DEMAND_START) == SERVICE_DISABLED) {
    SetLastError(ERROR_SERVICE_DISABLED);
    return FALSE;
  }
  if (service.Dword("CurrentState", SERVICE_STOPPED) == SERVICE_RUNNING) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  // For other types no process is launched here; the start is just recorded in CurrentState.
  if (IsDriver(service.Dword("Type", 0))) {
    DWORD error = ERROR_SUCCESS;
    if (win32::ServiceHost* host = g_host.load()) {
      error = host->StartKernelService(name, service.Text("ImagePath"));
    } else {
      // Another process's driver start asks the host that runs the machine.
      (void)win32::AskHostToStartService(name, &error);
    }
    // Leaves before the state is written, so a driver that failed to start stays recorded as
    // stopped.
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return FALSE;
    }
  }
  if (!service.SetDword("CurrentState", SERVICE_RUNNING)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status) {
  std::string name;
  bool deleteNow = false;
  {
    const std::unique_ptr<ServiceKey> opened = OpenHandleService(handle, PendingDelete::Allowed, &name);
    if (!opened) return FALSE;
    ServiceKey& service = *opened;
    const bool running = service.Dword("CurrentState", SERVICE_STOPPED) == SERVICE_RUNNING;
    if (control == SERVICE_CONTROL_INTERROGATE) {
      // The status is filled in even when the call then fails with ERROR_SERVICE_NOT_ACTIVE.
      FillStatus(service, status);
      if (!running) {
        SetLastError(ERROR_SERVICE_NOT_ACTIVE);
        return FALSE;
      }
      SetLastError(ERROR_SUCCESS);
      return TRUE;
    }
    if (control != SERVICE_CONTROL_STOP) {
      SetLastError(ERROR_INVALID_SERVICE_CONTROL);
      return FALSE;
    }
    if (!running) {
      FillStatus(service, status);
      SetLastError(ERROR_SERVICE_NOT_ACTIVE);
      return FALSE;
    }
    if (IsDriver(service.Dword("Type", 0))) {
      if (win32::ServiceHost* host = g_host.load()) {
        host->StopKernelService(name);
      } else {
        (void)win32::AskHostToStopService(name);
      }
    }
    service.SetDword("CurrentState", SERVICE_STOPPED);
    FillStatus(service, status);
    // Completes a DeleteService made while the service ran. The mark is read now, while the key is
    // still open.
    deleteNow = service.Dword("DeletePending", 0) != 0;
  }
  if (deleteNow) win32::DeleteKeyTree(HKEY_LOCAL_MACHINE, ServiceKeyPath(name));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status) {
  const std::unique_ptr<ServiceKey> service = OpenHandleService(handle, PendingDelete::Allowed);
  if (!service) return FALSE;
  FillStatus(*service, status);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ChangeServiceConfigA(SC_HANDLE handle, DWORD serviceType, DWORD startType, DWORD errorControl,
                          LPCSTR binaryPathName, LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR, LPCSTR, LPCSTR,
                          LPCSTR) {
  const std::unique_ptr<ServiceKey> opened = OpenHandleService(handle, PendingDelete::Refused);
  if (!opened) return FALSE;
  ServiceKey& service = *opened;
  // SERVICE_NO_CHANGE is 0xFFFFFFFF, above SERVICE_DISABLED (4), so it needs its own exemption; a
  // start type of 5 is refused. Both checks come before the first write.
  if ((startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) ||
      (binaryPathName != nullptr && *binaryPathName == '\0')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool ok = true;
  if (serviceType != SERVICE_NO_CHANGE) ok = ok && service.SetDword("Type", serviceType);
  if (startType != SERVICE_NO_CHANGE) ok = ok && service.SetDword("Start", startType);
  if (errorControl != SERVICE_NO_CHANGE) ok = ok && service.SetDword("ErrorControl", errorControl);
  if (binaryPathName != nullptr) ok = ok && service.SetText("ImagePath", REG_EXPAND_SZ, binaryPathName);
  // Null keeps the group, while an empty text is written and so clears it.
  if (loadOrderGroup != nullptr) ok = ok && service.SetText("Group", REG_SZ, loadOrderGroup);
  if (tagId) *tagId = 0;
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteService(SC_HANDLE handle) {
  std::string name;
  bool running = false;
  {
    const std::unique_ptr<ServiceKey> service = OpenHandleService(handle, PendingDelete::Refused, &name);
    if (!service) return FALSE;
    running = service->Dword("CurrentState", SERVICE_STOPPED) == SERVICE_RUNNING;
    // A running service keeps its key, since the stop call still needs its type and state; from
    // here on starting, reconfiguring and deleting it again are refused.
    if (running) service->SetDword("DeletePending", 1);
  }
  if (!running && win32::DeleteKeyTree(HKEY_LOCAL_MACHINE, ServiceKeyPath(name)) != ERROR_SUCCESS) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Manager and service handles share one table, so this closes both kinds; closing the same
  // handle twice fails the second time.
  if (g_handles.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
