// The Linux side of winsock.h's name calls, kept apart so that the system's
// own declarations of the same names do not meet the Windows ones.
#pragma once

#include <cstdint>
#include <vector>

namespace win32::detail {

// inet_aton's reading of dotted text; true with the address in network order.
bool ParseDottedAddress(const char* text, uint32_t* address);
// The IPv4 addresses of a name by getaddrinfo, in its order, without repeats.
bool ResolveIPv4(const char* name, std::vector<uint32_t>* addresses);

}  // namespace win32::detail
