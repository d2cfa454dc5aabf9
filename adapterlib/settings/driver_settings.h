// The driver settings with a registry twin: each setter writes the driver
// parameter of the same name (read at the driver's next start) and then
// sets the OID the running driver takes at once; the getters read the OID
// back, or the parameter. Flags and rates given as "(low byte)" use only
// the argument's low byte. No member reports a failure: a refused query
// reads as 0.
#pragma once

#include <cstdint>

namespace tamsolib {

// The library's wireless mode codes (1 802.11b, 2 802.11b/g, 3 5 GHz,
// other automatic) as the driver's WirelessMode codes 2, 4, 1 and 8.
uint8_t DriverWirelessMode(int mode);

void ZX_SetWirelessMode(int mode);
void ZX_SetAdhocDefaultWirelessMode(int mode);
// 0 ad hoc, 1 infrastructure, other automatic; the SDK port's
// authentication code becomes 1 for 0 and 1, else 0.
void ZX_SetNetworkType(int type);
// Limited to 256..2432 bytes.
void ZX_SetFragmentationThreshold(int bytes);
// Limited to 0..2432 bytes.
void ZX_SetRTSThreshold(int bytes);
// Limited to 20..1000 time units.
void ZX_SetBeaconInterval(int units);
void ZX_SetChannel(int channel);
// 0 off, 1 maximum, other fast.
void ZX_SetPowerSaveMode(int mode);
// Sent as given; the parameter PreambleMode is the mode + 1.
void ZX_SetPreambleMode(int mode);
void ZX_SetDedicateProbe(int flag);
// The parameter Bssid as 12 upper-case hexadecimal digits.
void ZX_SetBSSID(const uint8_t bssid[6]);
void ZX_SetChannelPlan(int plan);
void ZX_SetChannelPlanByCountry(int country);
void ZX_SetDTIMPeriod(int period);
void ZX_ForceTxDataRate(int rate);
// The scan list's bands (b 1, g 2, a 4); 1, or 0 with nothing done when
// all three flags are 0.
int ZX_EnableWirelessMode(int b, int g, int a);
// HKEY_LOCAL_MACHINE "Software\ZpxWake" "ShowIcon", no OID.
void ZX_SetShowIcon(int flag);
// The states (2 basic, 1 supported, 0 none) of the 1, 2, 5.5 and 11 Mbit/s
// rates, and whether all four are basic.
void ZX_GetRates(int states[4], int* allBasic);
// Automatic: every state 2. The set is sent in the setters' 100-byte
// buffer, which the driver refuses; the RateSetting parameters, AutoRateSel
// and DataRate ("4") take the rates to its next start.
void ZX_SetRates(int automatic, const int states[4]);
// The same with the 6 to 54 Mbit/s rates after the four.
void ZX_SetRatesG(int automatic, const int states[12]);

// The library's wireless mode code of the driver's (see ZX_SetWirelessMode);
// a code the driver does not give is taken from the supported modes.
int ZX_GetWirelessMode();
// The mode of the BSS: 3, 1, 2, 0 for the driver's codes 1, 2, 4, 8; else 4.
int ZX_GetBssWirelessMode();
// The supported mode bits (bit 0 802.11b, 1 802.11g, 2 5 GHz).
int ZX_GetSupportedWirelessMode();
int ZX_GetNetworkType();
// 80 bytes from the SSID bytes on (the 32 SSID bytes and zeros behind
// them) into `out`; the request's length result.
uint32_t ZX_GetSSID(uint8_t out[80]);
int ZX_GetFragmentationThreshold();
int ZX_GetRTSThreshold();
int ZX_GetBeaconInterval();
int ZX_GetDTIMPeriod();
// The channel in use.
int ZX_GetChannel();
int ZX_GetPreambleMode();
// The NDIS power mode the driver reports (ZX_GetPowerSaveMode is this).
int ZX_GetStatusPowerMode();
int ZX_GetIsDedicateProbe();
// The parameter Bssid's 1 to 12 hexadecimal digits, aligned to the end of
// the six bytes: 1; 0 (and zeros) when it is empty or not such a text.
int ZX_GetBSSID(uint8_t out[6]);
// The parameter ChnlPlanCountry; 10 when it is empty.
int ZX_GetChannelPlanByCountry();
// The parameter LiveTime; 1200 when it is empty.
int ZX_GetLiveTime();
// 1 when HKEY_LOCAL_MACHINE "Software\ZpxWake" "ShowIcon" reads non-zero.
int ZX_GetShowIcon();

}  // namespace tamsolib
