// The selected adapter's identity for the caller: its driver key, its
// description, and the MAC address captured when the session opened.
#pragma once

#include <cstdint>

namespace tamsolib {

// The driver key (the class-relative registry path, at most 299
// characters) into `out`, which holds 300 bytes; its length + 1.
int ZX_GetDriverPath(char* out);
// The description (at most 199 characters) into `out`, which holds 200
// bytes; its length + 1.
int ZX_GetDriverDescription(char* out);
void ZX_GetMacAddress(uint8_t out[6]);
// "00:11:22:AA:BB:CC" into the 20 bytes of `out`, zeros behind the text.
void ZX_GetMacAddressString(char out[20]);

}  // namespace tamsolib
