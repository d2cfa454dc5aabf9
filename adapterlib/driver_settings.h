// The driver settings the join re-applies or makes: network type, channel,
// power-save mode, rates and preamble; the user certificates of 802.1X
// profiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamsolib {

// 0 ad hoc, 1 infrastructure, other automatic.
void ZX_SetNetworkType(int type);
void ZX_SetChannel(int channel);
// 0 off, 1 maximum, other fast.
void ZX_SetPowerSaveMode(int mode);
// The NDIS power mode the driver reports.
int ZX_GetStatusPowerMode();
void ZX_SetPreambleMode(int mode);
int ZX_GetPreambleMode();
// The states (2 basic, 1 supported, 0 none) of the 1, 2, 5.5 and 11 Mbit/s
// rates, and whether all four are basic.
void ZX_GetRates(int states[4], int* allBasic);
// Automatic: every state 2. The set is sent in the setters' 100-byte
// buffer, which the driver refuses; the RateSetting parameters, AutoRateSel
// and DataRate ("4") take the rates to its next start.
void ZX_SetRates(int automatic, const int states[4]);
// The same with the 6 to 54 Mbit/s rates after the four.
void ZX_SetRatesG(int automatic, const int states[12]);

// A user certificate: its display name and its SDK reference text.
struct UserCertificate {
  std::string displayName;
  std::string reference;
};
std::vector<UserCertificate> ZX_GetUserCertList();

}  // namespace tamsolib
