// The status getters: the link, security, channel, performance and signal
// state the driver reports, each over its OID into a zeroed 100-byte
// buffer, so that a refused query reads as 0.
#pragma once

#include <cstdint>

namespace tamsolib {

// 1 when the driver reports the media connected.
int ZX_GetStatusMediaStatus();
// The connection state (1 associated, 2 IBSS, 0 switching, 3 none), the
// infrastructure mode, the SSID as text (33 bytes) and the BSSID.
void ZX_GetStatusLinkInfo(uint32_t* state, uint32_t* mode, char* ssid, uint8_t* bssid);
// The NDIS encryption status and authentication mode.
void ZX_GetStatusSecurityInfo(uint32_t* encryption, uint32_t* authentication);
// The channel plan and the channel in use.
void ZX_GetStatusChannelInfo(uint32_t* plan, uint32_t* channel);
// The channel of the current configuration's frequency.
int ZX_GetStatusChannel();
// The supported-modes reply whole (marker byte 0xAA, the mode bits).
uint32_t ZX_GetStatusPermanentChannelSet();
// The preamble and the first 8 desired-rate bytes.
void ZX_GetStatusPerformanceInfo(int* preamble, uint8_t rates[8]);
// The signal quality 2 x RSSI + 190 (0..100), averaged with the previous
// call's quality, and the driver's average signal, which is also the result.
int ZX_GetStatusSignalInfo(int* quality, int* average);
// The signal strength in dBm.
void ZX_GetStatusSignalStrength(int32_t* rssi);
// The link speed in 100 bit/s.
uint32_t ZX_GetStatusDynamicRate();
// 1 when the hardware radio switch is off.
int ZX_GetStatusHardwareRadioOff();
uint32_t ZX_GetStatusAuthStatus();
// The access point's IP address: 1 and the address, or 0 when the driver
// does not know it (255.255.255.255).
int ZX_GetStatusAPIP(uint8_t address[4]);
// 1 when WEP is on and the driver saw frames with another key.
int ZX_GetStatusWEPKeyMisMatch();
// 1 when the key table is in use.
int ZX_GetEncCAMStatus();
// The channels the driver allows (its list, else those of its channel
// plan) into `out`, which holds at least kMaxChannelListEntries bytes; the
// count.
inline constexpr int kMaxChannelListEntries = 98;
int ZX_GetChannelList(uint8_t* out);

}  // namespace tamsolib
