// Clearing buffers that held key material before they go out of scope; the
// volatile writes keep the compiler from dropping the clear as a dead store.
#pragma once

#include <cstddef>

namespace tamsolib {

inline void SecureWipe(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (size--) *p++ = 0;
}

}  // namespace tamsolib
