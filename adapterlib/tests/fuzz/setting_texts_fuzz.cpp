// Fuzz target: the texts from outside the library that name registry
// entries or addresses: a driver parameter's name, an interface
// identifier, an address and a name-server list. Whatever the text, a name
// that is taken names one entry (no path separator, 1 to 99 characters),
// an identifier that is taken has the interface GUID's shape, and every
// name server taken is an IPv4 address.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapterlib/settings/ip_settings.h"
#include "adapterlib/driver/raw_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tamsolib;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.c_str();  // up to the first NUL, as a caller's text
  const size_t length = std::strlen(t);
  if (IsDriverParameterName(t) && (length == 0 || length > 99 || std::strpbrk(t, "\\/") != nullptr)) std::abort();
  if (IsInterfaceId(t) && (length != 38 || t[0] != '{' || t[37] != '}' || std::strpbrk(t, "\\/.") != nullptr))
    std::abort();
  in_addr a{};
  if (IsIpv4(t) != (inet_pton(AF_INET, t, &a) == 1)) std::abort();
  if (IsNameServerList(t)) {
    std::string item;
    for (size_t i = 0; i <= length; ++i) {
      if (i == length || t[i] == ',' || t[i] == ' ') {
        if (!item.empty() && inet_pton(AF_INET, item.c_str(), &a) != 1) std::abort();
        item.clear();
      } else {
        item += t[i];
      }
    }
  }
  return 0;
}
