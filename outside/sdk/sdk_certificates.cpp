// Certificate references: "win32cert:<store>:MY:<thumbprint in hex>", with
// which the SDK opens a certificate of a system store.
#include <cstdio>
#include <string>

#include "outside/sdk/acauth.h"

int acCertUrlWin32String(int storeKind, const uint8_t* thumbprint, uint32_t size, char* text, uint32_t capacity) {
  if ((storeKind != 1 && storeKind != 4) || thumbprint == nullptr || size != 20 || text == nullptr) {
    return AC_ERR_INVALID_ARGUMENT;
  }
  std::string reference = storeKind == 1 ? "win32cert:user:MY:" : "win32cert:machine:MY:";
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
