// The OID request record of the packet driver and the miniport OIDs the
// supplicant asks for.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
inline constexpr uint32_t OID_802_3_CURRENT_ADDRESS = 0x01010102;
inline constexpr uint32_t OID_802_11_BSSID = 0x0D010101;
inline constexpr uint32_t OID_802_11_SSID = 0x0D010102;

inline constexpr uint32_t NDIS_PACKET_TYPE_DIRECTED = 0x01;

// Tamsoguard always carries 100 bytes of data.
inline constexpr uint32_t kOidDataSize = 100;

struct OidRequestBuffer {
  uint32_t Oid;
  uint32_t Length;
  uint8_t Data[kOidDataSize];
};
static_assert(sizeof(OidRequestBuffer) == 108);
static_assert(offsetof(OidRequestBuffer, Length) == 4);
static_assert(offsetof(OidRequestBuffer, Data) == 8);

// The length field a refused request leaves.
inline constexpr uint32_t kOidRequestFailed = 0xFFFFFFFF;
