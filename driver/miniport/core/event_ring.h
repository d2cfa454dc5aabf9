// The driver's diagnostic event log: a ring of 50 fixed 32-byte records that
// MpLogEvent writes from anywhere in the driver (link, antenna, roaming, rate
// and carrier-sense events), the fixed table of reason texts, and the
// newest-first export the event-log vendor OID answers with (each record
// followed by its 100-byte reason text).
#pragma once

#include <cstddef>

#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG kEventRingRecords = 50;
inline constexpr ULONG kEventReasonCount = 34;
inline constexpr ULONG kEventReasonTextBytes = 100;
// System time (100 ns units) per unit of the record's time (0.1 s).
inline constexpr LONGLONG kEventTimeUnit = 1000000;

// Categories the callers log under.
inline constexpr ULONG kEventCategoryDeauthOrRescan = 0;
inline constexpr ULONG kEventCategoryLink = 1;
inline constexpr ULONG kEventCategoryAntenna = 2;
inline constexpr ULONG kEventCategoryRoaming = 3;
inline constexpr ULONG kEventCategoryRate = 4;
inline constexpr ULONG kEventCategoryCarrierSense = 5;

// Reason ids: indexes into EventReasonTable.
enum EventReason : ULONG {
  EventReasonConnectOnIbss = 0,
  EventReasonMicErrorPacket = 1,
  EventReasonAuthRetryLimit = 2,
  EventReasonAdhocAuthenticated = 3,
  EventReasonAssociated = 4,
  EventReasonAssocRetryLimit = 5,
  EventReasonAdhocBeacon = 6,
  EventReasonMassProductionOn = 7,
  EventReasonLinkChangedInCheckForHang = 8,
  EventReasonRadioOff = 9,
  EventReasonDisconnectByUpperLayer = 10,
  EventReasonSsidForceConnected = 11,
  EventReasonInfrastructureModeChange = 12,
  EventReasonIllegalSecurityCombination = 13,
  EventReasonSnifferOn = 14,
  EventReasonStartIbss = 15,
  EventReasonChangeDefaultAntenna = 16,
  EventReasonDeadZoneInspect = 17,
  EventReasonDeadZoneInspectTimeout = 18,
  EventReasonDeadZoneSwitchBack = 19,
  EventReasonDeadZoneSwitchConfirm = 20,
  EventReasonDeadZoneRetryRatioDecrease = 21,
  EventReasonDeadZoneLowSignal = 22,
  EventReasonRoamingApLeaving = 23,
  EventReasonRoamingWeakSignal = 24,
  EventReasonChangeDefaultRate = 25,
  EventReasonUpgradeRate = 26,
  EventReasonFallbackRate = 27,
  EventReasonCarrierSenseThreshold = 28,
  EventReasonDeauthenticationReceived = 29,
  EventReasonDisassociationReceived = 30,
  EventReasonResetOccurred = 31,
  EventReasonRescanByOid = 32,
  EventReasonRadarDetected = 33,
};

// One record; the same 32 bytes start every exported record.
struct EventRecord {
  UCHAR InUse;         // 1 once written
  UCHAR Zero[7];
  ULONGLONG Time;      // since DriverStartTime, 0.1 s units
  ULONG Category;
  ULONG ReasonId;
  ULONG OldValue;
  ULONG NewValue;
};
static_assert(sizeof(EventRecord) == 32);
static_assert(offsetof(EventRecord, InUse) == 0);
static_assert(offsetof(EventRecord, Time) == 8);
static_assert(offsetof(EventRecord, Category) == 16);
static_assert(offsetof(EventRecord, ReasonId) == 20);
static_assert(offsetof(EventRecord, OldValue) == 24);
static_assert(offsetof(EventRecord, NewValue) == 28);

// The exported form: the record, then its reason text NUL-padded.
#pragma pack(push, 1)
struct ExportedEventRecord {
  EventRecord Record;
  char ReasonText[kEventReasonTextBytes];
};
#pragma pack(pop)
static_assert(sizeof(ExportedEventRecord) == 132);
static_assert(offsetof(ExportedEventRecord, ReasonText) == 32);
inline constexpr ULONG kExportedEventRecordBytes = sizeof(ExportedEventRecord);
// The reply's record as the vendor OID header gives it to the callers.
static_assert(sizeof(EventLogRecord) == kExportedEventRecordBytes);
static_assert(kEventLogReasonTextBytes == kEventReasonTextBytes);

// Writers log from any context at once and a query reads meanwhile: a
// writer claims its slot by moving NextIndex atomically, and fills it
// between two steps of the slot's sequence (odd while it writes); a reader
// takes a record only when the sequence was even and unchanged around its
// copy. Every field is read and written atomically.
struct EventRing {
  EventRecord Records[kEventRingRecords];
  ULONG NextIndex;   // 0-49: the slot the next event goes to
  ULONG TotalCount;  // events logged since the last clear
  ULONG Sequence[kEventRingRecords];  // per slot: odd while being written
};

// The diagnostics group of AdapterContext.
struct DiagnosticsState {
  EventRing EventLog;
  LARGE_INTEGER DriverStartTime;  // system time when initialisation read it
};

extern const char EventReasonTable[kEventReasonCount][kEventReasonTextBytes];

// The reason text of an id; an id beyond the table has the empty text (the
// record keeps the id it was logged with).
const char* MpEventReasonText(ULONG ReasonId);

// Writes the event into the next slot. Returns 1 when it went into the last
// slot (the ring wraps after it), else 0. Takes no lock; safe from any
// context and level, concurrently with other writers and the export.
ULONG MpLogEvent(AdapterContext* Adapter, ULONG Category, ULONG ReasonId, ULONG OldValue,
                 ULONG NewValue);
// MpLogEvent with the link category.
ULONG MpLogLinkEvent(AdapterContext* Adapter, ULONG ReasonId, ULONG OldValue, ULONG NewValue);

// Copies the records in use, newest first, as exported records while a
// whole one fits. Returns the bytes written.
ULONG MpCopyEventLog(AdapterContext* Adapter, PVOID Destination, ULONG DestinationSize);

// Empties the ring: next index 0, total 0, every record out of use (the
// records' other bytes stay).
void MpClearEventLog(AdapterContext* Adapter);
// The events logged since the ring was last cleared.
ULONG MpEventLogTotal(AdapterContext* Adapter);

// Diagnostics hook for information elements; does nothing.
void MpTraceDump(const char* Label, const void* Buffer, ULONG Length);
