// The machine's device tree: one instance per PCI function of the machine
// in the registry layout of platform/win32/setupapi/device_tree.h, with its hardware
// and compatible ids, its class, its driver key under the network class and
// the network entries of that key (NetCfgInstanceId, ComponentId, the
// connection key with PnpInstanceID), and its status.
//
// It is the host's side of the user-mode device calls: removing a present
// device stops its driver, and re-enumerating brings every function without
// an instance back as a new instance (a new instance id and driver key) and
// starts it. How a function starts and stops is the host's (PnpCard); the
// tree only keeps the record.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine/bus/pci_config_space.h"
#include "platform/win32/setupapi/device_tree.h"

namespace machine {

// The PCI function's hardware ids, most specific first, and its compatible
// ids, as the PCI bus driver names them ("PCI\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20", ...).
std::vector<std::string> PciHardwareIds(const PciIdentity& identity, uint32_t classCode);
std::vector<std::string> PciCompatibleIds(const PciIdentity& identity, uint32_t classCode);

// One PCI function of the machine, as the tree enumerates it.
struct TreeFunction {
  unsigned slot = 0;
  PciIdentity identity;
  uint32_t classCode = kPciClassNetworkOther;
  std::string service;  // the driver that serves it; empty: none (class "Unknown")
  // The driver key its first instance gets (the host's class key index);
  // none: the lowest free one.
  std::optional<unsigned> driverKeyIndex{};
};

class DeviceTree : public win32::DeviceTreeHost {
 public:
  // Starts a function with its driver key index ("0003"); true when it came up.
  using StartFunction = std::function<bool(const TreeFunction& function, unsigned driverKeyIndex)>;
  using StopFunction = std::function<void(const TreeFunction& function)>;

  DeviceTree(std::vector<TreeFunction> functions, StartFunction start, StopFunction stop);

  // Registers the device classes and enumerates the functions: each one
  // without an instance in the tree gets one and is started. The first
  // enumeration turns the PCI instances an earlier run left into phantoms.
  void Enumerate();
  // A function that arrives while the machine runs (a card inserted): it
  // joins the machine and is enumerated at once.
  void Plug(TreeFunction function);
  // The instance id a slot has now; empty when none.
  std::string InstanceIdOfSlot(unsigned slot);

  // Stops the driver of one of the tree's instances; false when the id is
  // none of them (nothing stops).
  bool StopInstance(const std::string& instanceId);
  // Starts the driver of one of the tree's instances that is stopped,
  // with the driver key its instance names; true when it runs (or ran).
  bool StartInstance(const std::string& instanceId);
  // The card of a slot pulled out of the machine: its driver stops, its
  // instance is no longer present (nor started), and the function leaves
  // the machine, so no enumeration brings it back. False when no function
  // has that slot.
  bool Pull(unsigned slot);
  // At the end of a run: every instance of the tree that is still in the
  // machine is marked stopped (no driver loaded, not started), as the
  // machine's drivers are gone.
  void MarkStopped();

  // win32::DeviceTreeHost
  void StopDevice(const std::string& instanceId) override { StopInstance(instanceId); }
  bool StartDevice(const std::string& instanceId) override { return StartInstance(instanceId); }
  void Reenumerate() override { Enumerate(); }

 private:
  struct Slot {
    TreeFunction function;
    std::string instanceId;
    unsigned generation = 0;
    bool started = false;
  };
  void AddInstance(Slot& slot);

  std::mutex mutex_;
  std::vector<Slot> slots_;
  bool enumerated_ = false;
  StartFunction start_;
  StopFunction stop_;
};

}  // namespace machine
