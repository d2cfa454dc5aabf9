// Network type, channel, power-save mode and preamble over their registry
// twins and OIDs.
#include "adapterlib/driver_settings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapterlib/driver_parameter.h"
#include "adapterlib/driver_session.h"
#include "adapterlib/ndis_adapter.h"
#include "adapterlib/oid_request.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "platform/kernel/ndis_oids.h"

namespace tamsolib {
namespace {

// Stores each setting as decimal text in its registry parameter first and then sends it to the
// driver as an OID, while the getters ask the driver alone. Set and Get carry one 32-bit value in
// the first four bytes of a zeroed 100-byte buffer. The network type is also noted in the attached
// SDK port, under the session and port locks.
void Write(int parameter, long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  g_DriverParameters[parameter].Write(text);
}

void Set(uint32_t oid, uint32_t value) {
  uint8_t buffer[100] = {};
  std::memcpy(buffer, &value, sizeof value);
  SdkRequestOid(1, oid, buffer, sizeof buffer);
}

// Without a session nothing fills the buffer, so the result is 0.
uint32_t Get(uint32_t oid) {
  uint8_t buffer[100] = {};
  SdkRequestOid(0, oid, buffer, sizeof buffer);
  uint32_t value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

}  // namespace

void ZX_SetNetworkType(int type) {
  Write(kParamNetworkType, type);
  Set(OID_802_11_INFRASTRUCTURE_MODE, type == 0 ? 0 : type == 1 ? 1 : 2);
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  // Null without a session or with the 9x adapter, which has no SDK port.
  auto* adapter = dynamic_cast<CNdisAdaperNT*>(g_DriverSession.adapter.get());
  if (!adapter || !adapter->AttachedPort()) return;
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  adapter->AttachedPort()->link.authentication = (type == 0 || type == 1) ? 1 : 0;
}

void ZX_SetChannel(int channel) {
  Write(kParamChannel, channel);
  Set(OID_ZX_CHANNEL, static_cast<uint8_t>(channel));
}

void ZX_SetPowerSaveMode(int mode) {
  Write(kParamPowerSaveMode, mode);
  Set(OID_802_11_POWER_MODE, mode == 0 ? 0 : mode == 1 ? 1 : 2);
}

int ZX_GetStatusPowerMode() { return static_cast<int>(Get(OID_802_11_POWER_MODE)); }

void ZX_SetPreambleMode(int mode) {
  // The registry counts from one above the driver: mode 1 is stored as "2" and sent as 1.
  Write(kParamPreambleMode, mode + 1);
  Set(OID_ZX_SET_PREAMBLE, static_cast<uint8_t>(mode));
}

int ZX_GetPreambleMode() { return static_cast<int>(Get(OID_ZX_GET_PREAMBLE) & 0xFF); }

}  // namespace tamsolib
