// The driver's private OID codes and the reply layouts of the vendor
// queries, shared by the miniport and the user-mode side that sends them.
// Fixed-width types only, so that user-mode code includes it as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

// Event log: the event ring, newest record first.
inline constexpr uint32_t OID_ZX_EVENT_LOG = 0xFF0101B8;

// What the event-log query writes before the records: the bytes of records
// that follow, the size of one record (132) and the events logged since the
// ring was last cleared. Each record is the 32-byte ring record followed by
// its 100-byte reason text (ExportedEventRecord of event_ring.h).
struct EventLogReplyHeader {
  uint32_t RecordBytes;
  uint32_t RecordSize;
  uint32_t TotalCount;
};
static_assert(sizeof(EventLogReplyHeader) == 12);
static_assert(offsetof(EventLogReplyHeader, RecordBytes) == 0);
static_assert(offsetof(EventLogReplyHeader, RecordSize) == 4);
static_assert(offsetof(EventLogReplyHeader, TotalCount) == 8);
