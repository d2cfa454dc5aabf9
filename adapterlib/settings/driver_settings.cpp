// The driver settings with a registry twin over their parameters and OIDs:
// each setter writes the parameter first and then sets the OID in the
// common 100-byte buffer; the getters query the OID or read the parameter.
#include "adapterlib/settings/driver_settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/settings/hex_text.h"
#include "adapterlib/driver/ndis_adapter.h"
#include "adapterlib/settings/setting_request.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {
namespace {

// The parameter as the decimal value, then the OID with the value.
void SetPersistent(int parameter, uint32_t oid, long value) {
  WriteParameterNumber(parameter, value);
  SetSettingWord(oid, static_cast<uint32_t>(value));
}

long Clamp(long value, long low, long high) { return value < low ? low : value > high ? high : value; }

// Only the low byte counts, so 0x100 gives 0 and 0x101 gives 1.
int LowByteFlag(int flag) { return (flag & 0xFF) != 0 ? 1 : 0; }

// The driver's WirelessMode code as the library's: 3, 1, 2 for 1, 2, 4.
int LibraryWirelessMode(uint32_t driverCode) {
  // The inverse of DriverWirelessMode for its codes 2, 4 and 1. Automatic (8) and unknown codes
  // give -1, and each caller decides what that means.
  switch (driverCode) {
    case 1: return 3;
    case 2: return 1;
    case 4: return 2;
    default: return -1;
  }
}

// The same bits serve the supported-modes reply and the scan mask.
constexpr int kBitB = 1, kBitG = 2, kBitA = 4;

}  // namespace

uint8_t DriverWirelessMode(int mode) {
  switch (mode) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 1;
    // Any other mode, 0 and negative ones included, becomes automatic, so only 1, 2, 4 or 8
    // reaches the registry and the driver.
    default: return 8;
  }
}

void ZX_SetWirelessMode(int mode) {
  const uint8_t code = DriverWirelessMode(mode);
  // The registry holds the driver's code and not the library's: mode 3 is stored as 1.
  WriteParameterNumber(kParamWirelessMode, code);
  SetSettingBytes(OID_ZX_WIRELESS_MODE, &code, 1);
}

void ZX_SetAdhocDefaultWirelessMode(int mode) {
  const uint8_t code = DriverWirelessMode(mode);
  WriteParameterNumber(kParamAdhocWirelessMode, code);
  SetSettingBytes(OID_ZX_ADHOC_WIRELESS_MODE, &code, 1);
}

void ZX_SetNetworkType(int type) {
  WriteParameterNumber(kParamNetworkType, type);
  // The parameter keeps the type as given while the OID gets it folded to 0, 1 or 2: type 7 is
  // stored as 7 and sent as 2.
  SetSettingWord(OID_802_11_INFRASTRUCTURE_MODE, type == 0 ? 0 : type == 1 ? 1 : 2);
  // Taken after the OID has been sent. The session lock comes before the port lock, as in
  // ZX_Disassociate and WithPort; the opposite order could deadlock with them.
  std::shared_lock<std::shared_mutex> use(g_SessionLock);
  auto* adapter = dynamic_cast<CNdisAdaperNT*>(g_DriverSession.adapter.get());
  if (!adapter || !adapter->AttachedPort()) return;
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  adapter->AttachedPort()->link.authentication = (type == 0 || type == 1) ? 1 : 0;
}

void ZX_SetFragmentationThreshold(int bytes) {
  // The limited value goes to both the registry and the driver: 100 becomes 256 and 3000 becomes
  // 2432.
  SetPersistent(kParamFragThresh, OID_802_11_FRAGMENTATION_THRESHOLD, Clamp(bytes, 256, 2432));
}

void ZX_SetRTSThreshold(int bytes) { SetPersistent(kParamRTSThresh, OID_802_11_RTS_THRESHOLD, Clamp(bytes, 0, 2432)); }

void ZX_SetBeaconInterval(int units) { SetPersistent(kParamAH_BcnIntv, OID_ZX_BEACON_INTERVAL, Clamp(units, 20, 1000)); }

void ZX_SetChannel(int channel) {
  WriteParameterNumber(kParamChannel, channel);
  // The OID carries only the low byte, while the parameter keeps the whole number: 300 is stored
  // as 300 and sent as 44.
  SetSettingWord(OID_ZX_CHANNEL, static_cast<uint8_t>(channel));
}

void ZX_SetPowerSaveMode(int mode) {
  WriteParameterNumber(kParamPowerSaveMode, mode);
  SetSettingWord(OID_802_11_POWER_MODE, mode == 0 ? 0 : mode == 1 ? 1 : 2);
}

void ZX_SetPreambleMode(int mode) {
  WriteParameterNumber(kParamPreambleMode, mode + 1);
  SetSettingWord(OID_ZX_SET_PREAMBLE, static_cast<uint8_t>(mode));
}

void ZX_SetDedicateProbe(int flag) { SetPersistent(kParamDedicateProbe, OID_ZX_DEDICATE_PROBE, LowByteFlag(flag)); }

void ZX_SetBSSID(const uint8_t bssid[6]) {
  if (bssid == nullptr) return;
  // Twelve digits and the NUL that BytesToHexText puts behind them. The bytes 00 11 22 AA BB CC
  // become "001122AABBCC".
  char text[13] = {};
  BytesToHexText(bssid, 6, text, 12, 0);
  g_DriverParameters[kParamBssid].Write(text);
  SetSettingBytes(OID_802_11_BSSID, bssid, 6);
}

void ZX_SetChannelPlan(int plan) { SetPersistent(kParamChannelPlan, OID_ZX_SET_CHANNEL_PLAN, plan); }

void ZX_SetChannelPlanByCountry(int country) { SetPersistent(kParamChnlPlanCountry, OID_ZX_COUNTRY, country); }

void ZX_SetDTIMPeriod(int period) { SetPersistent(kParamDtimPeriod, OID_ZX_DTIM_PERIOD, period); }

void ZX_ForceTxDataRate(int rate) { SetPersistent(kParamForcedDataRate, OID_ZX_FORCE_TX_RATE, rate & 0xFF); }

int ZX_EnableWirelessMode(int b, int g, int a) {
  // For example b = 1, g = 0, a = 1 gives 1 | 4 = 5.
  const int mask = (LowByteFlag(b) ? kBitB : 0) | (LowByteFlag(g) ? kBitG : 0) | (LowByteFlag(a) ? kBitA : 0);
  if (mask == 0) return 0;
  SetPersistent(kParamWirelessMode4ScanList, OID_ZX_SCAN_MODE_MASK, mask);
  return 1;
}

void ZX_SetShowIcon(int flag) { WriteParameterNumber(kParamShowIcon, flag & 0xFF); }

int ZX_GetWirelessMode() {
  const int mode = LibraryWirelessMode(QuerySettingWord(OID_ZX_WIRELESS_MODE));
  // Automatic (8) also ends up below: a driver reporting 8 with supported bits 3 (b and g) yields
  // mode 2.
  if (mode >= 0) return mode;
  const int bits = ZX_GetSupportedWirelessMode();
  // 5 GHz together with a 2.4 GHz mode has no single library code, so it reads as automatic.
  if ((bits & kBitA) && (bits & (kBitB | kBitG))) return 0;
  if (bits & kBitA) return 3;
  if (bits & kBitG) return 2;
  if (bits & kBitB) return 1;
  return 0;
}

int ZX_GetBssWirelessMode() {
  const uint32_t code = QuerySettingWord(OID_ZX_BSS_WIRELESS_MODE);
  // Tested first because LibraryWirelessMode returns -1 for 8, which would turn into 4, the answer
  // for unknown codes.
  if (code == 8) return 0;
  const int mode = LibraryWirelessMode(code);
  return mode >= 0 ? mode : 4;
}

// The mode bits are taken from the reply's second byte alone.
int ZX_GetSupportedWirelessMode() { return QuerySetting(OID_ZX_SUPPORTED_MODES).bytes[1]; }

int ZX_GetNetworkType() { return static_cast<int>(QuerySettingWord(OID_802_11_INFRASTRUCTURE_MODE)); }

uint32_t ZX_GetSSID(uint8_t out[80]) {
  const SettingReply reply = QuerySetting(OID_802_11_SSID);
  // The first four bytes are the SSID's length field, which is skipped. A null out is allowed and
  // still returns the length result.
  if (out) std::memcpy(out, reply.bytes + 4, 80);
  return reply.lengthResult;
}

int ZX_GetFragmentationThreshold() { return static_cast<int>(QuerySettingWord(OID_802_11_FRAGMENTATION_THRESHOLD)); }

int ZX_GetRTSThreshold() { return static_cast<int>(QuerySettingWord(OID_802_11_RTS_THRESHOLD)); }

int ZX_GetBeaconInterval() { return static_cast<int>(QuerySettingWord(OID_ZX_BEACON_INTERVAL)); }

int ZX_GetDTIMPeriod() { return static_cast<int>(QuerySettingWord(OID_ZX_DTIM_PERIOD)); }

// Queries a different OID from the one ZX_SetChannel sets, so the result need not be the channel
// last set.
int ZX_GetChannel() { return static_cast<int>(QuerySettingWord(OID_ZX_CURRENT_CHANNEL)); }

int ZX_GetPreambleMode() { return static_cast<int>(QuerySettingWord(OID_ZX_GET_PREAMBLE) & 0xFF); }

int ZX_GetStatusPowerMode() { return static_cast<int>(QuerySettingWord(OID_802_11_POWER_MODE)); }

int ZX_GetIsDedicateProbe() { return QuerySettingWord(OID_ZX_DEDICATE_PROBE) != 0 ? 1 : 0; }

int ZX_GetBSSID(uint8_t out[6]) {
  if (out == nullptr) return 0;
  std::memset(out, 0, 6);
  // The extra byte is outside the length given to Read and stays zero.
  char text[kSettingBufferSize + 1] = {};
  uint32_t length = kSettingBufferSize;
  g_DriverParameters[kParamBssid].Read(kReadValueOrFallback, text, &length);
  // A failed read leaves length at the buffer size, and a value stored with its NUL counts it, so
  // the digits are counted from the text itself.
  const size_t digits = strnlen(text, length);
  // The text comes from the registry: only hexadecimal digits that fit the
  // six bytes are taken.
  if (digits == 0 || digits > 12) return 0;
  // HexTextToBytes converts any character without checking it, so a bad one has to be refused
  // here.
  for (size_t i = 0; i < digits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return 0;
  // Pairs are read from the end, so an odd count works too: "1A2" gives 00 00 00 00 01 A2.
  HexTextToBytes(text, static_cast<int>(digits), out, 6, 0);
  return 1;
}

int ZX_GetChannelPlanByCountry() { return static_cast<int>(ReadParameterNumber(kParamChnlPlanCountry, "10")); }

int ZX_GetLiveTime() { return static_cast<int>(ReadParameterNumber(kParamLiveTime, "1200")); }

int ZX_GetShowIcon() { return ReadParameterNumber(kParamShowIcon, "0") != 0 ? 1 : 0; }

}  // namespace tamsolib
