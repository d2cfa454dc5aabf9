// The access-point mode calls over OID_ZX_AP_MODE, OID_ZX_AP_TIME,
// OID_ZX_AP_STATION_TABLE, OID_ZX_AP_CAPABILITY and OID_ZX_AP_PASSPHRASE,
// and the persistent switch, the driver parameter ActingAsAp.
#include "adapterlib/client/ap_mode.h"

#include <cstring>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/driver/oid_request.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {
namespace {

// The chip maker's PCI vendor id in the upper half of the capability word.
constexpr uint32_t kChipMakerCapability = 0x7A5C0000;
constexpr uint32_t kStationTableRequest = 6416;
constexpr uint32_t kStationTableRecords = 64;
// Holds the 4-byte length and the longest phrase, 4 + 63 = 67 bytes; the rest stays zero.
constexpr uint32_t kPassphraseRequest = 128;
constexpr int kShortestPassphrase = 8, kLongestPassphrase = 63;

// The first argument 1 makes the request a set; the queries in this file pass 0.
uint32_t SetApMode(uint32_t value) {
  uint32_t word = value;
  return SdkRequestOid(1, OID_ZX_AP_MODE, &word, sizeof word);
}

uint32_t WordAt(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

int ZX_AP_GetIsAPMode() {
  // Starts zeroed, so a request that fills nothing in reads as station mode.
  uint8_t buffer[100] = {};
  SdkRequestOid(0, OID_ZX_AP_MODE, buffer, sizeof buffer);
  return WordAt(buffer) != 0 ? 1 : 0;
}

void ZX_AP_SwitchToAPMode() {
  ZX_EnableZeroConfig(0);
  ZX_Disassociate();
  Sleep(10);
  ZX_SetPowerSaveMode(0);
  // The stored switch is written before the driver is told to change mode. The request's result is
  // dropped; ZX_AP_GetIsAPMode can be asked afterwards. The final wait blocks the calling thread.
  g_DriverParameters[kParamActingAsAp].Write("1");
  SetApMode(1);
  Sleep(3000);
}

// Reverts the stored switch and the mode only; zero configuration and power saving stay as
// ZX_AP_SwitchToAPMode left them.
uint32_t ZX_AP_SwitchToStationMode() {
  g_DriverParameters[kParamActingAsAp].Write("0");
  return SetApMode(0);
}

int ZX_AP_GetStationList(uint8_t* buffer, uint32_t size, uint32_t* totalBytes, uint32_t* recordSize,
                         uint8_t** firstRecord, uint8_t time[8]) {
  if (buffer == nullptr || size < kStationTableRequest) return 0;
  // The caller's buffer first serves as scratch space for the time, which must be copied out
  // before the table request clears it.
  std::memset(buffer, 0, 100);
  SdkRequestOid(0, OID_ZX_AP_TIME, buffer, 100);
  std::memcpy(time, buffer, 8);
  std::memset(buffer, 0, kStationTableRequest);
  SdkRequestOid(0, OID_ZX_AP_STATION_TABLE, buffer, kStationTableRequest);
  *totalBytes = WordAt(buffer);
  *recordSize = WordAt(buffer + 4);
  // The zero test must come first, as it guards the divisions; a table request that fills nothing
  // in ends here too. With 100-byte records only a total of 6400 passes. On failure the time and
  // both sizes are already written, but firstRecord is not.
  if (*recordSize == 0 || *totalBytes % *recordSize != 0 || *totalBytes / *recordSize != kStationTableRecords)
    return 0;
  *firstRecord = buffer + 8;
  return 1;
}

int ZX_AP_IsSupported() {
  uint8_t buffer[100] = {};
  SdkRequestOid(0, OID_ZX_AP_CAPABILITY, buffer, sizeof buffer);
  return WordAt(buffer) == kChipMakerCapability ? 0 : 1;
}

int ZX_AP_SetPassphrase(const char* text, int length) {
  if (text == nullptr || length < kShortestPassphrase || length > kLongestPassphrase) return 0;
  uint8_t buffer[kPassphraseRequest] = {};
  const uint32_t n = static_cast<uint32_t>(length);
  // An 8-character phrase gives the word 8 in bytes 0 to 3 and the text in bytes 4 to 11. The
  // length is taken from the caller, so the text needs no terminator.
  std::memcpy(buffer, &n, sizeof n);
  std::memcpy(buffer + 4, text, n);
  SdkRequestOid(1, OID_ZX_AP_PASSPHRASE, buffer, sizeof buffer);
  return 1;
}

}  // namespace tamsolib
