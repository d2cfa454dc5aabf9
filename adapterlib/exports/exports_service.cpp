// Tamsolib's exports of the wireless configuration service, the IP
// settings and the device state, under the names callers look up.
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/ip_settings.h"

#define TAMSO_EXPORT extern "C" __attribute__((visibility("default")))

TAMSO_EXPORT int ZX_IsXPConfig() { return tamsolib::ZX_IsXPConfig(); }
TAMSO_EXPORT void ZX_EnableZeroConfig(int flag) { tamsolib::ZX_EnableZeroConfig(flag); }
TAMSO_EXPORT void ZX_EnableZeroConfigService(int flag) { tamsolib::ZX_EnableZeroConfigService(flag); }
TAMSO_EXPORT int ZX_ZeroConfigService() { return tamsolib::ZX_ZeroConfigService(); }
TAMSO_EXPORT int ZX_SetNicTcpipAddr(const char* id, int dhcp, const char* address, const char* mask,
                                    const char* gateway, const char* nameServer) {
  return tamsolib::ZX_SetNicTcpipAddr(id, dhcp, address, mask, gateway, nameServer);
}
TAMSO_EXPORT int ZX_NicChangeState(const char* id, int enable) { return tamsolib::ZX_NicChangeState(id, enable); }
TAMSO_EXPORT int ZX_ReNewIPAddress() { return tamsolib::ZX_ReNewIPAddress(); }
