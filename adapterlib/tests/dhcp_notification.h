// What the test double of the DHCP client module records of each
// DhcpNotifyConfigChange call.
#pragma once

#include <cstdint>
#include <string>

struct DhcpNotification {
  bool serverGiven;
  std::u16string adapter;
  int newAddress;
  uint32_t index, address, mask;
  int action;
};
