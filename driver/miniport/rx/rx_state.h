// The receive path's group of AdapterContext: the pipeline's result and
// stage-skip counter, the duplicate cache and the reassembly table, the
// per-sender peer-state table, the receive counters, and what the receive
// path reads of the state other parts of the driver keep (until their own
// headers take those fields over).
#pragma once

#include "platform/kernel/ndis_types.h"

struct Rfd;

inline constexpr ULONG kDupCacheEntries = 32;
inline constexpr ULONG kDefragSlots = 6;
inline constexpr ULONG kPeerStateBuckets = 256;
inline constexpr ULONG kPeerStateSlots = 2;

// Reassembly: all fragments within 51.2 ms of the first (100 ns units);
// the reassembled body is at most 2,304 bytes.
inline constexpr LONGLONG kDefragLifetime = 512000;
inline constexpr ULONG kDefragMaxLength = 2304;

struct DupCacheEntry {
  UCHAR Used;
  UCHAR Address[6];
  USHORT Sequence;
  UCHAR Fragment;
  LONGLONG Time;
};

// The duplicate cache: its entries and an index over them, so that neither
// a look-up nor a replacement walks the entries. Entries are taken in
// order and never given back, so those in use are 0 to Used - 1; each sits
// in the hash chain of its (address, sequence) and in a heap ordered by
// (time, entry), whose root is the entry a new key replaces. All zero is
// the empty cache. Links hold an entry number + 1, 0 ending a chain.
inline constexpr ULONG kDupCacheBuckets = 32;
struct DupCacheTable {
  DupCacheEntry Entries[kDupCacheEntries];
  UCHAR Used;
  UCHAR Bucket[kDupCacheBuckets];
  UCHAR Next[kDupCacheEntries];
  UCHAR Heap[kDupCacheEntries];      // entry numbers
  UCHAR HeapSlot[kDupCacheEntries];  // where each entry in use sits in Heap
};

struct DefragSlot {
  UCHAR Used;
  UCHAR Address[6];  // the transmitter
  USHORT Sequence;
  UCHAR LastFragment;
  LONGLONG Expiry;
  Rfd* Head;
};

// Peer state bits.
inline constexpr USHORT kPeerAwake = 0x01;
inline constexpr USHORT kPeerDozing = 0x02;
inline constexpr USHORT kPeerAssocResponseOk = 0x04;
inline constexpr USHORT kPeerAuthenticated = 0x08;
inline constexpr USHORT kPeerAssociated = 0x10;

struct PeerStateEntry {
  USHORT State;
  UCHAR Address[6];
};
struct PeerStateBucket {
  USHORT Used;  // bit n: slot n taken
  PeerStateEntry Slots[kPeerStateSlots];
};

// The receive counters the statistics queries report.
struct RxCounters {
  ULONGLONG CrcErrors;
  ULONGLONG CrcErrorsUnder500;
  ULONGLONG CrcErrors500To999;
  ULONGLONG CrcErrors1000Up;
  ULONGLONG Retries;
  ULONGLONG IcvErrors;
  ULONGLONG Undecryptable;
  ULONGLONG Decrypted;
  ULONGLONG Overflows;
  ULONGLONG BroadcastFrames, BroadcastBytes;
  ULONGLONG MulticastFrames, MulticastBytes;
  ULONGLONG DirectedFrames, DirectedBytes;
  ULONGLONG Frames, Bytes;  // OID_GEN_RCV_OK and the byte total
  ULONGLONG Indicated;      // packets handed to the indication
  // Drops by reason, for the diagnostics: each frame the ring walk takes
  // and does not indicate is counted once, by where it stopped.
  ULONGLONG DroppedSegmentOrError;
  ULONGLONG DroppedTooShort;
  ULONGLONG DroppedUnencrypted;
  ULONGLONG DroppedNoSpare;
  ULONGLONG NoPipelineResult;  // dropped, handed to the MAC, or held for reassembly
  ULONGLONG DroppedAddressFilter;
  ULONGLONG DroppedNotConnected;
  ULONGLONG DroppedOther;
};

struct RxState {
  Rfd* RxPipelineResult;
  ULONG RxStageSkip;
  DupCacheTable DupCache;
  DefragSlot DefragTable[kDefragSlots];
  PeerStateBucket PeerStateTable[kPeerStateBuckets];
  RxCounters RxStats;

  // Learned from the access point's 00-40-96 replies.
  UCHAR ApIpAddress[4];
  UCHAR ApIpKnown;

  // Set when a connection starts; cleared by a frame from the peer whose
  // protection agrees with the configuration.
  UCHAR WepKeyMismatch;

  // What the receive path reads of other parts' state, until their owners
  // keep it: the MAC has started (set by the run-time defaults of the
  // initialisation), the own capability field, the NDIS authentication mode.
  UCHAR MacStarted;
  USHORT OwnCapability;
  ULONG AuthenticationMode;
};

// Ndis802_11AuthModeWPAPSK.
inline constexpr ULONG kAuthModeWpaPsk = 4;
// NDIS packet filter: promiscuous.
inline constexpr ULONG kPacketFilterPromiscuous = 0x20;
