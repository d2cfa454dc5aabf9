// Tamsolib's exports of the status, statistics and version getters, under
// the names callers look up.
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/status/statistics_getters.h"
#include "adapterlib/status/status_getters.h"
#include "adapterlib/adapter/windows_version.h"
#include "adapterlib/sdk/port_authorisation.h"

// C linkage keeps each exported name unmangled, so a lookup by the plain name finds it, and
// default visibility keeps it in the dynamic symbol table even in a build that hides symbols. The
// name carries no argument types, so a caller's declaration that disagrees with the one here still
// resolves.
#define TAMSO_EXPORT extern "C" __attribute__((visibility("default")))

// The tamsolib:: qualifier is essential in each wrapper: the export has the same name, and an
// unqualified call would find the export itself and recurse without end.
TAMSO_EXPORT int ZX_GetStatusMediaStatus() { return tamsolib::ZX_GetStatusMediaStatus(); }
TAMSO_EXPORT int ZX_GetPortAuthorisation() { return tamsolib::ZX_GetPortAuthorisation(); }
// Pointers pass through as they come, with no null check and no buffer size added, so the tamsolib
// function alone settles what each one must point to.
TAMSO_EXPORT void ZX_GetStatusLinkInfo(uint32_t* state, uint32_t* mode, char* ssid, uint8_t* bssid) {
  tamsolib::ZX_GetStatusLinkInfo(state, mode, ssid, bssid);
}
TAMSO_EXPORT void ZX_GetStatusSecurityInfo(uint32_t* encryption, uint32_t* authentication) {
  tamsolib::ZX_GetStatusSecurityInfo(encryption, authentication);
}
TAMSO_EXPORT void ZX_GetStatusChannelInfo(uint32_t* plan, uint32_t* channel) {
  tamsolib::ZX_GetStatusChannelInfo(plan, channel);
}
TAMSO_EXPORT int ZX_GetStatusChannel() { return tamsolib::ZX_GetStatusChannel(); }
TAMSO_EXPORT uint32_t ZX_GetStatusPermanentChannelSet() { return tamsolib::ZX_GetStatusPermanentChannelSet(); }
TAMSO_EXPORT void ZX_GetStatusPerformanceInfo(int* preamble, uint8_t* rates) {
  tamsolib::ZX_GetStatusPerformanceInfo(preamble, rates);
}
TAMSO_EXPORT int ZX_GetStatusPowerMode() { return tamsolib::ZX_GetStatusPowerMode(); }
TAMSO_EXPORT int ZX_GetStatusSignalInfo(int* quality, int* average) {
  return tamsolib::ZX_GetStatusSignalInfo(quality, average);
}
TAMSO_EXPORT void ZX_GetStatusSignalStrength(int32_t* rssi) { tamsolib::ZX_GetStatusSignalStrength(rssi); }
TAMSO_EXPORT uint32_t ZX_GetStatusDynamicRate() { return tamsolib::ZX_GetStatusDynamicRate(); }
TAMSO_EXPORT int ZX_GetStatusHardwareRadioOff() { return tamsolib::ZX_GetStatusHardwareRadioOff(); }
TAMSO_EXPORT uint32_t ZX_GetStatusAuthStatus() { return tamsolib::ZX_GetStatusAuthStatus(); }
TAMSO_EXPORT int ZX_GetStatusAPIP(uint8_t* address) { return tamsolib::ZX_GetStatusAPIP(address); }
TAMSO_EXPORT int ZX_GetStatusWEPKeyMisMatch() { return tamsolib::ZX_GetStatusWEPKeyMisMatch(); }
TAMSO_EXPORT int ZX_GetEncCAMStatus() { return tamsolib::ZX_GetEncCAMStatus(); }
TAMSO_EXPORT void ZX_GetStatistics(uint32_t* out) { tamsolib::ZX_GetStatistics(out); }
// The counters are 64-bit here but 32-bit in ZX_GetStatistics, so the two calls can't share a
// buffer type.
TAMSO_EXPORT void ZX_GetExtendedStatistics(uint64_t* out) { tamsolib::ZX_GetExtendedStatistics(out); }
TAMSO_EXPORT void ZX_GetEncKeyMatchStatistics(uint32_t* first, uint32_t* second) {
  tamsolib::ZX_GetEncKeyMatchStatistics(first, second);
}
TAMSO_EXPORT int ZX_GetChannelList(uint8_t* out) { return tamsolib::ZX_GetChannelList(out); }
TAMSO_EXPORT void ZX_GetStatusDriverInfo(char* text, uint32_t* uptime) {
  tamsolib::ZX_GetStatusDriverInfo(text, uptime);
}
// All five pointers have one type, so a swapped pair would compile unnoticed; keep the order equal
// to the tamsolib declaration.
TAMSO_EXPORT void ZX_GetStatusDriverFileInfo(uint32_t* packed, uint32_t* major, uint32_t* minor, uint32_t* build,
                                             uint32_t* revision) {
  tamsolib::ZX_GetStatusDriverFileInfo(packed, major, minor, build, revision);
}
TAMSO_EXPORT int ZX_Get_Windows_Version() { return tamsolib::ZX_Get_Windows_Version(); }
