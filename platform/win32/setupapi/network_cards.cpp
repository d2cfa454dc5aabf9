// The NetworkCards list of network_cards.h.
#include "platform/win32/setupapi/network_cards.h"

#include <cstring>
#include <set>

#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"

namespace win32 {
namespace {

// Keeps the registry's numbered list of network cards: reads it whole, enters a card by its
// service name, and takes a card out again. Adding and removing both start from a fresh listing
// and compare service names without regard to case, so nothing is cached between calls. A value
// that is missing, is not REG_SZ or does not fit the local buffer reads as empty text.
std::string Text(HKEY key, const char* value) {
  char data[512] = {};
  DWORD size = sizeof data - 1, type = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::string(data, strnlen(data, size));
}

bool SetText(HKEY key, const char* value, const std::string& text) {
  // A REG_SZ holds its terminating NUL, as Windows stores it.
  return RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        DWORD(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

std::vector<NetworkCard> NetworkCards() {
  std::vector<NetworkCard> cards;
  HKEY list = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNetworkCardsKey, 0, KEY_READ, &list) != ERROR_SUCCESS) return cards;
  // Runs until the enumeration reports anything but success, which is also how the end of the list
  // shows. A subkey that cannot be opened is passed over without ending the listing.
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(list, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY card = nullptr;
    if (RegOpenKeyExA(list, name, 0, KEY_READ, &card) != ERROR_SUCCESS) continue;
    cards.push_back({name, Text(card, "ServiceName"), Text(card, "Description")});
    RegCloseKey(card);
  }
  RegCloseKey(list);
  return cards;
}

bool AddNetworkCard(const std::string& serviceName, const std::string& description) {
  std::string subkey;
  std::set<std::string> used;
  // One pass gathers the numbers in use and the first entry that already has this service name;
  // finding one leaves the numbering loop below nothing to do.
  for (const NetworkCard& card : NetworkCards()) {
    used.insert(card.subkey);
    if (subkey.empty() && strcasecmp(card.serviceName.c_str(), serviceName.c_str()) == 0) subkey = card.subkey;
  }
  // Takes the lowest gap: with "1" and "3" in use, 1 is skipped and the card becomes "2".
  for (unsigned number = 1; subkey.empty(); ++number)
    if (used.count(std::to_string(number)) == 0) subkey = std::to_string(number);
  HKEY card = nullptr;
  // Creating a key that exists just opens it, so a new card and an update of a listed one share
  // this path.
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, (std::string(kNetworkCardsKey) + "\\" + subkey).c_str(), &card) !=
      ERROR_SUCCESS)
    return false;
  const bool ok = SetText(card, "ServiceName", serviceName) && SetText(card, "Description", description);
  RegCloseKey(card);
  return ok;
}

void RemoveNetworkCard(const std::string& serviceName) {
  // The listing is complete and its keys closed before the first deletion, so deleting does not
  // shift the indexes of a running enumeration.
  for (const NetworkCard& card : NetworkCards())
    if (strcasecmp(card.serviceName.c_str(), serviceName.c_str()) == 0)
      DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(kNetworkCardsKey) + "\\" + card.subkey);
}

}  // namespace win32
