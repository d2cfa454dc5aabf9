// The driver's vendor OIDs of configuration and state: the codes the
// adapter library sends to set the radio, the network and security
// settings, and to read the connection state back.
#pragma once

#include <cstdint>

inline constexpr uint32_t OID_ZX_CHANNEL = 0xFF010182;
inline constexpr uint32_t OID_ZX_ENCRYPTION_ALGORITHM = 0xFF010194;
inline constexpr uint32_t OID_ZX_NO_AUTO_RESCAN = 0xFF010195;
inline constexpr uint32_t OID_ZX_GET_PREAMBLE = 0xFF010196;
inline constexpr uint32_t OID_ZX_GET_CHANNEL_PLAN = 0xFF010199;
inline constexpr uint32_t OID_ZX_SET_PREAMBLE = 0xFF01019A;
inline constexpr uint32_t OID_ZX_BEACON_INTERVAL = 0xFF01019B;
inline constexpr uint32_t OID_ZX_RF_CHIP_TYPE = 0xFF01019C;
inline constexpr uint32_t OID_ZX_RATE_ADAPTIVE = 0xFF0101A5;
inline constexpr uint32_t OID_ZX_CURRENT_CHANNEL = 0xFF0101AC;
inline constexpr uint32_t OID_ZX_SET_CHANNEL_PLAN = 0xFF0101AD;
inline constexpr uint32_t OID_ZX_HW_RADIO_OFF = 0xFF0101AE;
inline constexpr uint32_t OID_ZX_COUNTRY = 0xFF0101AF;
inline constexpr uint32_t OID_ZX_CAPABILITY_BIT = 0xFF0101B3;
inline constexpr uint32_t OID_ZX_WEP_MISMATCH = 0xFF0101B4;
inline constexpr uint32_t OID_ZX_ROAM_TRAFFIC_RSSI = 0xFF0101B5;
inline constexpr uint32_t OID_ZX_ROAM_WEAK_RSSI = 0xFF0101B6;
inline constexpr uint32_t OID_ZX_SUPPORTED_MODES = 0xFF0101BB;
inline constexpr uint32_t OID_ZX_TURBO_MODE = 0xFF0101C7;
inline constexpr uint32_t OID_ZX_AP_STATION_TABLE = 0xFF010300;
inline constexpr uint32_t OID_ZX_AP_MODE = 0xFF010302;
inline constexpr uint32_t OID_ZX_DTIM_PERIOD = 0xFF010303;
inline constexpr uint32_t OID_ZX_CONNECTION_STATE = 0xFF030001;
inline constexpr uint32_t OID_ZX_WEP_KEY_LENGTH = 0xFF030003;
inline constexpr uint32_t OID_ZX_DEFAULT_KEY_ID = 0xFF030004;
inline constexpr uint32_t OID_ZX_CAPABILITY_FLAGS = 0xFF6A0180;
inline constexpr uint32_t OID_ZX_AUTH_STATUS = 0xFF6A0182;
inline constexpr uint32_t OID_ZX_WIRELESS_MODE = 0xFF6A0200;
inline constexpr uint32_t OID_ZX_MODE_RATES = 0xFF6A0201;

// The mode and state OIDs: the sniffer, the radio, the wireless modes, the
// access-point mode, the priority window, the vendor element, the channel
// switch announcement; the access point's address, time and stations, the
// radio switch, the channel list and the authentication progress.
inline constexpr uint32_t OID_ZX_MONITOR_MODE = 0xFF010183;
inline constexpr uint32_t OID_ZX_AP_IP_ADDRESS = 0xFF010198;
inline constexpr uint32_t OID_ZX_CHANNEL_LIST = 0xFF0101BC;
inline constexpr uint32_t OID_ZX_VENDOR_IE = 0xFF0101D0;
inline constexpr uint32_t OID_ZX_TX_POWER_LEVEL = 0xFF010200;
inline constexpr uint32_t OID_ZX_AP_TIME = 0xFF010301;
inline constexpr uint32_t OID_ZX_CHANNEL_SWITCH = 0xFF010400;
inline constexpr uint32_t OID_ZX_DESIRED_RATES = 0xFF6A0202;
inline constexpr uint32_t OID_ZX_ADHOC_WIRELESS_MODE = 0xFF6A0204;

// The codes the adapter library sends that this driver has no case for.
inline constexpr uint32_t OID_ZX_DEDICATE_PROBE = 0xFF01019D;
inline constexpr uint32_t OID_ZX_TX_POWER = 0xFF0101A9;
inline constexpr uint32_t OID_ZX_FORCE_TX_RATE = 0xFF0101C1;
inline constexpr uint32_t OID_ZX_BSS_WIRELESS_MODE = 0xFF0101C3;
inline constexpr uint32_t OID_ZX_MAGIC_PACKET = 0xFF0101C4;
inline constexpr uint32_t OID_ZX_AUTO_CHANNEL = 0xFF0101C6;
inline constexpr uint32_t OID_ZX_HIDDEN_SSID = 0xFF0101CC;
inline constexpr uint32_t OID_ZX_LOCKED_STA_ADDRESS = 0xFF0101CD;
inline constexpr uint32_t OID_ZX_STA_DATA_RATE = 0xFF0101CE;
inline constexpr uint32_t OID_ZX_AP_CAPABILITY = 0xFF010304;
inline constexpr uint32_t OID_ZX_AP_PASSPHRASE = 0xFF010305;
inline constexpr uint32_t OID_ZX_EEPROM_WRITE = 0xFF6A0121;
inline constexpr uint32_t OID_ZX_EEPROM_READ = 0xFF6A0122;
inline constexpr uint32_t OID_ZX_EEPROM_RESULT = 0xFF6A0380;

// The access point's station table answer: the record bytes, the record
// size, then the records.
inline constexpr uint32_t kApStationTableAnswerBytes = 8 + 64 * 100;

// OID_ZX_CONNECTION_STATE answers.
inline constexpr uint32_t kConnectionAssociated = 1;
inline constexpr uint32_t kConnectionIbss = 2;
inline constexpr uint32_t kConnectionSwitching = 0;
inline constexpr uint32_t kConnectionNone = 3;
// The marker of the vendor replies that carry one.
inline constexpr uint8_t kVendorReplyMarker = 0xAA;
