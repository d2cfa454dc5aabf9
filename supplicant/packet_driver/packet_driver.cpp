// Factory, session and OID requests of the packet-driver client.
#include "supplicant/packet_driver/packet_driver.h"

#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/system/system_version.h"

#include <atomic>
#include <cstring>

int os_class_from_version(DWORD majorVersion) {
  if (majorVersion < 4) return 1;
  return majorVersion == 4 ? 2 : 3;
}

// The factory keeps ownership: the returned pointer is valid until the next CreateLoader or
// DestroyLoader, and is null for class 1. With load false the loader is only created, which is
// what a process gets when another one already started the driver.
CPacketDriverLoader* CPacketDriver::CreateLoader(bool load) {
  if (osClass_ == 2) loader_ = std::make_unique<CVxdLoader>(kPacketDriverService, kPacketDriverVxd);
  else if (osClass_ == 3) loader_ = std::make_unique<CServiceLoader>(kPacketDriverService, kPacketDriverSys);
  else loader_.reset();
  if (load && loader_) loader_->Load();
  return loader_.get();
}

std::unique_ptr<CNdisAdaper> CPacketDriver::CreateAdapter(const std::string& adapterName) {
  if (osClass_ != 3) return nullptr;
  auto adapter = std::make_unique<CNdisAdaperNT>();
  adapter->SetAdapterName(adapterName);
  return adapter;
}

void CPacketDriver::DestroyLoader(bool unload) {
  if (unload && loader_) loader_->Unload();
  loader_.reset();
}

namespace {
DriverSession g_session;
std::atomic<CNdisAdaper*> g_currentAdapter{nullptr};

int CurrentOsClass() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed version query counts as the NT family.
  if (!GetVersionExA(&info)) return 3;
  return os_class_from_version(info.dwMajorVersion);
}
}  // namespace

DriverSession& driver_session() { return g_session; }

void open_driver_session() {
  DriverSession& s = g_session;
  // Opens do not nest: a second one takes no further count, and a single close ends the session.
  if (s.open) return;
  // The semaphore counts the processes that use the driver down from 1000.
  // Its handle is not inherited and it gets the default security, not a
  // null DACL: no other user can take or give back counts.
  s.semaphore = CreateSemaphoreA(nullptr, kDriverSessionUsers, kDriverSessionUsers, kDriverSessionSemaphore);
  // An existing semaphore also yields a valid handle, so only the error code tells the first
  // process from later ones, and it must be read before another call changes it.
  bool first = s.semaphore && GetLastError() != ERROR_ALREADY_EXISTS;
  // The zero timeout takes a count without ever blocking: the first process leaves 999, the second
  // 998.
  if (s.semaphore) WaitForSingleObject(s.semaphore, 0);
  s.open = true;
  s.factory = std::make_unique<CPacketDriver>(CurrentOsClass());
  s.factory->CreateLoader(first);
  s.loaded = first;
  s.unloaded = false;
  enable_wzc_service();
}

void close_driver_session() {
  DriverSession& s = g_session;
  if (!s.open) return;
  LONG previous = 0;
  bool released = s.semaphore && ReleaseSemaphore(s.semaphore, 1, &previous);
  if (s.semaphore) CloseHandle(s.semaphore);
  s.semaphore = nullptr;
  s.open = false;
  // previous is the count before the release, so 999 means that no other process still held one.
  // With two processes, the first to close sees 998 and leaves the driver running; the second sees
  // 999 and unloads it, whichever of them had started it.
  bool last = released && previous == kDriverSessionUsers - 1;
  if (s.factory) s.factory->DestroyLoader(last);
  s.unloaded = last;
  s.factory.reset();
}

std::string adapter_name_for(int osClass, const std::string& driverKey, const std::string& exportPath) {
  if (osClass == 2) {
    // For class 2 the name is what follows the first backslash: "Net\0005" gives "0005".
    size_t slash = driverKey.find('\\');
    return slash == std::string::npos ? std::string() : driverKey.substr(slash + 1);
  }
  if (osClass != 3) return {};
  // The interface GUID, from the first "{" (looked for from the second
  // character, at most 300 characters in).
  size_t limit = exportPath.size() < 300 ? exportPath.size() : 300;
  size_t brace = exportPath.find('{', 1);
  if (brace == std::string::npos || brace >= limit) return {};
  // An export path "\Device\{GUID}" has its brace at index 8 and becomes "\Device\DERIro_{GUID}".
  // The "\Device\" prefix is required by CNdisAdaperNT::Open, which strips it again.
  return "\\Device\\DERIro_" + exportPath.substr(brace);
}

std::unique_ptr<CNdisAdaper> open_adapter(const std::string& driverKey, const std::string& exportPath) {
  if (!g_session.factory) return nullptr;
  std::string name = adapter_name_for(g_session.factory->OsClass(), driverKey, exportPath);
  if (name.empty()) return nullptr;
  auto adapter = g_session.factory->CreateAdapter(name);
  if (adapter) adapter->Open();
  return adapter;
}

void close_adapter(std::unique_ptr<CNdisAdaper> adapter) {
  if (!adapter) return;
  CNdisAdaper* expected = adapter.get();
  // Clears the current adapter only if it is this one, so closing an older adapter leaves a newer
  // one in use. It comes before Close so that later requests no longer pick up the closing
  // adapter.
  g_currentAdapter.compare_exchange_strong(expected, nullptr);
  adapter->Close();
}

void set_current_adapter(CNdisAdaper* adapter) { g_currentAdapter.store(adapter); }
CNdisAdaper* current_adapter() { return g_currentAdapter.load(); }

uint32_t request_oid_on(CNdisAdaper* adapter, bool set, uint32_t oid, OidRequestBuffer* record, uint32_t length) {
  if (length > kOidDataSize) length = kOidDataSize;
  // Done before the adapter test, so a query leaves zeros in the data even when there is no
  // adapter; RefreshBssid copies the data without looking at the result. A set keeps the caller's
  // data.
  if (!set) std::memset(record->Data, 0, length);
  record->Oid = oid;
  record->Length = length;
  if (!adapter || !adapter->IsOpen()) return kOidRequestFailed;
  adapter->RequestOid(set, record);
  // The outcome is read from the length field, which the driver may have rewritten, and not from
  // the result of RequestOid.
  return record->Length;
}

uint32_t request_oid(bool set, uint32_t oid, OidRequestBuffer* record, uint32_t length) {
  return request_oid_on(current_adapter(), set, oid, record, length);
}
