// The selected adapter's texts and the session's captured address.
#include "adapterlib/adapter/adapter_identity.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapterlib/driver/driver_session.h"
#include "adapterlib/adapter/selected_adapter.h"

namespace tamsolib {
namespace {

// Hands out the selected adapter's texts and the session's MAC address as copies in the caller's
// buffers. CopyText takes its bound from the source field, so the buffer must be at least as large
// as that field; the result counts the terminator. The address is read under the shared session
// lock.
template <size_t N>
int CopyText(char* out, const char (&field)[N]) {
  const size_t length = strnlen(field, N - 1);
  std::memcpy(out, field, length);
  out[length] = '\0';
  return static_cast<int>(length + 1);
}

}  // namespace

int ZX_GetDriverPath(char* out) { return out ? CopyText(out, SelectedAdapter.driverKey) : 0; }

int ZX_GetDriverDescription(char* out) { return out ? CopyText(out, SelectedAdapter.description) : 0; }

void ZX_GetMacAddress(uint8_t out[6]) {
  if (!out) return;
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  std::memcpy(out, g_DriverSession.macAddress, 6);
}

void ZX_GetMacAddressString(char out[20]) {
  if (!out) return;
  // Cleared first, because CopyText writes nothing behind the terminator.
  std::memset(out, 0, 20);
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  CopyText(out, g_DriverSession.macText);
}

}  // namespace tamsolib
