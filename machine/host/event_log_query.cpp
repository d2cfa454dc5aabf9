// Querying the event log and taking the reply apart.
#include "machine/host/event_log_query.h"

#include <cstring>
#include <vector>

#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace machine {

namespace {

constexpr uint32_t kHeaderBytes = sizeof(EventLogReplyHeader);
constexpr uint32_t kRecordBytes = sizeof(EventLogRecord);

// The reason text up to its first NUL, never beyond its 100 bytes.
std::string ReasonText(const char* text) {
  // The search is bounded by the field's size because a text that fills the field has no NUL; all
  // of its bytes are then taken.
  const void* end = std::memchr(text, '\0', kEventLogReasonTextBytes);
  const size_t length =
      end == nullptr ? kEventLogReasonTextBytes : static_cast<const char*>(end) - text;
  return std::string(text, length);
}

// Empty when the header agrees with the bytes written, else why not.
std::string CheckReply(const HostEventLog& log) {
  const EventLogReplyHeader& h = log.header;
  // This test has to come first: QueryEventLog leaves the header unfilled for a reply this short,
  // and the unsigned subtraction further down would wrap.
  if (log.bytesWritten < kHeaderBytes) return "the reply is shorter than its header";
  if (h.RecordSize != kRecordBytes)
    return "the header names records of " + std::to_string(h.RecordSize) + " bytes";
  // Together with the next test this lets QueryEventLog step through the reply record by record
  // and end exactly at the last byte written.
  if (h.RecordBytes % kRecordBytes != 0)
    return "the header's record bytes are not whole records";
  if (h.RecordBytes != log.bytesWritten - kHeaderBytes)
    return "the header's record bytes disagree with the bytes written";
  return "";
}

}  // namespace

HostEventLog QueryEventLog(NDIS_HANDLE miniport) {
  HostEventLog log;
  std::vector<uint8_t> reply(kEventLogQueryBytes, 0);
  ULONG written = 0;
  ULONG needed = 0;
  log.status = kernel::QueryInformation(miniport, OID_ZX_EVENT_LOG, reply.data(),
                                        static_cast<ULONG>(reply.size()), &written, &needed);
  log.bytesWritten = written;
  // A failed query is no bad reply: status carries the failure, while error and events stay empty.
  if (log.status != NDIS_STATUS_SUCCESS) return log;
  // CheckReply compares the header only with the bytes written, so a count beyond the buffer has
  // to be caught here, before the loop reads that far.
  if (written > reply.size()) {
    log.error = "the reply claims more bytes than the buffer holds";
    return log;
  }
  if (written >= kHeaderBytes) std::memcpy(&log.header, reply.data(), kHeaderBytes);
  log.error = CheckReply(log);
  if (!log.error.empty()) return log;

  // Two records make 264 record bytes, so the loop runs at kHeaderBytes and at kHeaderBytes + 132,
  // then stops.
  for (uint32_t at = kHeaderBytes; at < written; at += kRecordBytes) {
    EventLogRecord r;
    // Copied out because a record's place in the byte buffer need not be aligned for its fields.
    std::memcpy(&r, reply.data() + at, sizeof r);
    log.events.push_back({r.Time, r.Category, r.ReasonId, r.OldValue, r.NewValue,
                          ReasonText(r.ReasonText)});
  }
  return log;
}

}  // namespace machine
