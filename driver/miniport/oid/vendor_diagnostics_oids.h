// The driver's private OIDs of diagnostics, raw register access and
// identification, shared by the miniport and the user-mode tools that send
// them. Fixed-width types only.
#pragma once

#include <cstddef>
#include <cstdint>

// Receive and transmit counters of the statistics page (32-bit answers).
inline constexpr uint32_t OID_ZX_RX_COUNT_UNDER_500 = 0xFF010185;
inline constexpr uint32_t OID_ZX_RX_COUNT_500_TO_999 = 0xFF010186;
inline constexpr uint32_t OID_ZX_RX_COUNT_1000_UP = 0xFF010187;
inline constexpr uint32_t OID_ZX_TX_RETRY_COUNT = 0xFF010188;
inline constexpr uint32_t OID_ZX_RX_RETRY_COUNT = 0xFF010189;
inline constexpr uint32_t OID_ZX_RX_DATA_FRAME_COUNT = 0xFF010190;
// 8 bytes: the 32-bit count, then 32 bits of 0.
inline constexpr uint32_t OID_ZX_INT_0400_COUNT = 0xFF010191;
inline constexpr uint32_t OID_ZX_INT_0800_COUNT = 0xFF010192;
inline constexpr uint32_t OID_ZX_RX_BSS_FRAME_COUNT = 0xFF010193;
// Time since initialisation, in 0.1 s.
inline constexpr uint32_t OID_ZX_DRIVER_UPTIME = 0xFF010197;
// The carrier-sense tuning values, answered like the statistics counters.
inline constexpr uint32_t OID_ZX_DIAG_STAT_0 = 0xFF01019F;
inline constexpr uint32_t OID_ZX_DIAG_STAT_1 = 0xFF0101A0;
inline constexpr uint32_t OID_ZX_DIAG_STAT_2 = 0xFF0101A1;
inline constexpr uint32_t OID_ZX_DIAG_STAT_3 = 0xFF0101A2;
inline constexpr uint32_t OID_ZX_DIAG_STAT_4 = 0xFF0101A3;
inline constexpr uint32_t OID_ZX_DIAG_STAT_5 = 0xFF0101A4;
// 0xFF0101A5 (OID_ZX_RATE_ADAPTIVE, vendor_config_oids.h) queries the
// evaluation period.
inline constexpr uint32_t OID_ZX_DIAG_STAT_6 = 0xFF0101A6;
// 8-byte counters.
inline constexpr uint32_t OID_ZX_TRAFFIC_BYTE_COUNT = 0xFF0101A7;
inline constexpr uint32_t OID_ZX_RX_DATA_BYTE_COUNT = 0xFF0101A8;
inline constexpr uint32_t OID_ZX_KEY_MATCH_STAT_2 = 0xFF0101AA;
inline constexpr uint32_t OID_ZX_KEY_MATCH_STAT_1 = 0xFF0101AB;
inline constexpr uint32_t OID_ZX_CHIP_REVISION = 0xFF0101B1;
inline constexpr uint32_t OID_ZX_EVENT_LOG_CLEAR = 0xFF0101B7;
inline constexpr uint32_t OID_ZX_MAC_D0_REGISTER = 0xFF0101BA;
inline constexpr uint32_t OID_ZX_STAT_SNAPSHOT = 0xFF0101BE;
// Raw register access: the selection {32-bit kind, register byte}, then
// reads and writes of the selected register.
inline constexpr uint32_t OID_ZX_REG_SELECT = 0xFF0101BF;
inline constexpr uint32_t OID_ZX_REG_ACCESS = 0xFF0101C0;
inline constexpr uint32_t OID_ZX_PCI_IDENTITY = 0xFF0101CB;
inline constexpr uint32_t OID_ZX_MAC_D0_REGISTER_2 = 0xFF6A0280;
inline constexpr uint32_t OID_ZX_BB_SETTING = 0xFF6A0281;
inline constexpr uint32_t OID_ZX_MAC_REG_99 = 0xFF6A0282;
inline constexpr uint32_t OID_ZX_BB_REG_SNAPSHOT_1 = 0xFF6A0283;
inline constexpr uint32_t OID_ZX_BB_REG_SNAPSHOT_2 = 0xFF6A0284;
inline constexpr uint32_t OID_ZX_BB_REG_SNAPSHOT_3 = 0xFF6A0285;
inline constexpr uint32_t OID_ZX_BB_REG_SNAPSHOT_4 = 0xFF6A0286;
inline constexpr uint32_t OID_ZX_CAM_STATUS = 0xFF6A0287;
inline constexpr uint32_t OID_ZX_ANTENNA_SELECT = 0xFF6A0381;
inline constexpr uint32_t OID_ZX_IDENT_CONSTANT = 0xFFEDC100;

// Register kinds of OID_ZX_REG_SELECT.
inline constexpr uint32_t kRegAccessIo8 = 0;
inline constexpr uint32_t kRegAccessIo16 = 1;
inline constexpr uint32_t kRegAccessIo32 = 2;
inline constexpr uint32_t kRegAccessRf = 3;
inline constexpr uint32_t kRegAccessCck = 4;
inline constexpr uint32_t kRegAccessOfdm = 5;

#pragma pack(push, 1)
// The set buffer of OID_ZX_REG_SELECT.
struct RegisterSelection {
  uint32_t Kind;
  uint8_t Register;
};
// The answer of OID_ZX_PCI_IDENTITY (byte 25 is not written).
struct PciIdentityReply {
  uint32_t MakerAndClass;  // chip maker's vendor id << 16 | 0x0211
  uint32_t ChipDeviceId;
  uint32_t Zero[2];
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;
  uint16_t SubsystemId;
  uint8_t RevisionId;
  uint8_t NotWritten;
  uint16_t LedType;
};
// The answer of OID_ZX_STAT_SNAPSHOT.
struct StatisticsSnapshot {
  uint64_t SystemTime;
  uint64_t FramesSent;
  uint64_t SendErrors;
  uint64_t SendRetries;
  uint64_t TrafficBytes;
};
#pragma pack(pop)
static_assert(sizeof(RegisterSelection) == 5);
static_assert(offsetof(RegisterSelection, Register) == 4);
static_assert(sizeof(PciIdentityReply) == 28);
static_assert(offsetof(PciIdentityReply, ChipDeviceId) == 4);
static_assert(offsetof(PciIdentityReply, VendorId) == 16);
static_assert(offsetof(PciIdentityReply, SubsystemId) == 22);
static_assert(offsetof(PciIdentityReply, RevisionId) == 24);
static_assert(offsetof(PciIdentityReply, LedType) == 26);
static_assert(sizeof(StatisticsSnapshot) == 40);
static_assert(offsetof(StatisticsSnapshot, TrafficBytes) == 32);
