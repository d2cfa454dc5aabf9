// The access-point mode calls: which mode runs, the switches between
// station and access-point mode, the table of associated stations and the
// access point's pass phrase, over the driver's access-point OIDs.
#pragma once

#include <cstdint>

namespace tamsolib {

// 1 when OID_ZX_AP_MODE's first word is non-zero.
int ZX_AP_GetIsAPMode();
// The service let go of the adapter, the link dropped, power saving off,
// ActingAsAp "1", OID_ZX_AP_MODE 1; returns 3 s later.
void ZX_AP_SwitchToAPMode();
// ActingAsAp "0" and OID_ZX_AP_MODE 0; the request's length result.
uint32_t ZX_AP_SwitchToStationMode();
// Into `buffer` (at least 6,416 bytes): the station table; its record
// bytes, record size, first record and the access point's time. 1 for a
// whole table of 64 records, else 0.
int ZX_AP_GetStationList(uint8_t* buffer, uint32_t size, uint32_t* totalBytes, uint32_t* recordSize,
                         uint8_t** firstRecord, uint8_t time[8]);
// 0 when the chip maker's card answers OID_ZX_AP_CAPABILITY, else 1.
int ZX_AP_IsSupported();
// A pass phrase of 8 to 63 characters to the driver: 1; else 0, nothing sent.
int ZX_AP_SetPassphrase(const char* text, int length);

}  // namespace tamsolib
