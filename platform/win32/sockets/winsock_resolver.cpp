// getaddrinfo and inet_aton for winsock.h's name calls; see winsock_resolver.h.
#include "platform/win32/sockets/winsock_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>

namespace win32::detail {

bool ParseDottedAddress(const char* text, uint32_t* address) {
  in_addr parsed{};
  if (inet_aton(text, &parsed) == 0) return false;
  // Windows answers INADDR_NONE for the broadcast address as for bad text.
  if (parsed.s_addr == 0xFFFFFFFFu) return false;
  *address = parsed.s_addr;
  return true;
}

bool ResolveIPv4(const char* name, std::vector<uint32_t>* addresses) {
  addresses->clear();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return false;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    const uint32_t address = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    if (std::find(addresses->begin(), addresses->end(), address) == addresses->end()) addresses->push_back(address);
  }
  freeaddrinfo(found);
  return true;
}

}  // namespace win32::detail
