// Clearing buffers that held key material before they go out of scope:
// explicit_bzero clears at memset's speed and is never dropped by the
// compiler as a dead store.
#pragma once

#include <string.h>

#include <cstddef>

namespace tamsolib {

inline void SecureWipe(void* data, size_t size) { explicit_bzero(data, size); }

}  // namespace tamsolib
