// Loading driver modules as NDIS loads a miniport: dlopen, DriverEntry with
// a driver object and registry path, and the record of its registrations.
#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "platform/kernel/execution/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_records.h"

namespace kernel {

namespace {

// A UTF-16 string that lives as long as the driver is loaded.
struct OwnedString {
  // Holds the characters that `counted` points to. A copied or moved object could point into the
  // old one, so each is built in place.
  std::u16string text;
  UNICODE_STRING counted{};
  explicit OwnedString(const std::string& ascii) : text(ascii.begin(), ascii.end()) {
    counted.Buffer = text.data();
    // Lengths are in bytes and leave out the terminator: six characters give 12.
    counted.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
    counted.MaximumLength = counted.Length;
  }
};

// Kept by unique_ptr so that the driver object's address, which the driver receives and its record
// is found by, stays the same as the list grows.
struct Loaded {
  void* module = nullptr;  // dlopen handle, null for an entry linked in
  OwnedString driverName;
  OwnedString registryPath;
  DRIVER_OBJECT driverObject{};
  Loaded(const std::string& service)
      : driverName("\\Driver\\" + service),
        registryPath("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + service) {
    driverObject.DriverName = driverName.counted;
  }
};

struct LoaderState {
  std::mutex mutex;
  std::vector<std::unique_ptr<Loaded>> loaded;
};
LoaderState& Loader() {
  static LoaderState* state = new LoaderState;
  return *state;
}

}  // namespace

bool LoadedDriver::Registered() const {
  // The last attempt decides, so a refusal followed by a success counts as registered.
  return !Attempts.empty() && Attempts.back().Result == 0;
}

namespace {
void RunDriverEntry(DRIVER_ENTRY entry, const std::string& service, void* module, LoadedDriver& out) {
  auto loaded = std::make_unique<Loaded>(service);
  loaded->module = module;
  loaded->driverObject.DriverStart = module;
  // Both pointers are taken before the move and stay good after it, since only ownership moves.
  PDRIVER_OBJECT driverObject = &loaded->driverObject;
  PUNICODE_STRING registryPath = &loaded->registryPath.counted;
  {
    std::lock_guard<std::mutex> lock(Loader().mutex);
    Loader().loaded.push_back(std::move(loaded));
  }
  {
    // The loader's lock is already released, so driver code never runs under it here.
    IrqlScope passive(PASSIVE_LEVEL);
    out.EntryStatus = entry(driverObject, registryPath);
  }
  detail::DriverRecord* record = detail::FindDriverRecord(driverObject);
  out.Attempts = record != nullptr ? record->attempts : std::vector<RegistrationAttempt>{};
  out.WrapperTerminated = record != nullptr && record->terminated;
  out.Module = module;
}
}  // namespace

void CallDriverEntry(DriverEntryFunction entry, const std::string& service, LoadedDriver& out) {
  out = LoadedDriver{};
  RunDriverEntry(entry, service, nullptr, out);
}

bool LoadDriverModule(const std::string& path, const std::string& service, LoadedDriver& out,
                      std::string& error) {
  out = LoadedDriver{};
  out.Path = path;
  // RTLD_NOW makes an unresolved function fail here instead of inside the driver; RTLD_LOCAL keeps
  // its symbols from later modules.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "cannot load " + path;
    return false;
  }
  auto entry = reinterpret_cast<DRIVER_ENTRY>(dlsym(module, kDriverEntryName));
  if (entry == nullptr) {
    error = path + " has no " + kDriverEntryName;
    // Not yet in the loader's list, so it must be closed here.
    dlclose(module);
    return false;
  }
  RunDriverEntry(entry, service, module, out);
  // True means the entry ran; whether it succeeded is in EntryStatus.
  return true;
}

void UnloadAllDrivers() {
  // Comes first, while the driver objects and modules still exist.
  detail::ForgetDrivers();
  std::vector<std::unique_ptr<Loaded>> loaded;
  {
    std::lock_guard<std::mutex> lock(Loader().mutex);
    // Emptying the list under the lock lets dlclose, which may run module destructors, work
    // outside it.
    loaded.swap(Loader().loaded);
  }
  for (auto& driver : loaded) {
    if (driver->module != nullptr) dlclose(driver->module);
  }
}

}  // namespace kernel
