// Certificate references: "win32cert:<user or machine>:<MY or ROOT>:<thumbprint
// in hex>", with which the SDK opens a certificate of a system store. The
// store kinds: 1 the user's "MY", 4 the machine's "MY", 2 the user's
// "ROOT", 5 the machine's "ROOT".
#include <cstdio>
#include <string>

#include "outside/sdk/acauth.h"

int acCertUrlWin32String(int storeKind, const uint8_t* thumbprint, uint32_t size, char* text, uint32_t capacity) {
  if ((storeKind != 1 && storeKind != 4 && storeKind != 2 && storeKind != 5) || thumbprint == nullptr || size != 20 ||
      text == nullptr) {
    return AC_ERR_INVALID_ARGUMENT;
  }
  std::string reference = std::string("win32cert:") + (storeKind < 4 ? "user:" : "machine:") +
                          (storeKind == 1 || storeKind == 4 ? "MY:" : "ROOT:");
  for (uint32_t i = 0; i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", thumbprint[i]);
    reference += hex;
  }
  if (reference.size() + 1 > capacity) return AC_ERR_INVALID_ARGUMENT;
  reference.copy(text, reference.size());
  text[reference.size()] = '\0';
  return 0;
}
