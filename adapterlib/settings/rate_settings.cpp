// The rate setters and their getter: the rate set from the states of the
// rates (2 basic, 1 supported, 0 not used) sent as OID_802_11_DESIRED_RATES
// in the setters' 100-byte buffer, and each state written to its
// RateSetting parameter, with AutoRateSel and DataRate beside them. The
// driver takes rate lists of at most 12 bytes, so it refuses the 100-byte
// set: the rates reach it through the parameters at its next start, and
// the rates it uses now are left alone.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/settings/setting_request.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {
namespace {

constexpr int kBasic = 2;
constexpr uint8_t kBasicBit = 0x80;
// The rates in argument order, in 500 kbit/s units: 1, 2, 5.5, 11, then
// 6, 9, 12, 18, 24, 36, 48, 54 Mbit/s.
constexpr uint8_t kRateUnits[12] = {2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108};
constexpr int kRateParameters[12] = {kParamRateSetting1,  kParamRateSetting2,  kParamRateSetting5_5,
                                     kParamRateSetting11, kParamRateSetting6,  kParamRateSetting9,
                                     kParamRateSetting12, kParamRateSetting18, kParamRateSetting24,
                                     kParamRateSetting36, kParamRateSetting48, kParamRateSetting54};

// `count` states; the set goes in a zero-filled area of `area` bytes.
void SetRateStates(int automatic, const int* given, int count, size_t area) {
  int states[12];
  for (int i = 0; i < count; ++i) states[i] = automatic ? kBasic : given[i];
  g_DriverParameters[kParamAutoRateSel].Write(automatic ? "1" : "0");
  for (int i = 0; i < count; ++i) WriteParameterNumber(kRateParameters[i], states[i]);
  g_DriverParameters[kParamDataRate].Write("4");
  uint8_t buffer[100] = {};
  size_t n = 0;
  for (int i = 0; i < count && n < area; ++i)
    if (states[i] > 0) buffer[n++] = static_cast<uint8_t>(kRateUnits[i] | (states[i] == kBasic ? kBasicBit : 0));
  SdkRequestOid(1, OID_802_11_DESIRED_RATES, buffer, sizeof buffer);
}

}  // namespace

void ZX_SetRates(int automatic, const int states[4]) { SetRateStates(automatic, states, 4, 8); }

void ZX_SetRatesG(int automatic, const int states[12]) { SetRateStates(automatic, states, 12, 24); }

void ZX_GetRates(int states[4], int* allBasic) {
  const SettingReply reply = QuerySetting(OID_802_11_DESIRED_RATES);
  const uint8_t* buffer = reply.bytes;
  *allBasic = 1;
  for (int i = 0; i < 4; ++i) {
    states[i] = buffer[i] > 128 ? kBasic : buffer[i] != 0 ? 1 : 0;
    if (states[i] != kBasic) *allBasic = 0;
  }
}

}  // namespace tamsolib
