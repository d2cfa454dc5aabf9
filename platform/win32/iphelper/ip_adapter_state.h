// What IP Helper knows of each listed adapter, read afresh at every call
// from the machine's network state (ip_helper.h); shared by the adapter
// list and the interface table.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/win_types.h"

namespace win32::detail {

inline constexpr char kNoAddress[] = "0.0.0.0";

struct AdapterState {
  std::string name;  // the interface GUID text
  std::string description;
  std::vector<BYTE> address;
  DWORD index = 0;
  bool dhcp = false;
  std::string ip = kNoAddress, mask = kNoAddress, gateway = kNoAddress, dhcpServer = kNoAddress;
  bool mediaConnected = false;
  DWORD linkSpeed = 0;  // in 100 bit/s
};

// The listed adapters in the NetworkCards list's order.
std::vector<AdapterState> ListedAdapters();

}  // namespace win32::detail
