// The station table: lookup and insertion by home slot with linear
// probing, removal with the moves back to the home slots, power save, the
// frame class, the transmit record and the TIM body (see station_table.h).
#include "driver/mac/node/station_table.h"

#include "driver/mac/node/ap_mode.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_path.h"

namespace {

// Works on the station entries and counters in the AdapterContext, all under AdapterLock. Nearly
// all calls start with MacFindStation, which gives up at once when the home slot is free, so
// additions fill the home slot first and each removal ends in Rehome to keep that shortcut valid.
// MacApAddStation, MacApRemoveStation and MacApResetStationTable keep StationFreeCount in step
// with the InUse flags. MacSetStationPowerSave keeps StationDozingCount, which MacBuildTim tests
// before scanning for held packets. Transmit results feed a failure run that later decides whether
// a station still gets packets.
constexpr ULONG kMacLength = 6;
// Consecutive failures after which a station gets no more packets.
constexpr ULONG kUnreachableAfterFailures = 8;
constexpr ULONG kStationAlgorithmOpen = 0;
constexpr ULONG kStationAlgorithmSharedKey = 1;

ULONGLONG Now() {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  return static_cast<ULONGLONG>(now.QuadPart);
}

bool SameAddress(const UCHAR* A, const UCHAR* B) { return MpEqualMemory(A, B, kMacLength) != FALSE; }

// Authentication finished: open system in state 2, shared key in state 4.
bool Authenticated(const StationEntry* Entry) {
  // The algorithm matters: a shared-key entry still in state 2 has only finished its first
  // exchange and does not count.
  return (Entry->AuthAlgorithm == kStationAlgorithmOpen && Entry->AuthState == kStationAuthenticated) ||
         (Entry->AuthAlgorithm == kStationAlgorithmSharedKey && Entry->AuthState == kStationChallengePassed);
}

// Moves every entry whose home slot is free back into it, until none is
// left away from a free home slot.
void Rehome(AdapterContext* Adapter) {
  StationEntry* table = Adapter->StationTable;
  for (ULONG i = 0; i < kStationTableEntries; ++i) {
    if (table[i].InUse) continue;
    for (ULONG j = 0; j < kStationTableEntries; ++j) {
      // At most one entry moves per free slot found. A moved entry then sits in its own home slot
      // and is not moved again, so the restarts come to an end.
      if (j == i || !table[j].InUse || table[j].HomeSlot != i) continue;
      table[i] = table[j];
      NdisZeroMemory(&table[j], sizeof table[j]);
      // The increment wraps this to 0. The move has just freed slot j, which may lie below i: with
      // an entry of home 63 in slot 0 and one of home 0 in slot 1, freeing slot 63 moves the first
      // to 63, and only a new pass sees that slot 0 is now free for the second.
      i = static_cast<ULONG>(-1);  // the scan starts again at slot 0
      break;
    }
  }
}

}  // namespace

UCHAR MacStationHash(const UCHAR* Address) {
  ULONG sum = 0;
  for (ULONG i = 0; i < kMacLength; ++i) sum += Address[i];
  // The mask works as a modulo because the table size is a power of two. For 02:5A:00:00:00:0A the
  // sum is 102, giving slot 38.
  return static_cast<UCHAR>(sum & (kStationTableEntries - 1));
}

StationEntry* MacFindStation(AdapterContext* Adapter, const UCHAR* Address) {
  const UCHAR home = MacStationHash(Address);
  StationEntry* table = Adapter->StationTable;
  // A free home slot proves that no entry with this home exists anywhere in the table.
  if (!table[home].InUse) return nullptr;
  for (ULONG k = 0; k < kStationTableEntries; ++k) {
    // A free slot on the way does not end the search, since removals can leave gaps between an
    // entry and its home slot.
    StationEntry* e = &table[(home + k) % kStationTableEntries];
    if (e->InUse && e->HomeSlot == home && SameAddress(e->Address, Address)) return e;
  }
  return nullptr;
}

StationEntry* MacFindFreeStationSlot(AdapterContext* Adapter, const UCHAR* Address) {
  const UCHAR home = MacStationHash(Address);
  for (ULONG k = 0; k < kStationTableEntries; ++k) {
    StationEntry* e = &Adapter->StationTable[(home + k) % kStationTableEntries];
    if (!e->InUse) return e;
  }
  return nullptr;
}

void MacInitStationEntry(StationEntry* Entry) {
  const ULONGLONG now = Now();
  NdisZeroMemory(Entry, sizeof *Entry);
  Entry->AuthState = kStationAuthenticated;
  Entry->LastActivity = now;
  Entry->CreationTime = now;
  Entry->CreationTimeCopy = now;
}

void MacInitStationEntry(AdapterContext* Adapter, const UCHAR* Address) {
  // This record lies outside the table, so InUse and HomeSlot stay 0 and no count changes.
  MacInitStationEntry(&Adapter->ApPeerRecord);
  NdisMoveMemory(Adapter->ApPeerRecord.Address, Address, kMacLength);
}

BOOLEAN MacApAddStation(AdapterContext* Adapter, const UCHAR* Address, ULONG Algorithm) {
  if (Adapter->StationFreeCount == 0) return FALSE;
  StationEntry* e = MacFindFreeStationSlot(Adapter, Address);
  if (e == nullptr) return TRUE;
  // Zeroes the whole entry, so the in-use flag, home slot, address and algorithm must be filled in
  // afterwards.
  MacInitStationEntry(e);
  e->InUse = 1;
  e->HomeSlot = MacStationHash(Address);
  NdisMoveMemory(e->Address, Address, kMacLength);
  e->AuthAlgorithm = Algorithm;
  Adapter->StationFreeCount -= 1;
  return TRUE;
}

void MacApRemoveStation(AdapterContext* Adapter, const UCHAR* Address) {
  // Waking the station first, while its entry still exists, takes it out of the dozing count and
  // releases its held packets. The entry is looked up only afterwards because that release may let
  // the lock go.
  MacSetStationPowerSave(Adapter, Address, FALSE);
  StationEntry* e = MacFindStation(Adapter, Address);
  if (e == nullptr) return;
  NdisZeroMemory(e, sizeof *e);
  Adapter->StationFreeCount += 1;
  Rehome(Adapter);
}

void MacTouchStation(AdapterContext* Adapter, const UCHAR* Address) {
  StationEntry* e = MacFindStation(Adapter, Address);
  if (e == nullptr) return;
  e->LastActivity = Now();
  e->ConsecutiveFailures = 0;
}

BOOLEAN MacIsStationAssociated(AdapterContext* Adapter, const UCHAR* Address) {
  const StationEntry* e = MacFindStation(Adapter, Address);
  return e != nullptr && e->Associated ? TRUE : FALSE;
}

BOOLEAN MacAnyStationAssociated(AdapterContext* Adapter) {
  if (Adapter->StationFreeCount == kStationTableEntries) return FALSE;
  for (const StationEntry& e : Adapter->StationTable) {
    if (e.InUse && e.Associated) return TRUE;
  }
  return FALSE;
}

StationEntry* MacSetStationPowerSave(AdapterContext* Adapter, const UCHAR* Address, BOOLEAN Dozing) {
  StationEntry* e = MacFindStation(Adapter, Address);
  if (e == nullptr || !e->Associated) return nullptr;
  // Only a change of state touches the count, so repeated frames with the same power-management
  // bit do not count a station twice.
  if (Dozing && !e->Dozing) {
    e->Dozing = 1;
    Adapter->StationDozingCount += 1;
  } else if (!Dozing && e->Dozing) {
    e->Dozing = 0;
    Adapter->StationDozingCount -= 1;
    // Awake again: what was held for it goes out now, in order. The
    // sends may let AdapterLock go, so the entry is looked up again.
    UCHAR station[kMacLength];
    // The local copy keeps the address usable for the second lookup even if the caller's pointer
    // lies in an entry that moves meanwhile.
    NdisMoveMemory(station, Address, kMacLength);
    MpReleaseBufferedFrames(Adapter, station, kMacLength);
    return MacFindStation(Adapter, station);
  }
  return e;
}

ULONG MacApStationFrameClass(AdapterContext* Adapter, const UCHAR* Address, ULONG* State) {
  *State = 0;
  const StationEntry* e = MacFindStation(Adapter, Address);
  if (e == nullptr) return 0;
  // Association is tested before authentication and is enough for class 3. An entry that is
  // neither, such as a shared-key station before its challenge passed, gets class 0 just like an
  // unknown address.
  if (e->Associated) {
    *State = 2;
    return 3;
  }
  if (Authenticated(e)) {
    *State = 1;
    return 1;
  }
  return 0;
}

void MacApRecordStationTx(AdapterContext* Adapter, const UCHAR* Station, ULONG Retries, BOOLEAN Failed) {
  StationEntry* e = MacFindStation(Adapter, Station);
  if (e == nullptr) return;
  e->TxFrames += 1;
  e->TxRetrySum += Retries;
  if (Failed) e->TxFailed += 1;
  // A frame that used up exactly the retry limit extends the failure run even when it was
  // delivered, though TxFailed counts only real failures.
  if (Failed || Retries == Adapter->ShortRetryLimit) {
    e->ConsecutiveFailures += 1;
  } else {
    e->ConsecutiveFailures = 0;
  }
}

BOOLEAN MacApStationAddressReachable(AdapterContext* Adapter, const UCHAR* Station) {
  const StationEntry* e = MacFindStation(Adapter, Station);
  // A run of 8 still passes and the ninth failure stops packets. The run ends with a better
  // transmission or when MacTouchStation hears the station.
  if (e == nullptr || e->ConsecutiveFailures <= kUnreachableAfterFailures) return TRUE;
  Adapter->UnreachableDrops += 1;
  return FALSE;
}

void MacBuildTim(AdapterContext* Adapter) {
  UCHAR* body = Adapter->TimBody;
  // Starts above the valid AIDs, so the first match lowers it; highest staying 0 means that no
  // packets are held.
  ULONG lowest = kLastAssociationId + 1;
  ULONG highest = 0;
  if (Adapter->StationDozingCount != 0) {
    for (const StationEntry& e : Adapter->StationTable) {
      if (!e.InUse || !e.Associated || !e.Dozing || e.BufferedFrames == 0) continue;
      if (e.Aid < lowest) lowest = e.Aid;
      if (e.Aid > highest) highest = e.Aid;
    }
  }
  Adapter->TimStart = 0;
  body[0] = static_cast<UCHAR>(Adapter->ApDtimCount);
  body[1] = static_cast<UCHAR>(Adapter->ApDtimPeriod);
  if (highest == 0) {
    body[2] = 0;
    body[3] = 0;
    Adapter->TimLength = 4;
    return;
  }
  // The partial virtual bitmap: bytes N1 (even) to N2 of the AIDs' bits.
  UCHAR bitmap[kTimBodyRoom] = {};
  for (const StationEntry& e : Adapter->StationTable) {
    if (!e.InUse || !e.Associated || !e.Dozing || e.BufferedFrames == 0) continue;
    // Each AID is one bit, lowest bit first: AID 20 sets bit 4 of byte 2. AIDs up to 2007 reach
    // byte 250, within the buffer.
    bitmap[e.Aid / 8] |= static_cast<UCHAR>(1u << (e.Aid % 8));
  }
  // Rounded down to an even byte because the TIM format stores N1 / 2 from bit 1 of the bitmap
  // control byte up. Writing the even N1 there gives just that, with bit 0, the group traffic bit,
  // clear.
  const ULONG n1 = (lowest / 8) & ~1u;
  const ULONG n2 = highest / 8;
  NdisZeroMemory(body + 2, kTimBodyRoom - 2);
  body[2] = static_cast<UCHAR>(n1);
  NdisMoveMemory(body + 3, bitmap + n1, n2 - n1 + 1);
  // Count, period, control byte and the bitmap part. AIDs 20 and 35 give N1 = 2 and N2 = 4, so
  // three bitmap bytes and length 6; the longest case, bytes 0 to 250, fills all 254 bytes.
  Adapter->TimLength = n2 - n1 + 4;
}

void MacApResetStationTable(AdapterContext* Adapter) {
  Adapter->ApHomeChannel = Adapter->Channel;
  Adapter->NextAid = 1;
  MacApNewChallenge(Adapter);
  // The entries are wiped directly instead of through MacApRemoveStation, so both counts have to
  // be set by hand below.
  NdisZeroMemory(Adapter->StationTable, sizeof Adapter->StationTable);
  Adapter->StationDozingCount = 0;
  Adapter->StationFreeCount = kStationTableEntries;
  // Comes last, so the media state is updated with the table already empty and its counts reset.
  if (Adapter->MediaStatus == NDIS_STATUS_MEDIA_CONNECT) MacApUpdateMediaState(Adapter);
}
