// The pipeline's fourth stage: frames sorted by type and subtype, with the
// frame-class check of each sender against the peer-state table (or, in
// access-point mode, the station table); and the peer-state table that the
// authentication, association and power-save logic writes.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

// Releases the frame the stage works on: the whole pipeline result when one
// is set, else the frame's chain.
BOOLEAN Release(AdapterContext* Adapter, Rfd* Frame) {
  // The result pointer is cleared before the packet goes back, so that nothing later picks up a
  // released frame through it. The branch matters: a pipeline result is released as a packet,
  // other frames as an Rfd chain.
  if (Adapter->RxPipelineResult != nullptr) {
    Rfd* result = Adapter->RxPipelineResult;
    Adapter->RxPipelineResult = nullptr;
    MpReleaseDefragPacket(Adapter, result);
  } else {
    MpReleaseRfdChain(Adapter, Frame);
  }
  return FALSE;
}

// The handler must run first, since Release gives up the frame it reads. FALSE tells the caller
// that nothing is left to convert.
BOOLEAN DispatchAndRelease(AdapterContext* Adapter, Rfd* Frame, ULONG Mode) {
  MacReceiveMgmtFrame(Adapter, Frame, Mode);
  return Release(Adapter, Frame);
}

// State 0 is reported as mode 1, states 1 and 2 both as mode 2.
BOOLEAN ClassViolation(AdapterContext* Adapter, Rfd* Frame, ULONG State) {
  return DispatchAndRelease(Adapter, Frame, State == 0 ? 1 : 2);
}

// Control frames carrying a transmitter address (PS-Poll) are 16 bytes.
constexpr ULONG kControlWithTransmitter = 16;

// Handles the frames whose treatment depends on what is known of the sender. TRUE leaves the frame
// in place for conversion; each other path releases it and returns FALSE.
BOOLEAN ClassPath(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  // Address 2 occupies bytes 10 to 15, so a shorter control frame must go before the lookup below
  // reads it.
  if (Dot11IsControl(f) && Frame->FrameLength < kControlWithTransmitter) return Release(Adapter, Frame);
  ULONG state = 0;
  const ULONG frameClass = MpGetPeerFrameClass(Adapter, Dot11Address2(f), Frame->FrameLength, &state);
  const UCHAR subtype = Dot11Subtype(f);
  if (Dot11IsManagement(f)) {
    // Association, reassociation and disassociation frames.
    if (state == 0) return ClassViolation(Adapter, Frame, state);
    return DispatchAndRelease(Adapter, Frame, 0);
  }
  if (Dot11IsControl(f)) {
    // In access-point mode a PS-Poll from a sender below or outside class 3 is reported with mode
    // 2, whatever its state. Other control frames are dropped here.
    if (subtype != kSubtypePsPoll || !Adapter->ActingAsAp || frameClass == 3) return Release(Adapter, Frame);
    MacReceiveMgmtFrame(Adapter, Frame, 2);
    return Release(Adapter, Frame);
  }
  switch (subtype) {
    case kSubtypeNullFunction:
      // Judged by state and not by class: a known sender's null frame is dropped quietly even
      // while the link is down.
      if (state == 0) return ClassViolation(Adapter, Frame, state);
      return Release(Adapter, Frame);
    case 1:
    case 2:
    case 3:
      // Subtypes 1 to 3 are the only ones that go on from here. Subtypes 5 to 7 need the same
      // class but are dropped even when they have it.
      if (frameClass == 3) return TRUE;
      return ClassViolation(Adapter, Frame, state);
    case 5:
    case 6:
    case 7:
      if (frameClass == 3) return Release(Adapter, Frame);
      return ClassViolation(Adapter, Frame, state);
    default:
      return Release(Adapter, Frame);
  }
}

}  // namespace

// The last address byte picks the bucket, so the table needs 256 of them: an address ending in
// 0x2A is looked for in bucket 42 only. A slot's contents count only while its bit in Used is set.
PeerStateEntry* MpFindPeerEntry(PeerStateBucket* Table, const UCHAR* Address) {
  PeerStateBucket& bucket = Table[Address[kMacAddressLength - 1]];
  for (ULONG i = 0; i < kPeerStateSlots; ++i) {
    if ((bucket.Used & (1u << i)) != 0 && MpAddressEqual(bucket.Slots[i].Address, Address)) {
      return &bucket.Slots[i];
    }
  }
  return nullptr;
}

// Does not look for an existing entry, so call MpFindPeerEntry first or the address may take two
// slots. Returns null when the bucket is full.
PeerStateEntry* MpAddPeerEntry(PeerStateBucket* Table, const UCHAR* Address) {
  PeerStateBucket& bucket = Table[Address[kMacAddressLength - 1]];
  for (ULONG i = 0; i < kPeerStateSlots; ++i) {
    if ((bucket.Used & (1u << i)) != 0) continue;
    bucket.Used = static_cast<USHORT>(bucket.Used | (1u << i));
    // A slot may still hold an earlier state, so it starts again from 0.
    bucket.Slots[i].State = 0;
    NdisMoveMemory(bucket.Slots[i].Address, Address, kMacAddressLength);
    return &bucket.Slots[i];
  }
  return nullptr;
}

// The entry is created before the operation is looked at, so even a clearing operation on a new
// address takes a slot.
void MpSetPeerState(AdapterContext* Adapter, const UCHAR* Address, ULONG Operation) {
  PeerStateEntry* entry = MpFindPeerEntry(Adapter->PeerStateTable, Address);
  if (entry == nullptr) entry = MpAddPeerEntry(Adapter->PeerStateTable, Address);
  // A third address of a full bucket stays without a state (state 0).
  if (entry == nullptr) return;
  switch (Operation) {
    case 0:
      // Clears the flags but keeps the entry and its slot.
      entry->State &= static_cast<USHORT>(~(kPeerAuthenticated | kPeerAssociated | kPeerAssocResponseOk));
      break;
    case 1:
      // Operations 1 and 2 each set one flag and clear the other, so the two are not set together.
      // The kPeerAssocResponseOk flag survives both; operations 0 and 4 clear it.
      entry->State = static_cast<USHORT>((entry->State | kPeerAuthenticated) & ~kPeerAssociated);
      break;
    case 2:
      entry->State = static_cast<USHORT>((entry->State | kPeerAssociated) & ~kPeerAuthenticated);
      break;
    case 3:
      entry->State |= kPeerAssocResponseOk;
      break;
    case 4:
      entry->State &= static_cast<USHORT>(~kPeerAssocResponseOk);
      break;
    default:
      break;
  }
}

// Callers let data through on class 3 only; other values count as a violation. State separately
// tells which flag the sender has, and stays 0 for an unknown one.
ULONG MpGetPeerFrameClass(AdapterContext* Adapter, const UCHAR* Address, ULONG Length, ULONG* State) {
  *State = 0;
  if (Adapter->ActingAsAp) {
    if (MpIsMulticastAddress(Address)) return MacAnyStationAssociated(Adapter) ? 3 : 4;
    return MacApStationFrameClass(Adapter, Address, State);
  }
  // A multicast transmitter has no entry, so the link alone decides. Class 4 comes with state 0,
  // which ClassViolation turns into mode 1.
  if (MpIsMulticastAddress(Address)) return Adapter->LinkUp ? 3 : 4;
  // Only the MAC's own steps (MpSetPeerState) create entries: a sender
  // seen on the air gets none, so spoofed senders cannot fill a bucket.
  PeerStateEntry* entry = MpFindPeerEntry(Adapter->PeerStateTable, Address);
  if (entry == nullptr) return 0;
  if ((entry->State & kPeerAuthenticated) != 0) {
    *State = 1;
    // The link raises either state to class 3. An authenticated peer with the link down gives
    // class 1 and state 1, hence mode 2 on a violation.
    return Adapter->LinkUp ? 3 : 1;
  }
  if ((entry->State & kPeerAssociated) != 0) {
    *State = 2;
    return Adapter->LinkUp ? 3 : 2;
  }
  return 0;
}

// Does not release the frame; the caller still owns it afterwards.
void MpDispatchMgmtFrame(AdapterContext* Adapter, Rfd* Frame) { MacReceiveMgmtFrame(Adapter, Frame, 0); }

BOOLEAN MpDispatchReceivedFrame(AdapterContext* Adapter, Rfd* Handed) {
  // The defragmentation stage sets a result for data frames only, so control and management frames
  // are taken from Handed.
  Rfd* frame = Adapter->RxPipelineResult != nullptr ? Adapter->RxPipelineResult : Handed;
  const UCHAR* f = frame->Data;
  const UCHAR subtype = Dot11Subtype(f);
  if (Adapter->NoNetwork) {
    if (Dot11IsMgmtSubtype(f, kSubtypeBeacon) || Dot11IsMgmtSubtype(f, kSubtypeProbeResponse)) {
      MpDispatchMgmtFrame(Adapter, frame);
    }
    // Without a network no frame goes further, whether or not the handler saw it.
    return Release(Adapter, frame);
  }
  if (Dot11IsControl(f)) {
    if (subtype == kSubtypeAck || subtype == kSubtypeRts || subtype == kSubtypeCts) {
      return Release(Adapter, frame);
    }
    if (subtype == kSubtypeCfEnd || subtype == kSubtypeCfEndAck) return DispatchAndRelease(Adapter, frame, 0);
    return ClassPath(Adapter, frame);
  }
  if (Dot11IsManagement(f)) {
    switch (subtype) {
      case kSubtypeBeacon:
      case kSubtypeProbeRequest:
      case kSubtypeAction:
        return DispatchAndRelease(Adapter, frame, 0);
      case kSubtypeAuthentication:
      case kSubtypeDeauthentication:
      case kSubtypeAtim:
      case kSubtypeProbeResponse:
        // These subtypes are accepted only when sent to a single station; the three above may also
        // come to a group address.
        if (MpIsGroupAddress(Dot11Address1(f))) return Release(Adapter, frame);
        return DispatchAndRelease(Adapter, frame, 0);
      case kSubtypeAssocRequest:
      case kSubtypeAssocResponse:
      case kSubtypeReassocRequest:
      case kSubtypeReassocResponse:
      case kSubtypeDisassoc:
        return ClassPath(Adapter, frame);
      default:
        return Release(Adapter, frame);
    }
  }
  if (!Dot11IsData(f)) return Release(Adapter, frame);
  if (subtype != kSubtypeData) return ClassPath(Adapter, frame);
  if (Adapter->IbssLinkUp) {
    // In an IBSS address 3 carries the BSSID; matching it is enough, and the peer table is not
    // asked.
    if (MpAddressEqual(Dot11Address3(f), Adapter->CurrentBssid)) return TRUE;
    return Release(Adapter, frame);
  }
  ULONG state = 0;
  if (MpGetPeerFrameClass(Adapter, Dot11Address2(f), frame->FrameLength, &state) == 3) return TRUE;
  // Asked only after the class check fails, so an accepted frame from an unknown sender is not
  // reported as a violation.
  if (MpPromiscuousAccepts(Adapter, frame)) return TRUE;
  return ClassViolation(Adapter, frame, state);
}
