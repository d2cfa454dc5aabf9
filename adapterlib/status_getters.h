// The status getters the network list and the join read: the media state,
// the link (state, mode, SSID, BSSID), the channel and the signal.
#pragma once

#include <cstdint>

namespace tamsolib {

// 1 when the driver reports the media connected.
int ZX_GetStatusMediaStatus();
// The connection state (1 associated, 2 IBSS, 0 switching, 3 none), the
// infrastructure mode, the SSID as text (33 bytes) and the BSSID.
void ZX_GetStatusLinkInfo(uint32_t* state, uint32_t* mode, char* ssid, uint8_t* bssid);
// The channel of the current configuration's frequency.
int ZX_GetStatusChannel();
// The signal strength in dBm.
void ZX_GetStatusSignalStrength(int32_t* rssi);

}  // namespace tamsolib
