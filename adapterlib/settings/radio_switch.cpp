// The radio switch: its registry twin RFOff and OID_ZX_RADIO_OFF.
#include <cstdint>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/settings/setting_request.h"
#include "driver/miniport/oid/vendor_oids.h"

namespace tamsolib {

int ZX_GetIsRadioOff() { return QuerySettingWord(OID_ZX_RADIO_OFF) != 0 ? 1 : 0; }

void ZX_SetRadioOff(uint32_t flag) {
  const uint8_t value = (flag & 0xFF) != 0 ? 1 : 0;
  g_DriverParameters[kParamRFOff].Write(value ? "1" : "0");
  SetSettingBytes(OID_ZX_RADIO_OFF, &value, 1);
}

}  // namespace tamsolib
