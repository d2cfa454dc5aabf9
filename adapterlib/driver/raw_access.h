// The raw exports: any OID, custom request or driver parameter of the
// selected adapter, for callers that know the driver's own codes and names.
#pragma once

#include <cstdint>

#include "platform/win32/registry/registry.h"

namespace tamsolib {

// Queries the OID into the caller's buffer; the buffer.
void* ZX_QueryOID(uint32_t oid, void* buffer, uint32_t length);
// Sets the OID from the caller's buffer; the request's length result (0
// without a session).
uint32_t ZX_SetOID(uint32_t oid, void* buffer, uint32_t length);
// The session adapter's custom request; 1.
int ZX_CustomRequest(uint32_t code, void* buffer, uint32_t* length);
// Whether a driver parameter's name may be used: 1 to 99 printable
// characters without a path separator, so that it names one value and one
// Ndi\Params subkey of the adapter and no other key.
bool IsDriverParameterName(const char* name);
// The selected adapter's driver parameter of that name, with the
// "defaults" fallback, into `out` (*length bytes, set to the size read);
// an unusable name reads as the empty text.
void ZX_GetRegistry(const char* name, char* out, uint32_t* length);
// Writes the driver parameter of that name (REG_SZ) and the default of its
// Ndi\Params entry; an unusable name writes nothing.
void ZX_SetRegistry(const char* name, const char* text);
// The network adapter class key, opened for reading; the caller closes it.
// INVALID_HANDLE_VALUE when it cannot be opened.
HKEY ZX_OpenClassRegKey();

}  // namespace tamsolib
