// Interim bodies of the status, rate, access-point, certificate and
// wireless-configuration-service calls until their own code lands: the
// driver version parsed from the selected adapter's DriverVersion text
// only (no file version resource is read), the rates neither read nor
// set, the access-point mode as the driver's OID_ZX_AP_MODE byte, no user
// certificates, the service never running nor managing the adapter,
// device state changes not made.
#include <cstdio>

#include <cstring>

#include "adapterlib/client_api_seams.h"
#include "adapterlib/driver_settings.h"
#include "adapterlib/oid_request.h"
#include "adapterlib/selected_adapter.h"

namespace tamsolib {

void ZX_GetStatusDriverFileInfo(uint32_t* packed, uint32_t* major, uint32_t* minor, uint32_t* build,
                                uint32_t* revision) {
  uint32_t* parts[4] = {major, minor, build, revision};
  for (uint32_t* p : parts) *p = 0;
  *packed = 0;
  unsigned values[4] = {};
  if (std::sscanf(SelectedAdapter.driverVersion, "%u.%u.%u.%u", &values[0], &values[1], &values[2], &values[3]) != 4)
    return;
  for (int i = 0; i < 4; ++i) *parts[i] = values[i];
  *packed = (values[0] << 24) + (values[1] << 16) + (values[2] << 8) + values[3];
}

void ZX_GetRates(int states[4], int* allBasic) {
  for (int i = 0; i < 4; ++i) states[i] = 0;
  *allBasic = 0;
}

void ZX_SetRates(int automatic, const int states[4]) { (void)automatic, (void)states; }

int ZX_AP_GetIsAPMode() {
  uint8_t buffer[100] = {};
  SdkRequestOid(0, 0xFF010302, buffer, sizeof buffer);
  return buffer[0] == 1 ? 1 : 0;
}

std::vector<UserCertificate> ZX_GetUserCertList() { return {}; }

int ZX_IsXPConfig() { return 0; }

int ZX_ZeroConfigService() { return 0; }

void ZX_EnableZeroConfig(int flag) { (void)flag; }

int ZX_NicChangeState(const char* instanceId, int enable) {
  (void)instanceId, (void)enable;
  return 1;
}

}  // namespace tamsolib
