// The driver's private OID codes and the reply layouts of the vendor
// queries, shared by the miniport and the user-mode side that sends them.
// Fixed-width types only, so that user-mode code includes it as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

// Identification (named in the supported list).
inline constexpr uint32_t OID_ZX_IDENT_VALUE = 0xFFA0C901;
inline constexpr uint32_t OID_ZX_IDENT_COUNTER = 0xFFA0C902;
inline constexpr uint32_t OID_ZX_IDENT_MAC = 0xFFA0C903;
inline constexpr uint32_t OID_ZX_IDENT_TEXT = 0xFFA0C904;
// The radio switched off or on (one byte).
inline constexpr uint32_t OID_ZX_RADIO_OFF = 0xFF6A0181;
// The security sets of the adapter library: the same cases as
// OID_802_11_WEP_STATUS, OID_802_11_AUTHENTICATION_MODE and
// OID_802_11_ADD_KEY, but outside the priority window.
inline constexpr uint32_t OID_ZX_SECURITY_MODE = 0xFF0101D4;
inline constexpr uint32_t OID_ZX_SECURITY_STATE = 0xFF0101D5;
inline constexpr uint32_t OID_ZX_SECURITY_KEY = 0xFF0101D6;
// The priority window: on (for 20 s at most) and off.
inline constexpr uint32_t OID_ZX_TIMED_FLAG_ON = 0xFF0101D7;
inline constexpr uint32_t OID_ZX_TIMED_FLAG_OFF = 0xFF0101D8;

// Event log: the event ring, newest record first.
inline constexpr uint32_t OID_ZX_EVENT_LOG = 0xFF0101B8;

// What the event-log query writes before the records: the bytes of records
// that follow, the size of one record (132) and the events logged since the
// ring was last cleared. Each record follows as an EventLogRecord.
struct EventLogReplyHeader {
  uint32_t RecordBytes;
  uint32_t RecordSize;
  uint32_t TotalCount;
};
static_assert(sizeof(EventLogReplyHeader) == 12);
static_assert(offsetof(EventLogReplyHeader, RecordBytes) == 0);
static_assert(offsetof(EventLogReplyHeader, RecordSize) == 4);
static_assert(offsetof(EventLogReplyHeader, TotalCount) == 8);

// One record of the event-log reply, newest first: the ring's 32-byte
// record, then its reason text NUL-padded to 100 bytes. Unaligned in the
// reply: copy it out before reading its fields.
inline constexpr uint32_t kEventLogReasonTextBytes = 100;
#pragma pack(push, 1)
struct EventLogRecord {
  uint8_t InUse;  // 1
  uint8_t Zero[7];
  uint64_t Time;  // since the driver started, 0.1 s units
  uint32_t Category;
  uint32_t ReasonId;
  uint32_t OldValue;
  uint32_t NewValue;
  char ReasonText[kEventLogReasonTextBytes];
};
#pragma pack(pop)
static_assert(sizeof(EventLogRecord) == 132);
static_assert(offsetof(EventLogRecord, Time) == 8);
static_assert(offsetof(EventLogRecord, Category) == 16);
static_assert(offsetof(EventLogRecord, ReasonId) == 20);
static_assert(offsetof(EventLogRecord, OldValue) == 24);
static_assert(offsetof(EventLogRecord, NewValue) == 28);
static_assert(offsetof(EventLogRecord, ReasonText) == 32);
