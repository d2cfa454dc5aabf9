// The station table of the access point (and of an IBSS, where it tracks
// the peers heard): 64 entries of 104 bytes, found by the byte sum of the
// MAC address (the home slot) with linear probing, the free and dozing
// counts and the next association ID beside it, and what is built from it:
// the TIM element body, the frame class of a station's frames, the
// per-station transmit record and its reachability.
//
// The first 100 bytes of each entry are what the adapter library reads
// through the station-table OID, so the layout is fixed. Every call runs
// with AdapterLock held (receive DPC, transmit completion, send path, OID
// handlers); no pointer to an entry is kept across a release of the lock,
// since a removal moves entries.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG kStationTableEntries = 64;
inline constexpr ULONG kStationRecordBytes = 100;  // the part the OID answers
inline constexpr ULONG kTimBodyRoom = 254;
inline constexpr ULONG kChallengeTextBytes = 128;
inline constexpr USHORT kLastAssociationId = 2007;

// Authentication states of an entry.
inline constexpr UCHAR kStationAuthenticated = 2;  // first exchange done (open: finished)
inline constexpr UCHAR kStationChallengePassed = 4;  // shared key: the challenge came back right

struct StationEntry {
  UCHAR InUse;
  UCHAR HomeSlot;
  UCHAR Address[6];
  ULONG AuthAlgorithm;  // 0 open system, 1 shared key
  UCHAR AuthState;
  UCHAR Associated;
  USHORT Aid;
  ULONGLONG LastActivity;  // system time, 100 ns
  UCHAR Dozing;
  UCHAR Unused25[3];
  ULONG BufferedFrames;  // packets held for the station while it dozes
  ULONG Reserved32[3];
  USHORT Reserved44[4];
  UCHAR Unused52[4];
  ULONGLONG CreationTime;
  ULONGLONG CreationTimeCopy;
  ULONG ProtectionCounters[4];
  ULONG TxFrames;
  ULONG TxRetrySum;
  ULONG TxFailed;
  ULONG ConsecutiveFailures;  // not part of the OID record
};
static_assert(sizeof(StationEntry) == 104);
static_assert(offsetof(StationEntry, HomeSlot) == 1);
static_assert(offsetof(StationEntry, Address) == 2);
static_assert(offsetof(StationEntry, AuthAlgorithm) == 8);
static_assert(offsetof(StationEntry, AuthState) == 12);
static_assert(offsetof(StationEntry, Associated) == 13);
static_assert(offsetof(StationEntry, Aid) == 14);
static_assert(offsetof(StationEntry, LastActivity) == 16);
static_assert(offsetof(StationEntry, Dozing) == 24);
static_assert(offsetof(StationEntry, BufferedFrames) == 28);
static_assert(offsetof(StationEntry, Reserved32) == 32);
static_assert(offsetof(StationEntry, Unused52) == 52);
static_assert(offsetof(StationEntry, CreationTime) == 56);
static_assert(offsetof(StationEntry, CreationTimeCopy) == 64);
static_assert(offsetof(StationEntry, ProtectionCounters) == 72);
static_assert(offsetof(StationEntry, TxFrames) == 88);
static_assert(offsetof(StationEntry, TxRetrySum) == 92);
static_assert(offsetof(StationEntry, TxFailed) == 96);
static_assert(offsetof(StationEntry, ConsecutiveFailures) == kStationRecordBytes);

// The access point's group of AdapterContext.
struct ApState {
  StationEntry StationTable[kStationTableEntries];
  USHORT StationFreeCount;
  USHORT StationDozingCount;
  USHORT NextAid;
  // The TIM element body as the beacon carries it.
  UCHAR TimBody[kTimBodyRoom];
  ULONG TimStart;  // where the body starts in TimBody
  ULONG TimLength;
  // The own beacon's DTIM period (working copy) and count.
  ULONG ApDtimPeriod;
  ULONG ApDtimCount;
  // The challenge of the last shared-key authentication and whom it went to.
  UCHAR ChallengeText[kChallengeTextBytes];
  UCHAR LastChallenged[6];
  ULONGLONG ChallengeCounter;  // challenges made, for the next one's text
  UCHAR ApHomeChannel;
  // Packets dropped for unreachable stations.
  ULONG UnreachableDrops;
  // The station's own record of the access point it associated with.
  StationEntry ApPeerRecord;
};

// The home slot: (sum of the six bytes) & 63.
UCHAR MacStationHash(const UCHAR* Address);
// The in-use entry of the address, or null.
StationEntry* MacFindStation(AdapterContext* Adapter, const UCHAR* Address);
// A free entry for the address (from its home slot on, wrapping), or null.
StationEntry* MacFindFreeStationSlot(AdapterContext* Adapter, const UCHAR* Address);
// A new entry's state: authenticated (state 2), not associated, awake, its
// times now, every counter 0.
void MacInitStationEntry(StationEntry* Entry);
// The station's record of its access point, set up after an association.
void MacInitStationEntry(AdapterContext* Adapter, const UCHAR* Address);
// FALSE when the table is full; TRUE otherwise.
BOOLEAN MacApAddStation(AdapterContext* Adapter, const UCHAR* Address, ULONG Algorithm);
// Frees the station's entry and moves entries that wait away from their
// home slot back into it.
void MacApRemoveStation(AdapterContext* Adapter, const UCHAR* Address);
// A frame came from the station: its activity time is now, and its run of
// failed transmissions ends (it is evidently there).
void MacTouchStation(AdapterContext* Adapter, const UCHAR* Address);
BOOLEAN MacIsStationAssociated(AdapterContext* Adapter, const UCHAR* Address);
// FALSE at once while the table is empty.
BOOLEAN MacAnyStationAssociated(AdapterContext* Adapter);
// The power-management bit of an associated station's frame: dozing or
// awake. A station that wakes gets the packets held for it. The entry, or
// null when the station is not associated.
StationEntry* MacSetStationPowerSave(AdapterContext* Adapter, const UCHAR* Address, BOOLEAN Dozing);
// The class of a station's frames in AP mode: 0 unknown sender (state 0),
// 1 authenticated (state 1), 3 associated: may send data (state 2).
ULONG MacApStationFrameClass(AdapterContext* Adapter, const UCHAR* Address, ULONG* State);
// The transmit completion's record of a frame to the station.
void MacApRecordStationTx(AdapterContext* Adapter, const UCHAR* Station, ULONG Retries, BOOLEAN Failed);
// FALSE (counting the drop) when the station failed more than 8 frames in
// a row; TRUE otherwise, also for an address not in the table.
BOOLEAN MacApStationAddressReachable(AdapterContext* Adapter, const UCHAR* Station);
// Refreshes the TIM element body from the dozing stations with held packets.
void MacBuildTim(AdapterContext* Adapter);
// Empties the table for a new start: home channel, AID 1, a new challenge
// text, every entry free.
void MacApResetStationTable(AdapterContext* Adapter);
