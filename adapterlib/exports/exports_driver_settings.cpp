// Tamsolib's exports of the driver settings, under the names callers look up.
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/settings/volatile_settings.h"

// Offers the driver settings as plain C functions: the setters first, then the getters, each
// handing its arguments to tamsolib and keeping no state. Most are direct calls to the namesake.
// The rate functions differ, because their callers pass single integers or pointers while the
// library works on arrays, so the values are packed or unpacked here in a fixed order.
#define TAMSO_EXPORT extern "C" __attribute__((visibility("default")))

TAMSO_EXPORT void ZX_SetWirelessMode(int mode) { tamsolib::ZX_SetWirelessMode(mode); }
TAMSO_EXPORT void ZX_SetAdhocDefaultWirelessMode(int mode) { tamsolib::ZX_SetAdhocDefaultWirelessMode(mode); }
// 0 is ad hoc, 1 infrastructure, and any other value is sent to the driver as 2, automatic.
TAMSO_EXPORT void ZX_SetNetworkType(int type) { tamsolib::ZX_SetNetworkType(type); }
TAMSO_EXPORT void ZX_SetFragmentationThreshold(int bytes) { tamsolib::ZX_SetFragmentationThreshold(bytes); }
TAMSO_EXPORT void ZX_SetRTSThreshold(int bytes) { tamsolib::ZX_SetRTSThreshold(bytes); }
TAMSO_EXPORT void ZX_SetBeaconInterval(int units) { tamsolib::ZX_SetBeaconInterval(units); }
// 0 and 1 go to the driver as they are and any other value as 2, so after setting 5 the driver is
// asked for mode 2, although the registry keeps "5".
TAMSO_EXPORT void ZX_SetPowerSaveMode(int mode) { tamsolib::ZX_SetPowerSaveMode(mode); }
TAMSO_EXPORT void ZX_SetPreambleMode(int mode) { tamsolib::ZX_SetPreambleMode(mode); }
// The driver gets only the low byte of the number, while the registry parameter gets all of it.
TAMSO_EXPORT void ZX_SetChannel(int channel) { tamsolib::ZX_SetChannel(channel); }
TAMSO_EXPORT void ZX_SetRadioOff(uint32_t flag) { tamsolib::ZX_SetRadioOff(flag); }
TAMSO_EXPORT void ZX_SetDedicateProbe(int flag) { tamsolib::ZX_SetDedicateProbe(flag); }
TAMSO_EXPORT void ZX_SetBSSID(const uint8_t* bssid) { tamsolib::ZX_SetBSSID(bssid); }
TAMSO_EXPORT void ZX_SetChannelPlan(int plan) { tamsolib::ZX_SetChannelPlan(plan); }
TAMSO_EXPORT void ZX_SetChannelPlanByCountry(int country) { tamsolib::ZX_SetChannelPlanByCountry(country); }
TAMSO_EXPORT void ZX_SetDTIMPeriod(int period) { tamsolib::ZX_SetDTIMPeriod(period); }
TAMSO_EXPORT void ZX_ForceTxDataRate(int rate) { tamsolib::ZX_ForceTxDataRate(rate); }
// The three flags stand in the order b, g, a and are passed on in that order; with equal types a
// mix-up would compile.
TAMSO_EXPORT int ZX_EnableWirelessMode(int b, int g, int a) { return tamsolib::ZX_EnableWirelessMode(b, g, a); }
TAMSO_EXPORT void ZX_SetRates(int automatic, int s1, int s2, int s5_5, int s11) {
  // The position in the array names the rate: index 0 is 1 Mbit/s and index 3 is 11. Each state is
  // 2 for basic, 1 for supported or 0 for none.
  const int states[4] = {s1, s2, s5_5, s11};
  tamsolib::ZX_SetRates(automatic, states);
}
TAMSO_EXPORT void ZX_SetRatesG(int automatic, int s1, int s2, int s5_5, int s11, int s6, int s9, int s12, int s18,
                               int s24, int s36, int s48, int s54) {
  // The four older rates keep indexes 0 to 3 and the 6 to 54 Mbit/s rates follow in rising order,
  // so s6 lands at index 4 and s54 at index 11. Sorting all twelve by speed would assign states to
  // the wrong rates.
  const int states[12] = {s1, s2, s5_5, s11, s6, s9, s12, s18, s24, s36, s48, s54};
  tamsolib::ZX_SetRatesG(automatic, states);
}
TAMSO_EXPORT void ZX_SetShowIcon(int flag) { tamsolib::ZX_SetShowIcon(flag); }
TAMSO_EXPORT void ZX_SetTxPower(int index, int level) { tamsolib::ZX_SetTxPower(index, level); }
TAMSO_EXPORT void ZX_SetTurboMode(int mode) { tamsolib::ZX_SetTurboMode(mode); }
TAMSO_EXPORT void ZX_SetAUTOChannel(int flag) { tamsolib::ZX_SetAUTOChannel(flag); }
TAMSO_EXPORT void ZX_SetIsHidden_SSID(int flag) { tamsolib::ZX_SetIsHidden_SSID(flag); }
// Pointer and count are passed on unchecked, so the caller must make them agree.
TAMSO_EXPORT void ZX_SetLOCKED_STA_ADDRESS(const uint8_t* addresses, int count) {
  tamsolib::ZX_SetLOCKED_STA_ADDRESS(addresses, count);
}
TAMSO_EXPORT void ZX_SetDATA_RATE_STA(const uint8_t* entries, int count) {
  tamsolib::ZX_SetDATA_RATE_STA(entries, count);
}
TAMSO_EXPORT void ZX_NoAutoRescan(int flag) { tamsolib::ZX_NoAutoRescan(flag); }
TAMSO_EXPORT uint32_t ZX_Rescan() { return tamsolib::ZX_Rescan(); }
TAMSO_EXPORT void ZX_SendMagicPacket(const uint8_t* address) { tamsolib::ZX_SendMagicPacket(address); }

TAMSO_EXPORT int ZX_GetWirelessMode() { return tamsolib::ZX_GetWirelessMode(); }
TAMSO_EXPORT int ZX_GetBssWirelessMode() { return tamsolib::ZX_GetBssWirelessMode(); }
TAMSO_EXPORT int ZX_GetSupportedWirelessMode() { return tamsolib::ZX_GetSupportedWirelessMode(); }
TAMSO_EXPORT int ZX_GetNetworkType() { return tamsolib::ZX_GetNetworkType(); }
TAMSO_EXPORT uint32_t ZX_GetSSID(uint8_t* out) { return tamsolib::ZX_GetSSID(out); }
TAMSO_EXPORT int ZX_GetFragmentationThreshold() { return tamsolib::ZX_GetFragmentationThreshold(); }
TAMSO_EXPORT int ZX_GetRTSThreshold() { return tamsolib::ZX_GetRTSThreshold(); }
TAMSO_EXPORT int ZX_GetBeaconInterval() { return tamsolib::ZX_GetBeaconInterval(); }
TAMSO_EXPORT int ZX_GetDTIMPeriod() { return tamsolib::ZX_GetDTIMPeriod(); }
TAMSO_EXPORT int ZX_GetChannel() { return tamsolib::ZX_GetChannel(); }
// The driver's answer is cut to its low byte, so the result lies between 0 and 255.
TAMSO_EXPORT int ZX_GetPreambleMode() { return tamsolib::ZX_GetPreambleMode(); }
// The one getter here whose library function has another name. It reports the mode the driver
// gives, not the registry parameter, and reads 0 without a session.
TAMSO_EXPORT int ZX_GetPowerSaveMode() { return tamsolib::ZX_GetStatusPowerMode(); }
TAMSO_EXPORT void ZX_GetRates(int* s1, int* s2, int* s5_5, int* s11, int* allBasic) {
  // Starts at zero, so a state the library leaves unset reads as none.
  int states[4] = {};
  int basic = 0;
  tamsolib::ZX_GetRates(states, &basic);
  *s1 = states[0], *s2 = states[1], *s5_5 = states[2], *s11 = states[3];
  // The summary may be declined with null, but the four state pointers above are required. States
  // 2, 2, 2, 2 count as all basic; 2, 2, 1, 1 do not.
  if (allBasic) *allBasic = basic;
}
TAMSO_EXPORT int ZX_GetIsRadioOff() { return tamsolib::ZX_GetIsRadioOff(); }
TAMSO_EXPORT int ZX_GetIsDedicateProbe() { return tamsolib::ZX_GetIsDedicateProbe(); }
TAMSO_EXPORT int ZX_GetIsHidden_SSID() { return tamsolib::ZX_GetIsHidden_SSID(); }
TAMSO_EXPORT int ZX_GetTurboMode() { return tamsolib::ZX_GetTurboMode(); }
TAMSO_EXPORT int ZX_GetAUTOChannel() { return tamsolib::ZX_GetAUTOChannel(); }
TAMSO_EXPORT int ZX_GetTxPower(int index) { return tamsolib::ZX_GetTxPower(index); }
// The count is handed on with the buffer as given; nothing here compares it with the room the
// caller has.
TAMSO_EXPORT int ZX_GetLOCKED_STA_ADDRESS(uint8_t* out, int count) {
  return tamsolib::ZX_GetLOCKED_STA_ADDRESS(out, count);
}
TAMSO_EXPORT int ZX_GetBSSID(uint8_t* out) { return tamsolib::ZX_GetBSSID(out); }
TAMSO_EXPORT int ZX_GetChannelPlanByCountry() { return tamsolib::ZX_GetChannelPlanByCountry(); }
TAMSO_EXPORT int ZX_GetLiveTime() { return tamsolib::ZX_GetLiveTime(); }
TAMSO_EXPORT int ZX_GetShowIcon() { return tamsolib::ZX_GetShowIcon(); }
