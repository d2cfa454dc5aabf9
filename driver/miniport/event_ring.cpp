// The event ring: logging, clearing, the newest-first export and the fixed
// reason texts.
#include "driver/miniport/event_ring.h"

#include "driver/miniport/adapter.h"
#include "platform/kernel/ndis.h"

// Keeps the adapter's recent events in a fixed-size ring and turns them into self-contained export
// records. Logging overwrites the oldest slot once the ring is full. The export walks back from
// the write position and pairs each used record with the text for its reason id. Each text is a
// row of kEventReasonTextBytes, zero-filled past its string, so it can be copied at full width;
// the row order must match the reason ids.
const char EventReasonTable[kEventReasonCount][kEventReasonTextBytes] = {
    "ConnectOnIBSS flag is set",
    "Receive MIC error packet",
    "Reach AUTH_RETRY_LIMIT",
    "Authenticate successfully in Ad-Hoc mode",
    "Associate successfully",
    "Reach ASSOC_RETRY_LIMIT",
    "Receive beacon in Ad-Hoc mode",
    "Mass Production turned ON",
    "Link Status changed in CheckForHang",
    "Radio turned OFF",
    "Disconnect by upper layer",
    "OID_802_11_SSID: Force report connected even though the SSID is not changed",
    "Infrastructure mode change",
    "Use illegal combination of security setting",
    "Sniffer mode turned ON",
    "Start IBSS",
    "Change default antenna",
    "Dead Zone Inspect Another Antenna",
    "Dead Zone Antenna Inspect Timeout",
    "Dead Zone Antenna Switch Back",
    "Dead Zone Antenna Switch Confirm",
    "Dead Zone Antenna Switch Retry Ratio Decrease",
    "Dead Zone Antenna Switch Back Because Low Signal Strength",
    "Roaming due to AP leaving",
    "Roaming due to weak receive signal",
    "Change default transmission rate",
    "Upgrade transmission rate",
    "Fallback transmission rate",
    "Modify Carrier Sense Threshold",
    "Deauthentication Packet received",
    "Disassociation Packet received",
    "Reset occurred",
    "Rescan by OID request",
    "Radar signal is detected",
};

namespace {
// What an id beyond the table exports as its text.
const char kNoReasonText[kEventReasonTextBytes] = {};
}  // namespace

const char* MpEventReasonText(ULONG ReasonId) {
  return ReasonId < kEventReasonCount ? EventReasonTable[ReasonId] : kNoReasonText;
}

ULONG MpLogEvent(AdapterContext* Adapter, ULONG Category, ULONG ReasonId, ULONG OldValue,
                 ULONG NewValue) {
  EventRing& ring = Adapter->EventLog;
  // The modulo at the end keeps NextIndex in range, so this catches only an index spoiled
  // elsewhere, which would put the record outside the ring.
  if (ring.NextIndex >= kEventRingRecords) ring.NextIndex = 0;
  ULONG slot = ring.NextIndex;

  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  EventRecord& record = ring.Records[slot];
  record.InUse = 1;
  record.Time = static_cast<ULONGLONG>((now.QuadPart - Adapter->DriverStartTime.QuadPart) /
                                       kEventTimeUnit);
  record.Category = Category;
  record.ReasonId = ReasonId;
  record.OldValue = OldValue;
  record.NewValue = NewValue;

  ring.TotalCount += 1;
  ring.NextIndex = (slot + 1) % kEventRingRecords;
  // Integer division gives 1 only when the last slot was just filled, that is when the ring wraps,
  // and 0 otherwise.
  return (slot + 1) / kEventRingRecords;
}

ULONG MpLogLinkEvent(AdapterContext* Adapter, ULONG ReasonId, ULONG OldValue, ULONG NewValue) {
  return MpLogEvent(Adapter, kEventCategoryLink, ReasonId, OldValue, NewValue);
}

ULONG MpCopyEventLog(AdapterContext* Adapter, PVOID Destination, ULONG DestinationSize) {
  const EventRing& ring = Adapter->EventLog;
  auto* out = static_cast<UCHAR*>(Destination);
  ULONG written = 0;
  for (ULONG i = 0; i < kEventRingRecords; ++i) {
    // Adding the ring size before subtracting keeps the unsigned index from going below zero: with
    // NextIndex 0 the walk starts at the last slot, with NextIndex 3 at slot 2.
    ULONG slot = (ring.NextIndex + kEventRingRecords - 1 - i) % kEventRingRecords;
    // Only whole records are exported: a buffer with room for two and a half receives the two
    // newest.
    if (written + kExportedEventRecordBytes > DestinationSize) break;
    const EventRecord& record = ring.Records[slot];
    // Slots not written since the last clear take no output space, so the exported records stay
    // contiguous.
    if (record.InUse == 0) continue;
    NdisMoveMemory(out + written + offsetof(ExportedEventRecord, Record), &record,
                   sizeof record);
    NdisMoveMemory(out + written + offsetof(ExportedEventRecord, ReasonText),
                   MpEventReasonText(record.ReasonId), kEventReasonTextBytes);
    written += kExportedEventRecordBytes;
  }
  return written;
}

void MpClearEventLog(AdapterContext* Adapter) {
  EventRing& ring = Adapter->EventLog;
  ring.NextIndex = 0;
  ring.TotalCount = 0;
  // Dropping InUse is enough to hide the old records, since the export skips them; their other
  // fields stay until overwritten.
  for (EventRecord& record : ring.Records) record.InUse = 0;
}

void MpTraceDump(const char* Label, const void* Buffer, ULONG Length) {}
