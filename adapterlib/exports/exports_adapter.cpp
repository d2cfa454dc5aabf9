// Tamsolib's exports of the adapter selection, the session, the adapter's
// identity and the raw access, under the names callers look up.
#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/adapter/adapter_identity.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/driver/raw_access.h"
#include "adapterlib/sdk/sdk_port_state.h"

// Passes each call on to the tamsolib function of the same name and returns its result, keeping no
// state here. The macro gives the functions C linkage, so their names stay unmangled for lookup by
// text, and default visibility, so they are exported even from a build that hides its symbols.
#define TAMSO_EXPORT extern "C" __attribute__((visibility("default")))

// The caller sees an untyped pointer, which must point to an AdapterList; the cast checks nothing.
TAMSO_EXPORT void ZX_GetAdapterList(void* list, int flag) {
  tamsolib::ZX_GetAdapterList(static_cast<tamsolib::AdapterList*>(list), flag);
}
// The namespace qualifier is essential here and below: without it the wrapper would call itself
// without end.
TAMSO_EXPORT int ZX_SetDefaultAdapterIndex(int index) { return tamsolib::ZX_SetDefaultAdapterIndex(index); }
TAMSO_EXPORT int ZX_Initialize(int flag) { return tamsolib::ZX_Initialize(flag); }
TAMSO_EXPORT void ZX_Stop() { tamsolib::ZX_Stop(); }
TAMSO_EXPORT int ZX_IsUnplug() { return tamsolib::ZX_IsUnplug(); }
TAMSO_EXPORT int ZX_IsCardDisabled() { return tamsolib::ZX_IsCardDisabled(); }
TAMSO_EXPORT void ZX_SetDriverFileName(const char* name) { tamsolib::ZX_SetDriverFileName(name); }
TAMSO_EXPORT int ZX_GetDriverPath(char* out) { return tamsolib::ZX_GetDriverPath(out); }
TAMSO_EXPORT int ZX_GetDriverDescription(char* out) { return tamsolib::ZX_GetDriverDescription(out); }
TAMSO_EXPORT void ZX_GetMacAddress(uint8_t* out) { tamsolib::ZX_GetMacAddress(out); }
TAMSO_EXPORT void ZX_GetMacAddressString(char* out) { tamsolib::ZX_GetMacAddressString(out); }
TAMSO_EXPORT const void* ZX_GetNicGuid() { return tamsolib::ZX_GetNicGuid(); }
TAMSO_EXPORT void* ZX_QueryOID(uint32_t oid, void* buffer, uint32_t length) {
  return tamsolib::ZX_QueryOID(oid, buffer, length);
}
TAMSO_EXPORT uint32_t ZX_SetOID(uint32_t oid, void* buffer, uint32_t length) {
  return tamsolib::ZX_SetOID(oid, buffer, length);
}
// The result is 1 even without a session, so it does not tell whether the request succeeded.
TAMSO_EXPORT int ZX_CustomRequest(uint32_t code, void* buffer, uint32_t* length) {
  return tamsolib::ZX_CustomRequest(code, buffer, length);
}
// An unusable name gives empty text and a length of 0; a null out or a length of 0 leaves both
// untouched.
TAMSO_EXPORT void ZX_GetRegistry(const char* name, char* out, uint32_t* length) {
  tamsolib::ZX_GetRegistry(name, out, length);
}
TAMSO_EXPORT void ZX_SetRegistry(const char* name, const char* text) { tamsolib::ZX_SetRegistry(name, text); }
// Failure to find the class gives INVALID_HANDLE_VALUE, which a test for null would take for a
// key.
TAMSO_EXPORT HKEY ZX_OpenClassRegKey() { return tamsolib::ZX_OpenClassRegKey(); }
TAMSO_EXPORT int ZX_RefreshAdapter() { return tamsolib::ZX_RefreshAdapter(); }
TAMSO_EXPORT int ZX_Aegis_Event_Port_Changed() { return tamsolib::ZX_Aegis_Event_Port_Changed(); }
TAMSO_EXPORT int ZX_SetSuspendState() { return tamsolib::ZX_SetSuspendState(); }
TAMSO_EXPORT int ZX_SetWakeUpState() { return tamsolib::ZX_SetWakeUpState(); }
