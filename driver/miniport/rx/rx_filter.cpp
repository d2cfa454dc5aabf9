// The receive pipeline's driver and its first two stages: the protocol
// version check and the address filter with the duplicate cache (found by
// a hash of its key, replaced by a heap of its times); the promiscuous
// rule; the address kinds.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

using Stage = BOOLEAN (*)(AdapterContext*, Rfd*);

// Gives the frame's whole chain back, so the caller must not touch the frame afterwards; the false
// result lets a stage end with this call.
bool Drop(AdapterContext* Adapter, Rfd* Frame) {
  MpReleaseRfdChain(Adapter, Frame);
  return false;
}

// The directed path: a retried frame already seen is dropped; every
// management or data frame is recorded.
bool DirectedPath(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  // Control frames leave before address 2 and the sequence field are read, because their minimum
  // header is 10 bytes and ends after address 1.
  if (Dot11IsControl(f)) return true;
  const UCHAR* a2 = Dot11Address2(f);
  const USHORT sequence = Dot11Sequence(f);
  const UCHAR fragment = Dot11Fragment(f);
  // The lookup has to come before the recording below, or each retried frame would match its own
  // entry.
  const bool duplicate =
      Dot11Flag(f, kFlagRetry) && MpIsDuplicate(&Adapter->DupCache, a2, sequence, fragment);
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  // A duplicate is recorded too, which renews its time and moves it away from replacement.
  MpRecordDup(&Adapter->DupCache, a2, sequence, fragment, now.QuadPart);
  return !duplicate;
}

// The duplicate cache's index (DupCacheTable): the chain of a key, and the
// heap by (time, entry) whose root is replaced first.
ULONG DupBucket(const UCHAR* Address, USHORT Sequence) {
  const ULONG low = static_cast<ULONG>(Address[0]) | static_cast<ULONG>(Address[1]) << 8 |
                    static_cast<ULONG>(Address[2]) << 16 | static_cast<ULONG>(Address[3]) << 24;
  const ULONG high = static_cast<ULONG>(Address[4]) | static_cast<ULONG>(Address[5]) << 8 |
                     static_cast<ULONG>(Sequence) << 16;
  // The fragment number stays out of the hash, since one entry serves all fragments of a sequence
  // number.
  ULONG h = low * 0x9E3779B1u ^ high * 0x85EBCA77u;
  h ^= h >> 16;
  return h % kDupCacheBuckets;
}

// Links hold the entry index plus one, so 0 ends a chain and link 5 means Entries[4]. As a
// template it returns a const or a writable entry to match the table.
template <typename Table>
auto FindDup(Table* Cache, const UCHAR* Address, USHORT Sequence) -> decltype(&Cache->Entries[0]) {
  for (UCHAR link = Cache->Bucket[DupBucket(Address, Sequence)]; link != 0; link = Cache->Next[link - 1]) {
    auto* e = &Cache->Entries[link - 1];
    if (e->Sequence == Sequence && MpAddressEqual(e->Address, Address)) return e;
  }
  return nullptr;
}

// Equal times are ordered by entry number, so no two entries tie and the heap root is unambiguous.
bool DupEarlier(const DupCacheTable* Cache, UCHAR a, UCHAR b) {
  const LONGLONG ta = Cache->Entries[a].Time, tb = Cache->Entries[b].Time;
  return ta < tb || (ta == tb && a < b);
}

// HeapSlot is the inverse of Heap; both must change together, or a later time update would start
// from the wrong slot.
void SwapDupHeap(DupCacheTable* Cache, ULONG i, ULONG j) {
  const UCHAR a = Cache->Heap[i], b = Cache->Heap[j];
  Cache->Heap[i] = b;
  Cache->Heap[j] = a;
  Cache->HeapSlot[b] = static_cast<UCHAR>(i);
  Cache->HeapSlot[a] = static_cast<UCHAR>(j);
}

// The entry at heap slot `slot` changed its time (or just came in): moves
// it up or down to its place.
void RestoreDupHeap(DupCacheTable* Cache, ULONG slot) {
  // Slot 5 has parent (5 - 1) / 2 = 2. An entry that rises here finds no earlier child below, so
  // the second loop then stops at once.
  while (slot > 0) {
    const ULONG parent = (slot - 1) / 2;
    if (!DupEarlier(Cache, Cache->Heap[slot], Cache->Heap[parent])) break;
    SwapDupHeap(Cache, slot, parent);
    slot = parent;
  }
  for (;;) {
    const ULONG left = 2 * slot + 1, right = left + 1;
    ULONG first = slot;
    if (left < Cache->Used && DupEarlier(Cache, Cache->Heap[left], Cache->Heap[first])) first = left;
    // Compares with the earlier of parent and left child, so the swap lifts the earliest of the
    // three and keeps the heap order.
    if (right < Cache->Used && DupEarlier(Cache, Cache->Heap[right], Cache->Heap[first])) first = right;
    if (first == slot) break;
    SwapDupHeap(Cache, slot, first);
    slot = first;
  }
}

// Overrules a rejection by the address filter, including a retried probe response that the
// duplicate cache turned down.
bool NoNetworkKeeps(const AdapterContext* Adapter, const UCHAR* f) {
  return Adapter->NoNetwork &&
         (Dot11IsMgmtSubtype(f, kSubtypeBeacon) || Dot11IsMgmtSubtype(f, kSubtypeProbeResponse));
}

// Station (or IBSS) rules; TRUE keeps the frame. *SkipToDispatch is set for
// a beacon of another BSS.
bool StationFilter(AdapterContext* Adapter, Rfd* Frame, bool* SkipToDispatch) {
  const UCHAR* f = Frame->Data;
  const bool control = Dot11IsControl(f);
  const bool toDs = Dot11Flag(f, kFlagToDs), fromDs = Dot11Flag(f, kFlagFromDs);
  if (toDs && !MpPromiscuousAccepts(Adapter, Frame)) return false;
  const UCHAR* a1 = Dot11Address1(f);
  if (MpIsGroupAddress(a1)) {
    // Must precede the reads of addresses 2 and 3, which a control frame need not carry.
    if (control) return false;
    const UCHAR* a2 = Dot11Address2(f);
    const UCHAR* a3 = Dot11Address3(f);
    // The BSSID is in address 2 when the frame comes from the access point, otherwise in address
    // 3.
    const bool ownBss = fromDs ? MpAddressEqual(a2, Adapter->CurrentBssid)
                               : MpAddressEqual(a3, Adapter->CurrentBssid);
    // With fromDs set, address 3 is the source: this drops the station's own group frame relayed
    // back by the access point.
    if (ownBss) return !(fromDs && MpAddressEqual(a3, Adapter->CurrentAddress));
    if (Dot11IsMgmtSubtype(f, kSubtypeProbeRequest)) return Adapter->IbssLinkUp != 0;
    if (Dot11IsMgmtSubtype(f, kSubtypeBeacon)) {
      *SkipToDispatch = true;
      return false;
    }
    return false;
  }
  // Tested before the promiscuous rule, so frames to this station pass the duplicate check in
  // promiscuous mode too.
  if (MpAddressEqual(a1, Adapter->CurrentAddress)) return DirectedPath(Adapter, Frame);
  if (!MpPromiscuousAccepts(Adapter, Frame)) return false;
  return !(toDs && !control && MpAddressEqual(Dot11Address3(f), Adapter->CurrentAddress));
}

bool ApFilter(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  const UCHAR* a1 = Dot11Address1(f);
  // Group frames are settled here, so promiscuous mode does not widen what an access point keeps.
  if (MpIsGroupAddress(a1)) return Dot11IsMgmtSubtype(f, kSubtypeProbeRequest);
  if (MpAddressEqual(a1, Adapter->CurrentAddress)) return DirectedPath(Adapter, Frame);
  return MpPromiscuousAccepts(Adapter, Frame);
}

}  // namespace

BOOLEAN MpPromiscuousAccepts(const AdapterContext* Adapter, const Rfd* Frame) {
  if ((Adapter->PacketFilter & kPacketFilterPromiscuous) == 0) return FALSE;
  const UCHAR* f = Frame->Data;
  const bool toDs = Dot11Flag(f, kFlagToDs), fromDs = Dot11Flag(f, kFlagFromDs);
  const UCHAR* a1 = Dot11Address1(f);
  if (Dot11IsControl(f)) return !toDs;  // no source or third address to judge by
  if (!toDs) {
    if (!MpIsGroupAddress(a1)) return TRUE;
    const UCHAR* source = fromDs ? Dot11Address3(f) : Dot11Address2(f);
    return !MpAddressEqual(source, Adapter->CurrentAddress);
  }
  const UCHAR* a3 = Dot11Address3(f);
  if (!MpIsGroupAddress(a3)) return TRUE;
  if (!fromDs) return FALSE;
  // Address 4 occupies bytes 24 to 29, so the frame needs 24 + 6 = 30 bytes before it may be read.
  if (Frame->FrameLength < kDot11HeaderLength + kDot11FourAddressExtra) return FALSE;
  return !MpAddressEqual(Dot11Address4(f), Adapter->CurrentAddress);
}

// An entry remembers just the latest fragment of its sequence number: after fragments 0 and 1 of
// sequence 7, a repeat of 1 is a duplicate but a repeat of 0 is not.
BOOLEAN MpIsDuplicate(const DupCacheTable* Cache, const UCHAR* Address, USHORT Sequence, UCHAR Fragment) {
  const DupCacheEntry* e = FindDup(Cache, Address, Sequence);
  return e != nullptr && e->Fragment == Fragment;
}

void MpRecordDup(DupCacheTable* Cache, const UCHAR* Address, USHORT Sequence, UCHAR Fragment,
                 LONGLONG Time) {
  // A known key is updated in place. Its chain stays as it is, because address and sequence are
  // unchanged; just its heap position can move.
  if (DupCacheEntry* e = FindDup(Cache, Address, Sequence)) {
    e->Fragment = Fragment;
    e->Time = Time;
    RestoreDupHeap(Cache, Cache->HeapSlot[e - Cache->Entries]);
    return;
  }
  // The first unused entry, or else the one with the smallest time (the
  // lowest-numbered of equals), which leaves its chain.
  ULONG n;
  if (Cache->Used < kDupCacheEntries) {
    n = Cache->Used++;
    Cache->Heap[n] = static_cast<UCHAR>(n);
    Cache->HeapSlot[n] = static_cast<UCHAR>(n);
  } else {
    n = Cache->Heap[0];
    DupCacheEntry& old = Cache->Entries[n];
    // The old key must still be in the entry here, as it selects the chain to unlink from. Walking
    // by pointer to the link handles the bucket head and a middle entry alike.
    UCHAR* link = &Cache->Bucket[DupBucket(old.Address, old.Sequence)];
    while (*link != n + 1) link = &Cache->Next[*link - 1];
    *link = Cache->Next[n];
  }
  DupCacheEntry& target = Cache->Entries[n];
  NdisMoveMemory(target.Address, Address, kMacAddressLength);
  target.Sequence = Sequence;
  target.Fragment = Fragment;
  target.Time = Time;
  target.Used = 1;
  UCHAR& head = Cache->Bucket[DupBucket(Address, Sequence)];
  Cache->Next[n] = head;
  head = static_cast<UCHAR>(n + 1);
  // Runs after the new time is stored: a new entry rises from the last slot, a reused one sinks
  // from the root.
  RestoreDupHeap(Cache, Cache->HeapSlot[n]);
}

BOOLEAN MpCheckProtocolVersion(AdapterContext* Adapter, Rfd* Frame) {
  if (Dot11Version(Frame->Data) == 0) return TRUE;
  return Drop(Adapter, Frame);
}

BOOLEAN MpFilterReceivedFrame(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  // Done before filtering, so power-save state is also tracked for senders whose frames are then
  // dropped.
  if (!Dot11IsControl(f) || Dot11Subtype(f) == kSubtypePsPoll) {
    MacTrackPeerPowerSave(Adapter, Dot11Address2(f), Dot11Flag(f, kFlagPowerManagement));
  }
  bool skip = false;
  bool keep = Adapter->ActingAsAp ? ApFilter(Adapter, Frame) : StationFilter(Adapter, Frame, &skip);
  if (skip) {
    // Skip the reassembly: the dispatch stage runs next.
    Adapter->RxStageSkip = 2;
    // Returns without releasing the frame, because the dispatch stage still needs it.
    return FALSE;
  }
  if (!keep && NoNetworkKeeps(Adapter, f)) keep = true;
  if (keep) return TRUE;
  return Drop(Adapter, Frame);
}

void MpProcessReceivedFrame(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  if (Adapter->ActingAsAp && (Dot11IsData(f) || Dot11IsManagement(f))) {
    MacSetStationPowerSave(Adapter, Dot11Address2(f), Dot11Flag(f, kFlagPowerManagement));
  }
  static constexpr Stage kStages[] = {MpFilterReceivedFrame, MpDefragment, MpDispatchReceivedFrame,
                                      MpConvertToEthernet};
  // Cleared for each frame, so a skip count left by an earlier one cannot start a stage here.
  Adapter->RxStageSkip = 0;
  BOOLEAN last = MpCheckProtocolVersion(Adapter, Frame);
  bool converted = false;
  for (ULONG i = 0; i < sizeof kStages / sizeof kStages[0]; ++i) {
    bool run = last != FALSE;
    // With a count of 2 from the filter, defragmentation lowers it to 1 and is passed over;
    // dispatch lowers it to 0 and runs although the last result was FALSE.
    if (Adapter->RxStageSkip > 0) {
      Adapter->RxStageSkip -= 1;
      if (Adapter->RxStageSkip == 0) run = true;
    }
    if (!run) continue;
    last = kStages[i](Adapter, Frame);
    // True just when the final stage ran and succeeded; a stop earlier leaves it false, and the
    // result is cleared below so the ring walk indicates nothing.
    converted = i + 1 == sizeof kStages / sizeof kStages[0] && last;
  }
  if (!converted) Adapter->RxPipelineResult = nullptr;
}
