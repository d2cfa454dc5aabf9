// Interim bodies of the certificate and device-state calls until their own
// code lands: no user certificates (no certificate store on this machine
// yet), device state changes not made (the system's class installer has
// no property change yet).
#include "adapterlib/client_api_seams.h"
#include "adapterlib/driver_settings.h"

namespace tamsolib {

std::vector<UserCertificate> ZX_GetUserCertList() { return {}; }

int ZX_NicChangeState(const char* instanceId, int enable) {
  (void)instanceId, (void)enable;
  return 1;
}

}  // namespace tamsolib
