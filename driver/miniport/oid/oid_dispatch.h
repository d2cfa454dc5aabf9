// The OID handlers MpQueryInformation and MpSetInformation (oid_dispatch.cpp)
// and what their cases share. Each handler runs the common frame of every
// request and then the cases of one family of OIDs after another (one
// file per family); the first family with a case for the OID answers it.
//
// A query case either chooses an answer (Source and Length; by default the
// one 32-bit Value, initially 0) for the common copy-out, or writes the
// caller's buffer itself and clears CopyOut. A set case leaves Status as
// its result; BytesRead left at 0 on success becomes the buffer's length.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Any level up to dispatch; both complete synchronously.
NDIS_STATUS MpQueryInformation(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                               PVOID InformationBuffer, ULONG InformationBufferLength,
                               PULONG BytesWritten, PULONG BytesNeeded);
NDIS_STATUS MpSetInformation(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                             PVOID InformationBuffer, ULONG InformationBufferLength,
                             PULONG BytesRead, PULONG BytesNeeded);

struct OidQuery {
  NDIS_OID Oid;
  PVOID InformationBuffer;
  ULONG InformationBufferLength;
  PULONG BytesWritten;
  PULONG BytesNeeded;
  NDIS_STATUS Status;  // NDIS_STATUS_SUCCESS unless the case says otherwise
  BOOLEAN CopyOut;     // TRUE: the dispatch copies Source/Length out
  const void* Source;  // &Value unless the case chooses another
  ULONG Length;        // 4 unless the case chooses another
  ULONG Value;
  UCHAR Record[16];  // room for a small answer record the case builds
};

struct OidSet {
  NDIS_OID Oid;
  PVOID InformationBuffer;
  ULONG InformationBufferLength;
  PULONG BytesRead;
  PULONG BytesNeeded;
  NDIS_STATUS Status;  // NDIS_STATUS_SUCCESS unless the case says otherwise
};

// A family's cases: FALSE when the family has no case for the OID.
using OidQueryFamily = BOOLEAN (*)(AdapterContext* Adapter, OidQuery* Query);
using OidSetFamily = BOOLEAN (*)(AdapterContext* Adapter, OidSet* Set);

// The families (each in its own file).
BOOLEAN MpQueryGeneralOid(AdapterContext* Adapter, OidQuery* Query);  // oid_general.cpp
BOOLEAN MpSetGeneralOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQueryPnpOid(AdapterContext* Adapter, OidQuery* Query);  // oid_pnp.cpp
BOOLEAN MpSetPnpOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQueryStatisticsOid(AdapterContext* Adapter, OidQuery* Query);  // oid_statistics.cpp
BOOLEAN MpQueryEventLogOid(AdapterContext* Adapter, OidQuery* Query);  // oid_event_log.cpp
BOOLEAN MpQuerySecurityOid(AdapterContext* Adapter, OidQuery* Query);  // oid_security.cpp
BOOLEAN MpSetSecurityOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQuerySecurityAssociationOid(AdapterContext* Adapter, OidQuery* Query);  // oid_security_association.cpp
BOOLEAN MpSetSecurityAssociationOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQueryAssociationOid(AdapterContext* Adapter, OidQuery* Query);  // oid_association.cpp
BOOLEAN MpSetAssociationOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQueryVendorConfigOid(AdapterContext* Adapter, OidQuery* Query);  // oid_vendor_config.cpp
BOOLEAN MpSetVendorConfigOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQueryVendorDiagnosticsOid(AdapterContext* Adapter, OidQuery* Query);  // oid_vendor_diagnostics.cpp
BOOLEAN MpSetVendorDiagnosticsOid(AdapterContext* Adapter, OidSet* Set);
BOOLEAN MpQueryVendorModeOid(AdapterContext* Adapter, OidQuery* Query);  // oid_vendor_modes.cpp
BOOLEAN MpSetVendorModeOid(AdapterContext* Adapter, OidSet* Set);

// Length check of set pattern A: the buffer is present and holds at least
// `Needed` bytes; else FALSE with NDIS_STATUS_INVALID_LENGTH and
// *BytesNeeded = Needed. Pattern B is the same without BytesNeeded.
BOOLEAN MpSetLengthPatternA(OidSet* Set, ULONG Needed);
BOOLEAN MpSetLengthPatternB(OidSet* Set, ULONG Needed);
// The first 32 bits of the set buffer (which need not be aligned); the
// caller has checked that there are 4 bytes.
ULONG MpSetBufferUlong(const OidSet* Set);

// Answers of a query case: a 32-bit value, or `Length` bytes at `Source`
// (which must outlive the query).
void MpAnswerUlong(OidQuery* Query, ULONG Value);
void MpAnswerBytes(OidQuery* Query, const void* Source, ULONG Length);

// The event log (oid_event_log.cpp): the reply header and the records,
// written straight into the caller's buffer.
[[nodiscard]] NDIS_STATUS MpQueryEventLog(AdapterContext* Adapter, PVOID InformationBuffer,
                                          ULONG InformationBufferLength, PULONG BytesWritten,
                                          PULONG BytesNeeded);
