// The query handler MpQueryInformation (oid_query.cpp), the driver's
// QueryInformationHandler, and its cases, one family of OIDs per file. A
// case writes its answer, sets *BytesWritten or *BytesNeeded and returns
// the status; the handler has set both to 0 before.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Any level up to dispatch; completes synchronously.
NDIS_STATUS MpQueryInformation(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                               PVOID InformationBuffer, ULONG InformationBufferLength,
                               PULONG BytesWritten, PULONG BytesNeeded);

// The event log (oid_event_log.cpp): the reply header and the records,
// written straight into the caller's buffer.
[[nodiscard]] NDIS_STATUS MpQueryEventLog(AdapterContext* Adapter, PVOID InformationBuffer,
                                          ULONG InformationBufferLength, PULONG BytesWritten,
                                          PULONG BytesNeeded);
