// The status getters over their OIDs: a zeroed 100-byte buffer queried,
// so a refused OID reads as zeros.
#include "adapterlib/status_getters.h"

#include <cstring>

#include "adapterlib/oid_request.h"
#include "adapterlib/windows_version.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "platform/kernel/ndis_oids.h"

namespace tamsolib {
namespace {

struct Reply {
  uint8_t bytes[100] = {};
  uint32_t Word(size_t at = 0) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
};

Reply Ask(uint32_t oid) {
  Reply r;
  SdkRequestOid(0, oid, r.bytes, sizeof r.bytes);
  return r;
}

}  // namespace

int ZX_GetStatusMediaStatus() { return Ask(OID_GEN_MEDIA_CONNECT_STATUS).Word() == 0 ? 1 : 0; }

void ZX_GetStatusLinkInfo(uint32_t* state, uint32_t* mode, char* ssid, uint8_t* bssid) {
  *state = Ask(OID_ZX_CONNECTION_STATE).Word();
  *mode = Ask(OID_802_11_INFRASTRUCTURE_MODE).Word();
  const Reply s = Ask(OID_802_11_SSID);
  uint32_t length = s.Word();
  if (length > 32) length = 32;
  std::memcpy(ssid, s.bytes + 4, length);
  ssid[length] = '\0';
  std::memcpy(bssid, Ask(OID_802_11_BSSID).bytes, 6);
}

int ZX_GetStatusChannel() {
  // NDIS_802_11_CONFIGURATION: Length, BeaconPeriod, ATIMWindow, DSConfig (kHz).
  return FrequencyToChannel(Ask(OID_802_11_CONFIGURATION).Word(12));
}

void ZX_GetStatusSignalStrength(int32_t* rssi) { *rssi = static_cast<int32_t>(Ask(OID_802_11_RSSI).Word()); }

}  // namespace tamsolib
