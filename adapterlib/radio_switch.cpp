// The radio switch: its registry twin RFOff and OID_ZX_RADIO_OFF.
#include <cstdint>
#include <cstring>

#include "adapterlib/client_api_seams.h"
#include "adapterlib/driver_parameter.h"
#include "adapterlib/oid_request.h"
#include "driver/miniport/oid/vendor_oids.h"

namespace tamsolib {

int ZX_GetIsRadioOff() {
  // Zeroed, so a request that writes nothing reads as radio not off.
  uint8_t buffer[100] = {};
  SdkRequestOid(0, OID_ZX_RADIO_OFF, buffer, sizeof buffer);
  uint32_t word = 0;
  std::memcpy(&word, buffer, sizeof word);
  return word != 0 ? 1 : 0;
}

void ZX_SetRadioOff(uint32_t flag) {
  // Only the low byte of the flag counts: 0x101 gives 1, but 0x100 gives 0.
  const uint8_t value = (flag & 0xFF) != 0 ? 1 : 0;
  // The stored parameter is written first, then the driver is told.
  g_DriverParameters[kParamRFOff].Write(value ? "1" : "0");
  uint8_t buffer[100] = {};
  buffer[0] = value;
  SdkRequestOid(1, OID_ZX_RADIO_OFF, buffer, sizeof buffer);
}

}  // namespace tamsolib
