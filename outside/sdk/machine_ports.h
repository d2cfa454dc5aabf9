// The machine's network adapters as the outside components find them: the
// present, started devices of the network class in the device tree, each
// named by its driver key's NetCfgInstanceId, with the PCI slot the host's
// request socket knows the card by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace acsdk {

struct PortEntry {
  std::string symbolicName;  // the driver key's NetCfgInstanceId
  std::string friendlyName;  // its DriverDesc
  unsigned slot = 0;         // the card's PCI slot (device number of the instance id)
  uint32_t instance = 0;     // position in the list, from 1
};

// In device-tree order.
std::vector<PortEntry> ListPorts();

}  // namespace acsdk
