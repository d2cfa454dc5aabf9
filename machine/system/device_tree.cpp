// The machine's device tree; see device_tree.h.
#include "machine/system/device_tree.h"

#include <cstdio>
#include <set>

#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/network_cards.h"
#include "platform/win32/registry/registry.h"

namespace machine {

namespace {

// Keeps the machine's PCI functions as slots and mirrors them as device instances and driver keys
// in the registry. Enumerate first deals with PCI instances left from an earlier run, then gives
// slots without a recorded instance a new one through AddInstance, which writes the record, calls
// the start callback and writes the outcome. The other methods add, find, stop, start or remove
// slots. mutex_ guards the slots and stays held while the callbacks run.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string VendorDevice(const PciIdentity& id) {
  return "PCI\\VEN_" + Hex(id.vendorId, 4) + "&DEV_" + Hex(id.deviceId, 4);
}

// The subsystem id comes before its vendor: 0x1234 from vendor 0xABCD gives &SUBSYS_1234ABCD.
std::string Subsystem(const PciIdentity& id) {
  return "&SUBSYS_" + Hex(id.subsystemId, 4) + Hex(id.subsystemVendorId, 4);
}

// The size counts the terminating null, which REG_SZ data must include.
void SetText(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

// The lowest driver key index of the network class that no key uses.
unsigned FreeDriverKeyIndex() {
  std::set<std::string> used;
  HKEY classKey = nullptr;
  const std::string path = std::string(win32::kClassRootKey) + "\\" + win32::kNetClassGuid;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &classKey) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[256];
      // Set again on each pass, because RegEnumKeyExA overwrites it with the length of the name it
      // returned.
      DWORD size = sizeof name;
      if (RegEnumKeyExA(classKey, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      used.insert(name);
    }
    RegCloseKey(classKey);
  }
  // With 0000, 0001 and 0003 in use the result is 2. If the class key cannot be opened, the set is
  // empty and the result is 0.
  unsigned index = 0;
  while (used.count(Hex(index, 4)) != 0) ++index;
  return index;
}

// The driver key's network entries and the connection key that points back
// at the instance.
void WriteNetworkEntries(const std::string& driverKey, const std::string& instanceId, const std::string& hardwareId,
                         const std::string& netCfgInstanceId, const std::string& service) {
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, (std::string(win32::kClassRootKey) + "\\" + driverKey).c_str(), &key) !=
      ERROR_SUCCESS)
    return;
  std::string componentId = hardwareId;
  // The cast to unsigned char matters: std::tolower is undefined for a negative char.
  for (char& c : componentId) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  SetText(key, "DriverDesc", "Wireless LAN Adapter");
  SetText(key, "ComponentId", componentId);
  SetText(key, "MatchingDeviceId", componentId);
  SetText(key, "NetCfgInstanceId", netCfgInstanceId);
  HKEY sub = nullptr;
  if (RegCreateKeyA(key, "Linkage", &sub) == ERROR_SUCCESS) {
    // REG_MULTI_SZ needs one null to end the string and a second to end the list; both are
    // characters of exportList, so size() counts them.
    const std::string exportList = "\\Device\\" + netCfgInstanceId + std::string(1, '\0') + std::string(1, '\0');
    RegSetValueExA(sub, "Export", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(exportList.data()),
                   static_cast<DWORD>(exportList.size()));
    RegCloseKey(sub);
  }
  if (RegCreateKeyA(key, "Ndi\\Interfaces", &sub) == ERROR_SUCCESS) {
    SetText(sub, "LowerRange", "ethernet");
    RegCloseKey(sub);
  }
  if (RegCreateKeyA(key, "Ndi", &sub) == ERROR_SUCCESS) {
    SetText(sub, "Service", service);
    RegCloseKey(sub);
  }
  RegCloseKey(key);
  const std::string connection = std::string("SYSTEM\\CurrentControlSet\\Control\\Network\\") + win32::kNetClassGuid +
                                 "\\" + netCfgInstanceId + "\\Connection";
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, connection.c_str(), &key) == ERROR_SUCCESS) {
    SetText(key, "PnpInstanceID", instanceId);
    SetText(key, "Name", "Wireless Network Connection");
    RegCloseKey(key);
  }
  win32::AddNetworkCard(netCfgInstanceId, "Wireless LAN Adapter");
}

}  // namespace

// Ordered from most to least specific; AddInstance builds the instance id on the first. A class
// code of 0x028000 gives CC_028000 and, without its low byte, CC_0280.
std::vector<std::string> PciHardwareIds(const PciIdentity& id, uint32_t classCode) {
  const std::string vd = VendorDevice(id);
  return {vd + Subsystem(id) + "&REV_" + Hex(id.revision, 2), vd + Subsystem(id),
          vd + "&CC_" + Hex(classCode, 6), vd + "&CC_" + Hex(classCode >> 8, 4)};
}

std::vector<std::string> PciCompatibleIds(const PciIdentity& id, uint32_t classCode) {
  const std::string vd = VendorDevice(id);
  const std::string ven = "PCI\\VEN_" + Hex(id.vendorId, 4);
  return {vd + "&REV_" + Hex(id.revision, 2), vd, ven + "&CC_" + Hex(classCode, 6), ven + "&CC_" + Hex(classCode >> 8, 4),
          ven, "PCI\\CC_" + Hex(classCode, 6), "PCI\\CC_" + Hex(classCode >> 8, 4)};
}

// Nothing is written or started here: slots begin with generation 0 and no instance id until
// Enumerate runs.
DeviceTree::DeviceTree(std::vector<TreeFunction> functions, StartFunction start, StopFunction stop)
    : start_(std::move(start)), stop_(std::move(stop)) {
  for (TreeFunction& f : functions) slots_.push_back({std::move(f), "", 0, false});
}

void DeviceTree::Enumerate() {
  std::lock_guard lock(mutex_);
  win32::RegisterDeviceClass(win32::kNetClassGuid, "Net");
  win32::RegisterDeviceClass(win32::kUnknownClassGuid, "Unknown");
  // Done once: on a later call the present PCI instances include this tree's own, which must not
  // become phantoms.
  if (!enumerated_) {
    // What an earlier run of the machine left in the tree is a phantom
    // now: known to the system, not in the machine.
    // One that holds a driver key a function of this machine starts with
    // is gone instead, so that no phantom shares a live driver key.
    std::set<std::string> preferred;
    for (const Slot& slot : slots_)
      if (slot.function.driverKeyIndex)
        preferred.insert(std::string(win32::kNetClassGuid) + "\\" + Hex(*slot.function.driverKeyIndex, 4));
    for (const std::string& id : win32::DeviceInstanceIds()) {
      std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(id);
      // rfind at position 0 tests for the PCI prefix, so instances of other buses are left alone.
      if (!d || id.rfind("PCI\\", 0) != 0) continue;
      if (preferred.count(d->driver) != 0) {
        win32::DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(win32::kEnumKey) + "\\" + id);
        continue;
      }
      if (!d->present) continue;
      d->present = false;
      win32::WriteDeviceInstance(*d);
    }
    enumerated_ = true;
  }
  for (Slot& slot : slots_) {
    // A slot whose record has been deleted since gets a new instance, so a repeated call finds the
    // card again.
    if (!slot.instanceId.empty() && win32::ReadDeviceInstance(slot.instanceId)) continue;
    AddInstance(slot);
  }
}

void DeviceTree::AddInstance(Slot& slot) {
  // Raised before use, so the first instance is generation 1. In slot 3 its id ends in 1&18, since
  // 3 * 8 is 0x18, and the next one's in 2&18.
  ++slot.generation;
  const TreeFunction& f = slot.function;
  win32::DeviceInstance d;
  d.hardwareIds = PciHardwareIds(f.identity, f.classCode);
  d.compatibleIds = PciCompatibleIds(f.identity, f.classCode);
  // The instance part names the generation and the slot (device number
  // times eight: function 0), so a removed and re-found card is a new
  // instance of the same function.
  d.instanceId = d.hardwareIds.front() + "\\" + std::to_string(slot.generation) + "&" + Hex(f.slot * 8, 2);
  d.present = true;
  d.description = "PCI device";
  unsigned driverKeyIndex = 0;
  if (f.service.empty()) {
    d.classGuid = win32::kUnknownClassGuid;
    d.className = "Unknown";
    d.statusFlags = DN_HAS_PROBLEM;
    d.problemCode = 28;  // no driver installed
  } else {
    // The function's own index serves the first instance; a later one takes a free index, as the
    // earlier driver key may still exist.
    driverKeyIndex = slot.generation == 1 && f.driverKeyIndex ? *f.driverKeyIndex : FreeDriverKeyIndex();
    d.classGuid = win32::kNetClassGuid;
    d.className = "Net";
    d.service = f.service;
    d.description = "Wireless LAN Adapter";
    d.driver = std::string(win32::kNetClassGuid) + "\\" + Hex(driverKeyIndex, 4);
    // Slot and generation form the id: slot 3, generation 1 gives
    // {7A5C0003-0000-4000-8000-000000000001}.
    char netCfg[64];
    std::snprintf(netCfg, sizeof netCfg, "{%08X-0000-4000-8000-%012X}", 0x7A5C0000u | f.slot,
                  slot.generation);
    WriteNetworkEntries(d.driver, d.instanceId, d.hardwareIds.front(), netCfg, f.service);
  }
  // Written before the start callback, so the instance can be looked up during the start; the
  // write at the end adds the outcome.
  win32::WriteDeviceInstance(d);
  slot.instanceId = d.instanceId;
  slot.started = false;
  if (f.service.empty()) return;
  // With no start callback the start counts as failed and the instance gets CM_PROB_FAILED_START.
  slot.started = start_ && start_(f, driverKeyIndex);
  d.statusFlags = slot.started ? DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE | DN_REMOVABLE : DN_HAS_PROBLEM;
  d.problemCode = slot.started ? 0 : CM_PROB_FAILED_START;
  win32::WriteDeviceInstance(d);
}

void DeviceTree::Plug(TreeFunction function) {
  {
    // The inner block releases the lock before Enumerate takes the same mutex.
    std::lock_guard lock(mutex_);
    slots_.push_back({std::move(function), "", 0, false});
  }
  Enumerate();
}

std::string DeviceTree::InstanceIdOfSlot(unsigned slot) {
  std::lock_guard lock(mutex_);
  for (const Slot& s : slots_)
    if (s.function.slot == slot) return s.instanceId;
  return "";
}

// Returns true for a known instance even if it was already stopped. The registry record is not
// changed.
bool DeviceTree::StopInstance(const std::string& instanceId) {
  std::lock_guard lock(mutex_);
  for (Slot& s : slots_) {
    // Without the empty check an empty argument would match a slot that has no instance yet.
    if (s.instanceId.empty() || s.instanceId != instanceId) continue;
    if (s.started && stop_) stop_(s.function);
    s.started = false;
    return true;
  }
  return false;
}

bool DeviceTree::StartInstance(const std::string& instanceId) {
  std::lock_guard lock(mutex_);
  for (Slot& s : slots_) {
    if (s.instanceId.empty() || s.instanceId != instanceId) continue;
    if (s.started) return true;
    std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(instanceId);
    if (!d || !d->present || s.function.service.empty()) return false;
    // The driver key's index is the last four hexadecimal digits of "Driver".
    const std::string& driver = d->driver;
    unsigned driverKeyIndex = 0;
    // The length check keeps the pointer inside the string; a value ending in 000A gives index 10.
    if (driver.size() < 4 || std::sscanf(driver.c_str() + driver.size() - 4, "%4x", &driverKeyIndex) != 1)
      return false;
    s.started = start_ && start_(s.function, driverKeyIndex);
    win32::WriteDeviceStatus(instanceId,
                             s.started ? DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE | DN_REMOVABLE : DN_HAS_PROBLEM,
                             s.started ? 0 : CM_PROB_FAILED_START);
    return s.started;
  }
  return false;
}

// Stops the function, leaves its record as a phantom and forgets the slot. A function plugged in
// again gets a new slot, so its generation starts over at 1.
bool DeviceTree::Pull(unsigned slot) {
  std::lock_guard lock(mutex_);
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->function.slot != slot) continue;
    if (it->started && stop_) stop_(it->function);
    if (std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(it->instanceId)) {
      d->present = false;
      d->statusFlags = 0;
      d->problemCode = 0;
      win32::WriteDeviceInstance(*d);
    }
    // The erase invalidates the iterator, so the loop must end here.
    slots_.erase(it);
    return true;
  }
  return false;
}

// Records the functions as stopped without calling stop_; the problem code and the other status
// bits stay.
void DeviceTree::MarkStopped() {
  std::lock_guard lock(mutex_);
  for (Slot& s : slots_) {
    s.started = false;
    const std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(s.instanceId);
    if (!d || !d->present) continue;
    // Only the status changes: the instance keeps whatever else its key holds.
    win32::WriteDeviceStatus(s.instanceId, d->statusFlags & ~static_cast<DWORD>(DN_DRIVER_LOADED | DN_STARTED),
                             d->problemCode);
  }
}

}  // namespace machine
