// The OID-only settings over the common 100-byte buffer, apart from the
// station lists, whose requests are as long as their entries.
#include "adapterlib/settings/volatile_settings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "adapterlib/driver/oid_request.h"
#include "adapterlib/settings/setting_request.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/win32/system/debug_output.h"

namespace tamsolib {
namespace {

// Builds small set requests out of plain ints and byte arrays and decodes the replies; nothing is
// kept here between calls. Single values go through the shared setting helpers, while the station
// calls use SdkRequestOid directly, with 1 first to set and 0 to query, since their length follows
// the count. Int arguments are cut to their low byte, so a flag of 0x100 counts as 0.
uint8_t LowByteFlag(int flag) { return (flag & 0xFF) != 0 ? 1 : 0; }

// {byte count, 3 zero bytes, the entries}; the count is a byte, so at
// most 255 entries, and the request holds exactly them.
void SetStationList(uint32_t oid, const uint8_t* entries, int count, size_t entrySize) {
  // Cut once, so that the count byte, the allocation and the copy agree: 256 becomes 0 and sends
  // the bare 4-byte header, 257 sends one entry.
  const size_t n = static_cast<size_t>(count & 0xFF);
  // Null entries with a nonzero count send nothing; with a zero count the empty list still goes
  // out.
  if (n && !entries) return;
  std::vector<uint8_t> request(4 + entrySize * n, 0);
  request[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(request.data() + 4, entries, entrySize * n);
  SdkRequestOid(1, oid, request.data(), static_cast<uint32_t>(request.size()));
}

constexpr int kTxPowerEntries = 100;

}  // namespace

void ZX_SetTxPower(int index, int level) {
  // A level of -3 travels as 0xFD, the form the signed cast in ZX_GetTxPower turns back into -3.
  const uint8_t value[2] = {static_cast<uint8_t>(index), static_cast<uint8_t>(level)};
  SetSettingBytes(OID_ZX_TX_POWER, value, sizeof value);
}

int ZX_GetTxPower(int index) {
  // An index outside the reply has no level.
  if (index < 1 || index > kTxPowerEntries) return 0;
  // Index 100 reads byte 99, the last of the reply.
  return static_cast<int8_t>(QuerySetting(OID_ZX_TX_POWER).bytes[index - 1]);
}

void ZX_SetTurboMode(int mode) {
  const uint8_t value = static_cast<uint8_t>(mode);
  SetSettingBytes(OID_ZX_TURBO_MODE, &value, 1, 1);
}

int ZX_GetTurboMode() {
  const SettingReply reply = QuerySetting(OID_ZX_TURBO_MODE);
  char text[64];
  // The whole first word is logged but one byte is returned: a word of 0x0101 logs 257 and returns
  // 1.
  std::snprintf(text, sizeof text, "(LIB)ZX_GetTurboMode->mode=%d", static_cast<int>(reply.Word()));
  OutputDebugStringA(text);
  return reply.bytes[0];
}

void ZX_SetAUTOChannel(int flag) {
  const uint8_t value = static_cast<uint8_t>(flag);
  SetSettingBytes(OID_ZX_AUTO_CHANNEL, &value, 1, 1);
}

int ZX_GetAUTOChannel() { return QuerySetting(OID_ZX_AUTO_CHANNEL).bytes[0]; }

void ZX_SetIsHidden_SSID(int flag) {
  const uint8_t value = LowByteFlag(flag);
  SetSettingBytes(OID_ZX_HIDDEN_SSID, &value, 1, 1);
}

int ZX_GetIsHidden_SSID() { return QuerySettingWord(OID_ZX_HIDDEN_SSID) == 1 ? 1 : 0; }

void ZX_SetLOCKED_STA_ADDRESS(const uint8_t* addresses, int count) {
  SetStationList(OID_ZX_LOCKED_STA_ADDRESS, addresses, count, 6);
}

int ZX_GetLOCKED_STA_ADDRESS(uint8_t* out, int count) {
  const size_t n = static_cast<size_t>(count & 0xFF);
  // Zeroed first, so a request that fills nothing gives count 0 and zero addresses.
  std::vector<uint8_t> reply(4 + 6 * n, 0);
  SdkRequestOid(0, OID_ZX_LOCKED_STA_ADDRESS, reply.data(), static_cast<uint32_t>(reply.size()));
  if (out && n) std::memcpy(out, reply.data() + 4, 6 * n);
  // The driver's count is not limited to n; a caller may walk no more than the smaller of the two.
  return reply[0];
}

void ZX_SetDATA_RATE_STA(const uint8_t* entries, int count) {
  SetStationList(OID_ZX_STA_DATA_RATE, entries, count, 8);
}

void ZX_NoAutoRescan(int flag) {
  const uint8_t value = LowByteFlag(flag);
  SetSettingBytes(OID_ZX_NO_AUTO_RESCAN, &value, 1);
}

uint32_t ZX_Rescan() { return SetSettingBytes(OID_ZX_RESCAN, nullptr, 0); }

void ZX_SendMagicPacket(const uint8_t address[6]) {
  if (address) SetSettingBytes(OID_ZX_MAGIC_PACKET, address, 6);
}

}  // namespace tamsolib
