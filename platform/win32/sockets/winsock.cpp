// Windows Sockets start-up and the IPv4 name calls; see winsock.h.
#include "platform/win32/sockets/winsock.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/sockets/winsock_resolver.h"

namespace {

// Counts start-ups in one atomic that WSAStartup raises, WSACleanup lowers and WinsockStarted
// reads for the socket calls. The name calls do not consult it: they pass their text to the
// resolver and turn a failure into INADDR_NONE_WIN or a null record with the last error set.
std::atomic<int> g_startups{0};

}  // namespace

namespace win32::detail {
bool WinsockStarted() { return g_startups.load() > 0; }
}  // namespace win32::detail

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (LOBYTE(versionRequested) == 0) return WSAVERNOTSUPPORTED;
  WORD granted = versionRequested;
  // Versions above 2.2 are lowered to it: 1.1 is granted as 1.1, while 2.3 and 3.0 both give 2.2.
  if (LOBYTE(versionRequested) > 2 || (LOBYTE(versionRequested) == 2 && HIBYTE(versionRequested) > 2)) {
    granted = MAKEWORD(2, 2);
  }
  if (data != nullptr) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = granted;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strncpy(data->szDescription, "WinSock 2.0", WSADESCRIPTION_LEN);
    std::strncpy(data->szSystemStatus, "Running", WSASYS_STATUS_LEN);
  }
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int count = g_startups.load();
  // A failed exchange reloads count, so racing clean-ups each take one start-up and the total
  // cannot drop below zero.
  while (count > 0 && !g_startups.compare_exchange_weak(count, count - 1)) {
  }
  if (count <= 0) {
    SetLastError(WSANOTINITIALISED);
    return -1;
  }
  return 0;
}

// The thread's last error, as GetLastError has it.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

uint32_t inet_addr(const char* text) {
  uint32_t address = 0;
  if (text == nullptr || !win32::detail::ParseDottedAddress(text, &address)) return INADDR_NONE_WIN;
  return address;
}

HOSTENT* gethostbyname(const char* name) {
  thread_local std::string t_name;
  thread_local std::vector<uint32_t> t_addresses;
  thread_local std::vector<char*> t_list;
  thread_local char* t_noAliases[1] = {nullptr};
  thread_local HOSTENT t_entry;
  if (name == nullptr || !win32::detail::ResolveIPv4(name, &t_addresses) || t_addresses.empty()) {
    SetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  t_name = name;
  t_list.clear();
  // The list points into t_addresses, which the lookup may have reallocated, so it is rebuilt
  // after each successful one.
  for (uint32_t& address : t_addresses) t_list.push_back(reinterpret_cast<char*>(&address));
  t_list.push_back(nullptr);
  t_entry.h_name = t_name.data();
  t_entry.h_aliases = t_noAliases;
  t_entry.h_addrtype = 2;  // AF_INET
  t_entry.h_length = 4;
  t_entry.h_addr_list = t_list.data();
  return &t_entry;
}
