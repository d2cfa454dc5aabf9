// The event ring: logging, clearing, the newest-first export and the fixed
// reason texts.
#include "driver/miniport/core/event_ring.h"

#include <atomic>

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/ndis/ndis.h"

// The position of a text is its reason id, counted from 0: id 9 gives "Radio turned OFF".
// Inserting or reordering rows would change the text of the ids after them. Each row is padded
// with zeros to kEventReasonTextBytes, which lets the export copy whole rows.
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

template <typename T>
T Load(const T& field) {
  // atomic_ref is built on a non-const object, hence the cast; the field is only read. Relaxed
  // order is enough because ReadSlot gets its ordering from the slot's sequence and the fences.
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
// T is deduced from both arguments, so a plain literal needs the type spelled out, as in
// Store<UCHAR>(record.InUse, 1).
template <typename T>
void Store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Makes the slot's sequence odd (waiting out another writer of the same
// slot, a whole ring of events later) and returns the odd value.
ULONG BeginSlotWrite(EventRing& ring, ULONG slot) {
  std::atomic_ref<ULONG> sequence(ring.Sequence[slot]);
  ULONG seen = sequence.load(std::memory_order_relaxed);
  for (;;) {
    // Only the writer that moves the sequence from even to odd owns the slot. The weak exchange
    // may also fail for no reason, which just costs another turn.
    if ((seen & 1) == 0 &&
        sequence.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire)) {
      // Keeps the odd sequence ahead of the field stores: a reader that picks up one of the new
      // fields also finds the sequence changed and drops its copy.
      std::atomic_thread_fence(std::memory_order_release);
      return seen + 1;
    }
    seen = sequence.load(std::memory_order_relaxed);
  }
}

void EndSlotWrite(EventRing& ring, ULONG slot, ULONG odd) {
  // The release store publishes the fields with the even value. One write takes the sequence from
  // 4 to 5 and then to 6, so a reader that began at 4 notices it.
  std::atomic_ref<ULONG>(ring.Sequence[slot]).store(odd + 1, std::memory_order_release);
}

// A consistent copy of the slot's record (written by no writer while it
// was taken).
EventRecord ReadSlot(const EventRing& ring, ULONG slot) {
  std::atomic_ref<ULONG> sequence(const_cast<ULONG&>(ring.Sequence[slot]));
  for (;;) {
    const ULONG before = sequence.load(std::memory_order_acquire);
    if ((before & 1) != 0) continue;
    const EventRecord& r = ring.Records[slot];
    EventRecord copy{};
    copy.InUse = Load(r.InUse);
    copy.Time = Load(r.Time);
    copy.Category = Load(r.Category);
    copy.ReasonId = Load(r.ReasonId);
    copy.OldValue = Load(r.OldValue);
    copy.NewValue = Load(r.NewValue);
    std::atomic_thread_fence(std::memory_order_acquire);
    // The copy counts only if the sequence is still the even value read before it; otherwise the
    // fields may mix two events and are read again.
    if (sequence.load(std::memory_order_relaxed) == before) return copy;
  }
}

}  // namespace

const char* MpEventReasonText(ULONG ReasonId) {
  // Both results point to a full kEventReasonTextBytes array, so MpCopyEventLog can copy that many
  // bytes for an unknown id too.
  return ReasonId < kEventReasonCount ? EventReasonTable[ReasonId] : kNoReasonText;
}

ULONG MpLogEvent(AdapterContext* Adapter, ULONG Category, ULONG ReasonId, ULONG OldValue,
                 ULONG NewValue) {
  EventRing& ring = Adapter->EventLog;
  std::atomic_ref<ULONG> next(ring.NextIndex);
  ULONG seen = next.load();
  ULONG slot = 0;
  do {
    // An index outside the ring starts again at slot 0. When the exchange fails it reloads seen,
    // so the slot is worked out anew and two concurrent callers reserve different turns of the
    // ring.
    slot = seen >= kEventRingRecords ? 0 : seen;
  } while (!next.compare_exchange_weak(seen, (slot + 1) % kEventRingRecords));

  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  const ULONG odd = BeginSlotWrite(ring, slot);
  EventRecord& record = ring.Records[slot];
  Store<UCHAR>(record.InUse, 1);
  Store<ULONGLONG>(record.Time, static_cast<ULONGLONG>(
                                    (now.QuadPart - Adapter->DriverStartTime.QuadPart) /
                                    kEventTimeUnit));
  Store(record.Category, Category);
  Store(record.ReasonId, ReasonId);
  Store(record.OldValue, OldValue);
  Store(record.NewValue, NewValue);
  EndSlotWrite(ring, slot, odd);

  std::atomic_ref<ULONG>(ring.TotalCount).fetch_add(1);
  // Gives 1 when the event took the last slot and the ring wrapped, and 0 for every other slot.
  return (slot + 1) / kEventRingRecords;
}

ULONG MpLogLinkEvent(AdapterContext* Adapter, ULONG ReasonId, ULONG OldValue, ULONG NewValue) {
  return MpLogEvent(Adapter, kEventCategoryLink, ReasonId, OldValue, NewValue);
}

ULONG MpCopyEventLog(AdapterContext* Adapter, PVOID Destination, ULONG DestinationSize) {
  const EventRing& ring = Adapter->EventLog;
  auto* out = static_cast<UCHAR*>(Destination);
  ULONG written = 0;
  const ULONG newest = Load(ring.NextIndex) % kEventRingRecords;
  for (ULONG i = 0; i < kEventRingRecords; ++i) {
    // NextIndex names the slot to be written next, so the newest event is one before it: from 3
    // the walk goes 2, 1, 0 and then down from the last slot. Adding kEventRingRecords first keeps
    // the unsigned subtraction from going below zero.
    ULONG slot = (newest + kEventRingRecords - 1 - i) % kEventRingRecords;
    // Only whole records are exported, so a buffer too small for one yields 0 bytes.
    if (written + kExportedEventRecordBytes > DestinationSize) break;
    const EventRecord record = ReadSlot(ring, slot);
    // Skips rather than stops: a slot just reserved by MpLogEvent may still be empty while older
    // events follow it.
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
  Store<ULONG>(ring.NextIndex, 0);
  Store<ULONG>(ring.TotalCount, 0);
  for (ULONG slot = 0; slot < kEventRingRecords; ++slot) {
    // The sequence is advanced, not reset, so a reader in the middle of this slot sees the change.
    // Clearing InUse is enough, as the export passes over such slots.
    const ULONG odd = BeginSlotWrite(ring, slot);
    Store<UCHAR>(ring.Records[slot].InUse, 0);
    EndSlotWrite(ring, slot, odd);
  }
}

// Counts events since the last clear, including those already overwritten, so it can exceed
// kEventRingRecords.
ULONG MpEventLogTotal(AdapterContext* Adapter) { return Load(Adapter->EventLog.TotalCount); }

void MpTraceDump(const char* Label, const void* Buffer, ULONG Length) {}
