// The system's list of installed network cards, as the network setup keeps
// it under HKLM SOFTWARE\Microsoft\Windows NT\CurrentVersion\NetworkCards:
// one numbered subkey ("1", "2", ...) per card, with "ServiceName" (the
// card's interface GUID text, its NetCfgInstanceId) and "Description".
// The installer writes a card's entry when it installs the card's driver
// key and removes it with the device; packet drivers bind to the cards it
// lists.
#pragma once

#include <string>
#include <vector>

namespace win32 {

inline constexpr const char* kNetworkCardsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

struct NetworkCard {
  std::string subkey;       // "1"
  std::string serviceName;  // "{...}"
  std::string description;
};

// Lists the card under the lowest free number, or keeps the entry that
// already names `serviceName` (then updating its description). False when
// the registry refuses.
bool AddNetworkCard(const std::string& serviceName, const std::string& description);
// Removes every entry that names `serviceName`.
void RemoveNetworkCard(const std::string& serviceName);
// The entries in the order of enumeration.
std::vector<NetworkCard> NetworkCards();

}  // namespace win32
