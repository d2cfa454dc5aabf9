// The event-log query: the 12-byte reply header, then the ring's records
// newest first in whole 132-byte exported records, as many as the rest of
// the buffer holds. A buffer too small for the header is refused with
// nothing written (the header is written straight into it, and the room
// left for the records would be negative).
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/vendor_oids.h"

NDIS_STATUS MpQueryEventLog(AdapterContext* Adapter, PVOID InformationBuffer,
                            ULONG InformationBufferLength, PULONG BytesWritten,
                            PULONG BytesNeeded) {
  constexpr ULONG kHeaderBytes = sizeof(EventLogReplyHeader);
  if (InformationBuffer == nullptr || InformationBufferLength < kHeaderBytes) {
    *BytesNeeded = kHeaderBytes;
    return NDIS_STATUS_INVALID_LENGTH;
  }
  auto* reply = static_cast<UCHAR*>(InformationBuffer);
  EventLogReplyHeader header;
  header.RecordBytes =
      MpCopyEventLog(Adapter, reply + kHeaderBytes, InformationBufferLength - kHeaderBytes);
  header.RecordSize = kExportedEventRecordBytes;
  header.TotalCount = MpEventLogTotal(Adapter);
  // The caller's buffer need not be aligned for the header.
  NdisMoveMemory(reply, &header, kHeaderBytes);
  *BytesWritten = kHeaderBytes + header.RecordBytes;
  return NDIS_STATUS_SUCCESS;
}

BOOLEAN MpQueryEventLogOid(AdapterContext* Adapter, OidQuery* Query) {
  if (Query->Oid != OID_ZX_EVENT_LOG) return FALSE;
  Query->CopyOut = FALSE;
  Query->Status = MpQueryEventLog(Adapter, Query->InformationBuffer, Query->InformationBufferLength,
                                  Query->BytesWritten, Query->BytesNeeded);
  return TRUE;
}
