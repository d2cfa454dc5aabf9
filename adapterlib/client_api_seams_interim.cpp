// Interim bodies of the status and wireless-configuration-service calls
// until their own code lands: the driver version parsed from the selected
// adapter's DriverVersion text only (no file version resource is read),
// the service never running nor managing the adapter, device state changes not made.
#include <cstdio>

#include "adapterlib/client_api_seams.h"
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

int ZX_IsXPConfig() { return 0; }

int ZX_ZeroConfigService() { return 0; }

void ZX_EnableZeroConfig(int flag) { (void)flag; }

int ZX_NicChangeState(const char* instanceId, int enable) {
  (void)instanceId, (void)enable;
  return 1;
}

}  // namespace tamsolib
