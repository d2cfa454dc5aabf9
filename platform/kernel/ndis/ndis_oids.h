// The standard NDIS OID codes, the packet-filter bits and the NDIS records
// that OID buffers carry, as NDIS defines them. Fixed-width types only, so
// that user-mode code (which sends OID requests) includes it as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

// General OIDs, operational characteristics.
inline constexpr uint32_t OID_GEN_SUPPORTED_LIST = 0x00010101;
inline constexpr uint32_t OID_GEN_HARDWARE_STATUS = 0x00010102;
inline constexpr uint32_t OID_GEN_MEDIA_SUPPORTED = 0x00010103;
inline constexpr uint32_t OID_GEN_MEDIA_IN_USE = 0x00010104;
// This is the most lookahead the miniport can offer. OID_GEN_CURRENT_LOOKAHEAD below carries the
// amount a protocol asks for, so the two must not be swapped.
inline constexpr uint32_t OID_GEN_MAXIMUM_LOOKAHEAD = 0x00010105;
// Counts the payload without the link header, unlike OID_GEN_MAXIMUM_TOTAL_SIZE below: on 802.3 a
// 1500-byte frame size goes with a total size of 1514, the 14 header bytes added.
inline constexpr uint32_t OID_GEN_MAXIMUM_FRAME_SIZE = 0x00010106;
// Answered in units of 100 bit/s, so 54 Mbit/s is reported as 540000.
inline constexpr uint32_t OID_GEN_LINK_SPEED = 0x00010107;
inline constexpr uint32_t OID_GEN_TRANSMIT_BUFFER_SPACE = 0x00010108;
inline constexpr uint32_t OID_GEN_RECEIVE_BUFFER_SPACE = 0x00010109;
inline constexpr uint32_t OID_GEN_TRANSMIT_BLOCK_SIZE = 0x0001010A;
inline constexpr uint32_t OID_GEN_RECEIVE_BLOCK_SIZE = 0x0001010B;
inline constexpr uint32_t OID_GEN_VENDOR_ID = 0x0001010C;
inline constexpr uint32_t OID_GEN_VENDOR_DESCRIPTION = 0x0001010D;
// The buffer is one 32-bit mask of the NDIS_PACKET_TYPE bits below. Setting it replaces the whole
// mask, so a caller adding one bit must send the earlier ones again.
inline constexpr uint32_t OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
inline constexpr uint32_t OID_GEN_CURRENT_LOOKAHEAD = 0x0001010F;
// The answer is 16 bits wide, major version in the high byte: NDIS 5.1 is 0x0501. A caller that
// reads 32 bits must clear its buffer first.
inline constexpr uint32_t OID_GEN_DRIVER_VERSION = 0x00010110;
inline constexpr uint32_t OID_GEN_MAXIMUM_TOTAL_SIZE = 0x00010111;
inline constexpr uint32_t OID_GEN_PROTOCOL_OPTIONS = 0x00010112;
inline constexpr uint32_t OID_GEN_MAC_OPTIONS = 0x00010113;
inline constexpr uint32_t OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
inline constexpr uint32_t OID_GEN_MAXIMUM_SEND_PACKETS = 0x00010115;
inline constexpr uint32_t OID_GEN_VENDOR_DRIVER_VERSION = 0x00010116;
inline constexpr uint32_t OID_GEN_SUPPORTED_GUIDS = 0x00010117;
inline constexpr uint32_t OID_GEN_NETWORK_LAYER_ADDRESSES = 0x00010118;
inline constexpr uint32_t OID_GEN_TRANSPORT_HEADER_OFFSET = 0x00010119;
// The value leaves the run of its neighbours (0x00010119 is followed by 0x0001021A). Codes are
// matched as whole numbers, so it must not be evened out.
inline constexpr uint32_t OID_GEN_MACHINE_NAME = 0x0001021A;
inline constexpr uint32_t OID_GEN_MEDIA_CAPABILITIES = 0x00010201;
inline constexpr uint32_t OID_GEN_PHYSICAL_MEDIUM = 0x00010202;

// General OIDs, statistics.
inline constexpr uint32_t OID_GEN_XMIT_OK = 0x00020101;
inline constexpr uint32_t OID_GEN_RCV_OK = 0x00020102;
inline constexpr uint32_t OID_GEN_XMIT_ERROR = 0x00020103;
inline constexpr uint32_t OID_GEN_RCV_ERROR = 0x00020104;
inline constexpr uint32_t OID_GEN_RCV_NO_BUFFER = 0x00020105;
// From here the counters come in bytes and frames pairs: sent ones are 01 to 06 in the low byte,
// received ones 07 to 0C. A received counter is its sent counterpart plus 6, as 0x00020201 and
// 0x00020207 show.
inline constexpr uint32_t OID_GEN_DIRECTED_BYTES_XMIT = 0x00020201;
inline constexpr uint32_t OID_GEN_DIRECTED_FRAMES_XMIT = 0x00020202;
inline constexpr uint32_t OID_GEN_MULTICAST_BYTES_XMIT = 0x00020203;
inline constexpr uint32_t OID_GEN_MULTICAST_FRAMES_XMIT = 0x00020204;
inline constexpr uint32_t OID_GEN_BROADCAST_BYTES_XMIT = 0x00020205;
inline constexpr uint32_t OID_GEN_BROADCAST_FRAMES_XMIT = 0x00020206;
inline constexpr uint32_t OID_GEN_DIRECTED_BYTES_RCV = 0x00020207;
inline constexpr uint32_t OID_GEN_DIRECTED_FRAMES_RCV = 0x00020208;
inline constexpr uint32_t OID_GEN_MULTICAST_BYTES_RCV = 0x00020209;
inline constexpr uint32_t OID_GEN_MULTICAST_FRAMES_RCV = 0x0002020A;
inline constexpr uint32_t OID_GEN_BROADCAST_BYTES_RCV = 0x0002020B;
inline constexpr uint32_t OID_GEN_BROADCAST_FRAMES_RCV = 0x0002020C;
inline constexpr uint32_t OID_GEN_RCV_CRC_ERROR = 0x0002020D;
inline constexpr uint32_t OID_GEN_TRANSMIT_QUEUE_LENGTH = 0x0002020E;

// 802.3 OIDs.
inline constexpr uint32_t OID_802_3_PERMANENT_ADDRESS = 0x01010101;
inline constexpr uint32_t OID_802_3_CURRENT_ADDRESS = 0x01010102;
// The buffer is a packed array of six-byte addresses with no count in front, so the length gives
// the count: 18 bytes are three addresses. A set replaces the former list.
inline constexpr uint32_t OID_802_3_MULTICAST_LIST = 0x01010103;
// Counts addresses, not bytes: an answer of 32 allows a multicast list of 192 bytes.
inline constexpr uint32_t OID_802_3_MAXIMUM_LIST_SIZE = 0x01010104;
inline constexpr uint32_t OID_802_3_RCV_ERROR_ALIGNMENT = 0x01020101;
inline constexpr uint32_t OID_802_3_XMIT_ONE_COLLISION = 0x01020102;
inline constexpr uint32_t OID_802_3_XMIT_MORE_COLLISIONS = 0x01020103;
inline constexpr uint32_t OID_802_3_XMIT_DEFERRED = 0x01020201;
inline constexpr uint32_t OID_802_3_XMIT_MAX_COLLISIONS = 0x01020202;
inline constexpr uint32_t OID_802_3_RCV_OVERRUN = 0x01020203;
inline constexpr uint32_t OID_802_3_XMIT_UNDERRUN = 0x01020204;
inline constexpr uint32_t OID_802_3_XMIT_HEARTBEAT_FAILURE = 0x01020205;
inline constexpr uint32_t OID_802_3_XMIT_TIMES_CRS_LOST = 0x01020206;
inline constexpr uint32_t OID_802_3_XMIT_LATE_COLLISIONS = 0x01020207;

// Plug and Play and power management OIDs.
inline constexpr uint32_t OID_PNP_CAPABILITIES = 0xFD010100;
inline constexpr uint32_t OID_PNP_SET_POWER = 0xFD010101;
// Asks whether the device can go to the state named in the buffer, not which state it is in.
// OID_PNP_SET_POWER then makes the change.
inline constexpr uint32_t OID_PNP_QUERY_POWER = 0xFD010102;
inline constexpr uint32_t OID_PNP_ADD_WAKE_UP_PATTERN = 0xFD010103;
inline constexpr uint32_t OID_PNP_REMOVE_WAKE_UP_PATTERN = 0xFD010104;
// The code skips 0xFD010105, so these values cannot be produced by counting up.
inline constexpr uint32_t OID_PNP_ENABLE_WAKE_UP = 0xFD010106;

// 802.11 OIDs.
inline constexpr uint32_t OID_802_11_BSSID = 0x0D010101;
inline constexpr uint32_t OID_802_11_SSID = 0x0D010102;
inline constexpr uint32_t OID_802_11_NETWORK_TYPES_SUPPORTED = 0x0D010203;
inline constexpr uint32_t OID_802_11_NETWORK_TYPE_IN_USE = 0x0D010204;
inline constexpr uint32_t OID_802_11_TX_POWER_LEVEL = 0x0D010205;
// A signed value in dBm, normally negative, although the code itself is unsigned: -60 travels as
// 0xFFFFFFC4.
inline constexpr uint32_t OID_802_11_RSSI = 0x0D010206;
inline constexpr uint32_t OID_802_11_RSSI_TRIGGER = 0x0D010207;
inline constexpr uint32_t OID_802_11_INFRASTRUCTURE_MODE = 0x0D010108;
inline constexpr uint32_t OID_802_11_FRAGMENTATION_THRESHOLD = 0x0D010209;
inline constexpr uint32_t OID_802_11_RTS_THRESHOLD = 0x0D01020A;
inline constexpr uint32_t OID_802_11_NUMBER_OF_ANTENNAS = 0x0D01020B;
inline constexpr uint32_t OID_802_11_RX_ANTENNA_SELECTED = 0x0D01020C;
inline constexpr uint32_t OID_802_11_TX_ANTENNA_SELECTED = 0x0D01020D;
// Each rate is one byte in units of 500 kbit/s, with the top bit marking a basic rate: 1 Mbit/s as
// a basic rate is 0x80 + 2 = 0x82.
inline constexpr uint32_t OID_802_11_SUPPORTED_RATES = 0x0D01020E;
inline constexpr uint32_t OID_802_11_DESIRED_RATES = 0x0D010210;
inline constexpr uint32_t OID_802_11_CONFIGURATION = 0x0D010211;
// The one 802.11 code here with 02 in its second byte, the same mark that sets the general
// statistics (0x0002....) apart from the operational codes. A range check on 0x0D01.... would miss
// it.
inline constexpr uint32_t OID_802_11_STATISTICS = 0x0D020212;
inline constexpr uint32_t OID_802_11_ADD_WEP = 0x0D010113;
inline constexpr uint32_t OID_802_11_REMOVE_WEP = 0x0D010114;
inline constexpr uint32_t OID_802_11_DISASSOCIATE = 0x0D010115;
inline constexpr uint32_t OID_802_11_POWER_MODE = 0x0D010216;
inline constexpr uint32_t OID_802_11_BSSID_LIST = 0x0D010217;
inline constexpr uint32_t OID_802_11_AUTHENTICATION_MODE = 0x0D010118;
inline constexpr uint32_t OID_802_11_PRIVACY_FILTER = 0x0D010119;
// Only starts a scan. The results are read later with OID_802_11_BSSID_LIST, so a list read
// straight afterwards may still be the earlier one.
inline constexpr uint32_t OID_802_11_BSSID_LIST_SCAN = 0x0D01011A;
inline constexpr uint32_t OID_802_11_WEP_STATUS = 0x0D01011B;
inline constexpr uint32_t OID_802_11_RELOAD_DEFAULTS = 0x0D01011C;
inline constexpr uint32_t OID_802_11_ADD_KEY = 0x0D01011D;
inline constexpr uint32_t OID_802_11_REMOVE_KEY = 0x0D01011E;
inline constexpr uint32_t OID_802_11_ASSOCIATION_INFORMATION = 0x0D01011F;
inline constexpr uint32_t OID_802_11_TEST = 0x0D010120;
inline constexpr uint32_t OID_802_11_CAPABILITY = 0x0D010122;
inline constexpr uint32_t OID_802_11_PMKID = 0x0D010123;

// Packet-filter bits (OID_GEN_CURRENT_PACKET_FILTER).
inline constexpr uint32_t NDIS_PACKET_TYPE_DIRECTED = 0x00000001;
// Passes only the groups in the binding's multicast list, while ALL_MULTICAST passes every group
// without looking at the list. Directed, multicast and broadcast together make 0x0B.
inline constexpr uint32_t NDIS_PACKET_TYPE_MULTICAST = 0x00000002;
inline constexpr uint32_t NDIS_PACKET_TYPE_ALL_MULTICAST = 0x00000004;
inline constexpr uint32_t NDIS_PACKET_TYPE_BROADCAST = 0x00000008;
// 0x10 is left out between this bit and the one before, so the next bit cannot be had by shifting
// BROADCAST once.
inline constexpr uint32_t NDIS_PACKET_TYPE_PROMISCUOUS = 0x00000020;

// OID_GEN_MAC_OPTIONS bits.
inline constexpr uint32_t NDIS_MAC_OPTION_COPY_LOOKAHEAD_DATA = 0x00000001;
inline constexpr uint32_t NDIS_MAC_OPTION_TRANSFERS_NOT_PEND = 0x00000004;
inline constexpr uint32_t NDIS_MAC_OPTION_NO_LOOPBACK = 0x00000008;

// OID_GEN_MEDIA_CONNECT_STATUS answers.
inline constexpr uint32_t NdisMediaStateConnected = 0;
// Connected is 0, so a zeroed answer buffer reads as a link that is up. Check the request's status
// before trusting the value.
inline constexpr uint32_t NdisMediaStateDisconnected = 1;

// OID_GEN_PHYSICAL_MEDIUM: a wireless LAN.
inline constexpr uint32_t NdisPhysicalMediumWirelessLan = 1;

// OID_GEN_MEDIA_CAPABILITIES bits.
inline constexpr uint32_t NDIS_MEDIA_CAP_TRANSMIT = 0x00000001;
inline constexpr uint32_t NDIS_MEDIA_CAP_RECEIVE = 0x00000002;

// Device power states.
inline constexpr uint32_t NdisDeviceStateUnspecified = 0;
// Zero is taken by the unspecified state, so each value is one more than its D number: D0 is 1 and
// D3 is 4.
inline constexpr uint32_t NdisDeviceStateD0 = 1;
inline constexpr uint32_t NdisDeviceStateD3 = 4;

// Wake-up flags of OID_PNP_ENABLE_WAKE_UP.
inline constexpr uint32_t NDIS_PNP_WAKE_UP_MAGIC_PACKET = 0x00000001;
inline constexpr uint32_t NDIS_PNP_WAKE_UP_PATTERN_MATCH = 0x00000002;

// OID_PNP_CAPABILITIES answer.
struct NDIS_PM_WAKE_UP_CAPABILITIES {
  // Each of these three members holds a device power state, not a flag: the lowest-powered state
  // from which that event can still wake the system. NdisDeviceStateUnspecified means no wake-up
  // by it, and NdisDeviceStateD3 means it works even from D3.
  uint32_t MinMagicPacketWakeUp;
  uint32_t MinPatternWakeUp;
  uint32_t MinLinkChangeWakeUp;
};
struct NDIS_PNP_CAPABILITIES {
  uint32_t Flags;
  NDIS_PM_WAKE_UP_CAPABILITIES WakeUpCapabilities;
};
// The record crosses between user mode and the driver as raw bytes, so both builds must agree on
// it: 4 bytes of flags and three 4-byte states make 16, without padding.
static_assert(sizeof(NDIS_PNP_CAPABILITIES) == 16);
static_assert(offsetof(NDIS_PNP_CAPABILITIES, WakeUpCapabilities) == 4);

// A wake-up pattern (OID_PNP_ADD/REMOVE_WAKE_UP_PATTERN): this header, the
// byte mask right after it, the pattern bytes at PatternOffset from the
// record's start.
struct NDIS_PM_PACKET_PATTERN {
  uint32_t Priority;
  uint32_t Reserved;
  // In bytes, with one mask bit for each pattern byte: a 42-byte pattern needs 6 mask bytes.
  uint32_t MaskSize;
  // Measured from the record's start, not from the end of the mask. With a 6-byte mask the pattern
  // can begin at 24 + 6 = 30 at the earliest, and 42 pattern bytes then end at 72, which the
  // buffer length must cover.
  uint32_t PatternOffset;
  uint32_t PatternSize;
  uint32_t PatternFlags;
};
// The mask has no offset member and is found by this size alone, so a member added here would move
// it for every sender and receiver.
static_assert(sizeof(NDIS_PM_PACKET_PATTERN) == 24);
static_assert(offsetof(NDIS_PM_PACKET_PATTERN, MaskSize) == 8);
static_assert(offsetof(NDIS_PM_PACKET_PATTERN, PatternOffset) == 12);
static_assert(offsetof(NDIS_PM_PACKET_PATTERN, PatternSize) == 16);
