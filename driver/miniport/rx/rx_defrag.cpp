// The pipeline's third stage: protection checks by frame type, and the
// reassembly of fragments in six slots, each chain complete within
// 51.2 ms of its first fragment and at most 2,304 bytes of body.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

LONGLONG Now() {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  return now.QuadPart;
}

bool HasTrailer(ULONG Cipher) {
  return Cipher == kRxCipherWep || Cipher == kRxCipherWepMichael || Cipher == kRxCipherTkip ||
         Cipher == kRxCipherCcmp || Cipher == kRxCipherCkip;
}

BOOLEAN Release(AdapterContext* Adapter, Rfd* Frame) {
  MpReleaseRfdChain(Adapter, Frame);
  return FALSE;
}

// Takes the trailer off the frame and its buffer; FALSE when the frame is
// too short to carry it behind its header and IV.
bool RemoveTrailer(Rfd* Frame, ULONG IvLength, ULONG TrailerLength) {
  if (Frame->FrameLength < kDot11HeaderLength + IvLength + TrailerLength) return false;
  Frame->FrameLength -= TrailerLength;
  Frame->DataLength = static_cast<USHORT>(Frame->FrameLength);
  NdisAdjustBufferLength(Frame->Buffer, Frame->FrameLength);
  NdisRecalculatePacketCounts(Frame->Packet);
  return true;
}

// A protected authentication frame goes on only as the third frame of a
// shared-key exchange, while the MAC runs.
bool ProtectedManagementGoesOn(const AdapterContext* Adapter, const Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  if (!Dot11IsMgmtSubtype(f, kSubtypeAuthentication) || !Adapter->MacStarted) return false;
  ULONG offset = kDot11HeaderLength + Adapter->IvLength + 2;
  if (Dot11Flag(f, kFlagToDs) && Dot11Flag(f, kFlagFromDs)) offset += kDot11FourAddressExtra;
  if (offset + 2 > Frame->FrameLength) return false;
  return (f[offset] | f[offset + 1] << 8) == 3;
}

}  // namespace

LONG MpFindDefragSlot(const DefragSlot* Table, const UCHAR* Address, USHORT Sequence, UCHAR Fragment) {
  for (ULONG i = 0; i < kDefragSlots; ++i) {
    const DefragSlot& s = Table[i];
    if (s.Used && s.Sequence == Sequence && s.LastFragment + 1 == Fragment &&
        MpAddressEqual(s.Address, Address)) {
      return static_cast<LONG>(i);
    }
  }
  return -1;
}

LONG MpFindFreeDefragSlot(const DefragSlot* Table) {
  for (ULONG i = 0; i < kDefragSlots; ++i) {
    if (!Table[i].Used) return static_cast<LONG>(i);
  }
  return -1;
}

void MpExpireDefragSlots(AdapterContext* Adapter, LONGLONG Time) {
  for (ULONG i = 0; i < kDefragSlots; ++i) {
    DefragSlot& s = Adapter->DefragTable[i];
    if (!s.Used || s.Expiry >= Time) continue;
    s.Used = 0;
    Rfd* head = s.Head;
    s.Head = nullptr;
    if (head != nullptr) MpReleaseRxPacket(Adapter, head->Packet);
  }
}

BOOLEAN MpDefragment(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  const LONGLONG now = Now();
  if (Adapter->NoNetwork) {
    MpExpireDefragSlots(Adapter, now + kDefragLifetime);
    if (Dot11IsMgmtSubtype(f, kSubtypeBeacon) || Dot11IsMgmtSubtype(f, kSubtypeProbeResponse)) return TRUE;
    return Release(Adapter, Frame);
  }
  if (Dot11IsControl(f)) {
    MpExpireDefragSlots(Adapter, now);
    return TRUE;
  }
  const bool protectedFrame = Dot11Flag(f, kFlagProtected);
  if (Dot11IsManagement(f)) {
    if (protectedFrame) return ProtectedManagementGoesOn(Adapter, Frame) ? TRUE : Release(Adapter, Frame);
    MpExpireDefragSlots(Adapter, now);
    return TRUE;
  }

  // Data frames.
  const ULONG cipher = SecGetRxCipher(Adapter, f);
  const bool trailer = protectedFrame && HasTrailer(cipher);
  const bool group = MpIsGroupAddress(Dot11Address1(f)) != FALSE;
  const ULONG ivLength = group ? Adapter->GroupIvLength : Adapter->IvLength;
  const ULONG trailerLength = group ? Adapter->GroupTrailerLength : Adapter->TrailerLength;
  if (protectedFrame) {
    if (!Adapter->MacStarted) return Release(Adapter, Frame);
    if (trailer && (Frame->Completed.Status & kRxStatusIcvError) != 0) return Release(Adapter, Frame);
  } else if (Adapter->dot11ExcludeUnencrypted) {
    return Release(Adapter, Frame);
  }
  if (Dot11Flag(f, kFlagMoreData) && Adapter->PsLowTraffic == 1) MacSendPsPoll(Adapter);

  const bool more = Dot11Flag(f, kFlagMoreFragments);
  const UCHAR fragment = Dot11Fragment(f);
  const USHORT sequence = Dot11Sequence(f);
  const UCHAR* transmitter = Dot11Address2(f);

  if (!more && fragment == 0) {
    if (trailer && !RemoveTrailer(Frame, ivLength, trailerLength)) return Release(Adapter, Frame);
    Adapter->RxPipelineResult = Frame;
    MpExpireDefragSlots(Adapter, now);
    return TRUE;
  }

  if (fragment == 0) {
    LONG slot = MpFindFreeDefragSlot(Adapter->DefragTable);
    if (slot < 0) {
      MpExpireDefragSlots(Adapter, now);
      slot = MpFindFreeDefragSlot(Adapter->DefragTable);
    }
    if (slot < 0) return Release(Adapter, Frame);
    if (trailer && !RemoveTrailer(Frame, ivLength, trailerLength)) return Release(Adapter, Frame);
    DefragSlot& s = Adapter->DefragTable[slot];
    s.Used = 1;
    NdisMoveMemory(s.Address, transmitter, kMacAddressLength);
    s.Sequence = sequence;
    s.LastFragment = 0;
    s.Expiry = now + kDefragLifetime;
    s.Head = Frame;
    return FALSE;
  }

  LONG slot = MpFindDefragSlot(Adapter->DefragTable, transmitter, sequence, fragment);
  // All fragments arrive within the lifetime of the first: a slot past its
  // expiry takes no more (it goes with the expiry below).
  if (slot >= 0 && Adapter->DefragTable[slot].Expiry < now) slot = -1;
  if (slot < 0) {
    Release(Adapter, Frame);
    MpExpireDefragSlots(Adapter, now);
    return FALSE;
  }
  DefragSlot& s = Adapter->DefragTable[slot];
  Rfd* head = s.Head;
  // Every fragment carries the protection of the first: a plaintext
  // fragment cannot extend an encrypted frame, nor the other way round.
  const bool headProtected = Dot11Flag(head->BufferVirtual, kFlagProtected);
  if (headProtected != protectedFrame || (protectedFrame && !HasTrailer(cipher))) {
    Release(Adapter, Frame);
    return FALSE;
  }
  if (head->FrameLength + Frame->FrameLength - kDot11HeaderLength > kDefragMaxLength) {
    s.Used = 0;
    s.Head = nullptr;
    MpReleaseRxPacket(Adapter, head->Packet);
    Release(Adapter, Frame);
    return FALSE;
  }
  s.LastFragment = fragment;
  ULONG skip = kDot11HeaderLength;
  if (protectedFrame) {
    if (!RemoveTrailer(Frame, ivLength, trailerLength)) {
      Release(Adapter, Frame);
      return FALSE;
    }
    skip += ivLength;
  }
  if (!MpAppendFragment(Adapter, head, Frame, skip)) {
    // The view could not be rebuilt: the whole frame is lost.
    s.Used = 0;
    s.Head = nullptr;
    MpReleaseRxPacket(Adapter, head->Packet);
    Release(Adapter, Frame);
    return FALSE;
  }
  if (more) {
    MpExpireDefragSlots(Adapter, now);
    return FALSE;
  }
  s.Used = 0;
  s.Head = nullptr;
  Adapter->RxPipelineResult = head;
  MpExpireDefragSlots(Adapter, now);
  return TRUE;
}
