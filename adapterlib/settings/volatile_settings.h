// The driver settings and requests that have an OID only, no registry
// twin: transmit power, turbo mode, automatic channel, hidden SSID, the
// access point's locked station addresses and per-station data rates, the
// automatic rescan, a rescan and the magic packet.
#pragma once

#include <cstdint>

namespace tamsolib {

inline constexpr int kMaxStationEntries = 255;

// {byte index, byte level}.
void ZX_SetTxPower(int index, int level);
// The level of index 1..100 (byte index - 1 of the reply, sign-extended);
// 0 for another index.
int ZX_GetTxPower(int index);
// One byte, request length 1.
void ZX_SetTurboMode(int mode);
// The reply's first byte; the mode goes to the debugger output.
int ZX_GetTurboMode();
void ZX_SetAUTOChannel(int flag);
int ZX_GetAUTOChannel();
void ZX_SetIsHidden_SSID(int flag);
// 1 when the reply's first word is 1.
int ZX_GetIsHidden_SSID();
// {byte count, 3 zero bytes, count 6-byte addresses}, length 4 + 6 x count.
void ZX_SetLOCKED_STA_ADDRESS(const uint8_t* addresses, int count);
// Asked with length 4 + 6 x count; `count` addresses copied to `out`; the
// reply's count byte.
int ZX_GetLOCKED_STA_ADDRESS(uint8_t* out, int count);
// {byte count, 3 zero bytes, count 8-byte entries}, length 4 + 8 x count.
void ZX_SetDATA_RATE_STA(const uint8_t* entries, int count);
void ZX_NoAutoRescan(int flag);
// The request's length result.
uint32_t ZX_Rescan();
void ZX_SendMagicPacket(const uint8_t address[6]);

}  // namespace tamsolib
