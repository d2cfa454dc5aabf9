// The raw exports over the OID request path, the session adapter and a
// driver parameter descriptor of the caller's name.
#include "adapterlib/driver/raw_access.h"

#include <cstring>

#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/adapter/selected_adapter.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/setupapi/setupapi_devices.h"

namespace tamsolib {
namespace {

constexpr size_t kNameRoom = 100;  // DriverParameter's value name field

// A descriptor of the name for the selected adapter; each call its own, so
// concurrent callers do not share one.
DriverParameter ParameterNamed(const char* name) {
  DriverParameter parameter;
  parameter.Init(kParameterDriverKey, SelectedAdapter.driverKey, kFallbackSubkey, name);
  return parameter;
}

}  // namespace

void* ZX_QueryOID(uint32_t oid, void* buffer, uint32_t length) {
  SdkRequestOid(0, oid, buffer, length);
  return buffer;
}

uint32_t ZX_SetOID(uint32_t oid, void* buffer, uint32_t length) { return SdkRequestOid(1, oid, buffer, length); }

int ZX_CustomRequest(uint32_t code, void* buffer, uint32_t* length) {
  ForwardCustomRequest(code, buffer, length);
  return 1;
}

bool IsDriverParameterName(const char* name) {
  if (name == nullptr) return false;
  const size_t length = strnlen(name, kNameRoom);
  if (length == 0 || length >= kNameRoom) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/') return false;
  }
  return true;
}

void ZX_GetRegistry(const char* name, char* out, uint32_t* length) {
  if (out == nullptr || length == nullptr || *length == 0) return;
  if (!IsDriverParameterName(name)) {
    out[0] = '\0';
    *length = 0;
    return;
  }
  ParameterNamed(name).Read(kReadValueOrFallback, out, length);
}

void ZX_SetRegistry(const char* name, const char* text) {
  if (!IsDriverParameterName(name) || text == nullptr) return;
  ParameterNamed(name).Write(text);
}

HKEY ZX_OpenClassRegKey() {
  GUID net{};
  DWORD required = 0;
  if (!SetupDiClassGuidsFromNameA("Net", &net, 1, &required) || required == 0)
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  return SetupDiOpenClassRegKey(&net, KEY_READ);
}

}  // namespace tamsolib
