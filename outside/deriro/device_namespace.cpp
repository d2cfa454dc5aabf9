// DERIro's device namespace; see device_namespace.h.
#include "outside/deriro/device_namespace.h"

#include <mutex>

namespace deriro::detail {
namespace {

// Routes an open of a device name to whichever back ends are in use. UseBackEnd switches them on
// and off, registering the prefix when the first comes into use and dropping it with the last.
std::mutex g_lock;
bool g_linux = false;
bool g_simulated = false;
bool g_registered = false;

std::shared_ptr<win32::DeviceFile> Open(const std::string& name, DWORD, DWORD* error) {
  // sizeof counts the terminating null, so 8 - 1 cuts the prefix's 7 characters and leaves the
  // braced GUID.
  const std::string guid = name.substr(sizeof kDevicePrefix - 1);
  bool linuxInUse, simulatedInUse;
  {
    // The flags are copied so that g_lock is free while an opener runs: OpenLinuxDevice takes
    // g_bindingsLock, which BindLinuxInterface holds when it calls UseBackEnd.
    std::lock_guard<std::mutex> hold(g_lock);
    linuxInUse = g_linux;
    simulatedInUse = g_simulated;
  }
  *error = ERROR_FILE_NOT_FOUND;
  if (linuxInUse) {
    auto device = OpenLinuxDevice(guid, error);
    if (device || *error != ERROR_FILE_NOT_FOUND) return device;
  }
  if (simulatedInUse) return OpenSimulatedDevice(guid, error);
  return nullptr;
}

}  // namespace

void UseBackEnd(BackEnd backEnd, bool inUse) {
  std::lock_guard<std::mutex> hold(g_lock);
  (backEnd == BackEnd::kLinuxInterface ? g_linux : g_simulated) = inUse;
  const bool wanted = g_linux || g_simulated;
  if (wanted == g_registered) return;
  if (wanted) win32::RegisterDeviceNamespace(kDevicePrefix, Open);
  else win32::UnregisterDeviceNamespace(kDevicePrefix);
  g_registered = wanted;
}

}  // namespace deriro::detail
