// The driver's vendor scan OIDs: the codes of the scan requests, the scan
// state and the average signal, shared with the adapter library.
#pragma once

#include <cstdint>

inline constexpr uint32_t OID_ZX_SCAN = 0xFF0101B0;
inline constexpr uint32_t OID_ZX_RESCAN = 0xFF030002;
inline constexpr uint32_t OID_ZX_SCAN_SSID = 0xFF0101C5;
inline constexpr uint32_t OID_ZX_SCAN_STATE = 0xFF0101BD;
inline constexpr uint32_t OID_ZX_SCAN_PENDING = 0xFF0101B2;
inline constexpr uint32_t OID_ZX_SCAN_MODE_MASK = 0xFF0101C2;
inline constexpr uint32_t OID_ZX_INDICATE_HIDDEN_AP = 0xFF0101B9;
inline constexpr uint32_t OID_ZX_AVERAGE_RSSI = 0xFF010184;
