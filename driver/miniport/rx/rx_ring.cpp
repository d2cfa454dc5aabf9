// The receive ring: descriptors handed to the chip with an Rfd's buffer,
// taken back as the chip completes them, refilled at once, rebuilt after a
// reset; and the ring walk of the interrupt's deferred handler, which
// turns completed descriptors into packets for the protocol.
#include "driver/miniport/rx/rx_ring.h"

#include "driver/hal/rate/erp.h"
#include "driver/hal/signal/signal_stats.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"
#include "driver/miniport/rx/rx_counters.h"
#include "driver/miniport/rx/rx_decrypt.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

constexpr ULONG kMaxPasses = 3;
constexpr ULONG kPacketsPerPass = 64;
// Fewer Rfds than this on the ring: packets go up with resources status.
constexpr ULONG kRingLowWater = 4;
// The raw (monitor) path keeps frames up to this length field.
constexpr ULONG kRawMaxLength = 1600;
constexpr ULONG kBogusLength = 0xFF0;

Rfd* TakeHead(RfdList* List) {
  PLIST_ENTRY entry = RemoveHeadList(&List->Head);
  List->Count -= 1;
  return MpRfdOfLink(entry);
}

void Append(RfdList* List, Rfd* Descriptor) {
  InsertTailList(&List->Head, &Descriptor->Link);
  List->Count += 1;
}

void Unlink(RfdList* List, Rfd* Descriptor) {
  RemoveEntryList(&Descriptor->Link);
  List->Count -= 1;
}

// The oldest free Rfd goes to the ring.
void AttachFreeHead(AdapterContext* Adapter) {
  Rfd* head = TakeHead(&Adapter->RfdFreeList);
  MpAttachRfdToRing(Adapter, head);
  head->Flags |= kRfdHeldByDriver;
  Append(&Adapter->RfdRingList, head);
}

bool EncryptionConfigured(const AdapterContext* Adapter) {
  if (Adapter->DataEncAlg == 2 || Adapter->DataEncAlg == 3 || Adapter->EncAlgorithm == 5) return true;
  for (const KeyRecord& key : Adapter->KeyRecords) {
    if (key.Length != 0) return true;
  }
  return false;
}

// A frame from the peer clears the WEP key mismatch when its protection
// agrees with the configuration.
void CheckWepKeyMismatch(AdapterContext* Adapter, const Rfd* Frame) {
  if (!Adapter->WepKeyMismatch || !(Adapter->IbssLinkUp || Adapter->LinkUp)) return;
  const UCHAR* f = Frame->Data;
  const bool toDs = Dot11Flag(f, kFlagToDs), fromDs = Dot11Flag(f, kFlagFromDs);
  bool fromPeer;
  if (Adapter->IbssLinkUp) {
    fromPeer = !toDs && !fromDs && MpAddressEqual(Dot11Address3(f), Adapter->CurrentBssid) &&
               MpAddressEqual(Dot11Address1(f), Adapter->CurrentAddress);
  } else {
    if (fromDs && !toDs && Dot11Address1(f)[0] == 0xFF && Dot11Address1(f)[1] == 0xFF &&
        MpAddressEqual(Dot11Address2(f), Adapter->CurrentBssid) &&
        MpAddressEqual(Dot11Address3(f), Adapter->CurrentAddress)) {
      Adapter->WepKeyMismatch = 0;  // the own broadcast coming back
      return;
    }
    fromPeer = fromDs && !toDs && MpAddressEqual(Dot11Address1(f), Adapter->CurrentAddress) &&
               MpAddressEqual(Dot11Address2(f), Adapter->CurrentBssid);
  }
  if (!fromPeer) return;
  const bool protectedFrame = Dot11Flag(f, kFlagProtected);
  const bool icvError = (Frame->Completed.Status & kRxStatusIcvError) != 0;
  if ((!protectedFrame && Adapter->DataEncAlg == 1) ||
      (protectedFrame && Adapter->DataEncAlg != 1 && !icvError)) {
    Adapter->WepKeyMismatch = 0;
  }
}

// Segment and error filter; FALSE drops the frame.
bool PassesSegmentFilter(const AdapterContext* Adapter, ULONG Status) {
  const ULONG length = Status & kRxStatusLengthMask;
  if (length == kBogusLength) return false;
  const ULONG segments = kRxStatusFirstSegment | kRxStatusLastSegment;
  if ((Status & segments) != segments) return false;
  if (Adapter->RadioOff) return (Status & kRxStatusRxError) == 0 && length <= kRawMaxLength;
  return (Status & (kRxStatusIcvError | kRxStatusCrcError | kRxStatusOverflow | kRxStatusRxError)) == 0;
}

// The frame is long enough for the header its type needs and fits the
// buffer: no field read later lies outside what the chip wrote.
bool HasWholeHeader(const Rfd* Frame) {
  if (Frame->FrameLength < kDot11ControlHeaderLength) return false;
  return Frame->FrameLength >= Dot11MinimumHeader(Frame->Data);
}

// Unencrypted-frame filter: while encryption is configured, only EAPOL
// may come in the clear.
bool PassesUnencryptedFilter(const AdapterContext* Adapter, const Rfd* Frame) {
  if (Adapter->RadioOff || !Adapter->MacStarted || !EncryptionConfigured(Adapter)) return true;
  const UCHAR* f = Frame->Data;
  if (Dot11Flag(f, kFlagProtected) || (f[0] & 0x08) == 0) return true;
  return Frame->FrameLength >= 32 && f[30] == 0x88 && f[31] == 0x8E;
}

// The software address filter while the chip accepts every address.
bool PassesSoftwareAddressFilter(const AdapterContext* Adapter, const UCHAR* f) {
  if (Adapter->RadioOff || Adapter->CWLimit8 != 1 || (Adapter->RxConfigWord & 0x1) != 0) return true;
  if (Dot11Flag(f, kFlagToDs) && !Adapter->ActingAsAp) return false;
  const UCHAR* a1 = Dot11Address1(f);
  if (MpIsBroadcastAddress(a1)) return true;
  if (MpIsGroupAddress(a1)) return (Adapter->RxConfigWord & 0x4) != 0;
  return (Adapter->RxConfigWord & 0x2) != 0 && MpAddressEqual(a1, Adapter->CurrentAddress);
}

// Copies a reassembled chain's data behind the head's own bytes, within
// the head's buffer; the head becomes a chain of one. FALSE when it does
// not fit (the caller drops the chain).
bool FlattenChain(AdapterContext* Adapter, Rfd* Head) {
  // The fragments go behind the head's own bytes, within its receive
  // buffer (not the larger limit a frame could claim).
  const ULONG own = MpRfdOwnLength(Head);
  const ULONG room = kRxBufferBytes - Head->Trimmed;
  if (own > room) return false;
  ULONG capacity = room - own;
  if (MpCopyRfdChain(Head->ChainNext, Head->Data + own, &capacity) < 0) return false;
  const ULONG length = own + capacity;
  MpReleaseChainTail(Adapter, Head);
  Head->FrameLength = length;
  Head->DataLength = static_cast<USHORT>(length);
  NdisAdjustBufferLength(Head->Buffer, length);
  NdisRecalculatePacketCounts(Head->Packet);
  return true;
}

// Gives back what the pipeline produced.
void ReleaseResult(AdapterContext* Adapter, Rfd* Result) { MpReleaseRfdChain(Adapter, Result); }

// Steps after the pipeline, on the packet to indicate (a chain of one by
// then): access-point relay, IBSS station learning, media state. FALSE
// when the packet is not indicated (already released).
bool FinishPacket(AdapterContext* Adapter, Rfd* Packet) {
  if (Adapter->ActingAsAp && !Adapter->RadioOff) {
    const UCHAR* destination = Packet->Data;
    const UCHAR* source = Packet->Data + kMacAddressLength;
    if (!MacFindStation(Adapter, source)) {
      ReleaseResult(Adapter, Packet);
      Adapter->RxStats.DroppedOther += 1;
      return false;
    }
    MacTouchStation(Adapter, source);
    if (!MpAddressEqual(destination, Adapter->CurrentAddress)) {
      if (MpIsGroupAddress(destination)) {
        MacApRelayFrame(Adapter, Packet);
      } else if (MacIsStationAssociated(Adapter, destination)) {
        MacApRelayFrame(Adapter, Packet);
        ReleaseResult(Adapter, Packet);
        return false;
      }
    }
  }
  if (Adapter->IbssLinkUp && !Adapter->RadioOff) {
    const UCHAR* source = Packet->Data + kMacAddressLength;
    if (MacFindStation(Adapter, source)) {
      MacTouchStation(Adapter, source);
    } else {
      MacApAddStation(Adapter, source, 0);
    }
  }
  Adapter->RxStats.Indicated += 1;
  if (Adapter->MediaStatus != NDIS_STATUS_MEDIA_CONNECT) {
    ReleaseResult(Adapter, Packet);
    Adapter->RxStats.DroppedNotConnected += 1;
    return false;
  }
  return true;
}

// One completed descriptor, from taking its Rfd to the packet to indicate
// (null when the frame went no further).
Rfd* TakeCompletedFrame(AdapterContext* Adapter, Rfd* Descriptor) {
  Unlink(&Adapter->RfdRingList, Descriptor);
  Descriptor->Flags &= ~kRfdHeldByDriver;
  RxDescriptor* ring = &Adapter->RxRingStart[Descriptor->DescriptorIndex];
  NdisMoveMemory(&Descriptor->Completed, ring, sizeof(RxDescriptor));
  MpRefillRxDescriptor(Adapter, Descriptor->DescriptorIndex);

  const ULONG status = Descriptor->Completed.Status;
  const ULONG field = status & kRxStatusLengthMask;
  Descriptor->Data = Descriptor->BufferVirtual;
  MpInitRfdChain(Descriptor);
  // A length field below the FCS or beyond the buffer cannot describe a
  // frame; it is dropped before any byte of it is read.
  if (field < kFcsLength + kDot11ControlHeaderLength || field > kRxBufferBytes) {
    Descriptor->FrameLength = 0;
    Adapter->RxStats.DroppedTooShort += 1;
    MpReturnRfd(Adapter, Descriptor);
    return nullptr;
  }
  Descriptor->FrameLength = field - kFcsLength;
  Descriptor->DataLength = static_cast<USHORT>(Descriptor->FrameLength);
  if (!HasWholeHeader(Descriptor)) {
    Adapter->RxStats.DroppedTooShort += 1;
    MpReturnRfd(Adapter, Descriptor);
    return nullptr;
  }

  MpCountRxErrors(Adapter, Descriptor);
  CheckWepKeyMismatch(Adapter, Descriptor);
  if (!PassesSegmentFilter(Adapter, status)) {
    Adapter->RxStats.DroppedSegmentOrError += 1;
    MpReturnRfd(Adapter, Descriptor);
    return nullptr;
  }
  if (!PassesUnencryptedFilter(Adapter, Descriptor)) {
    Adapter->RxStats.DroppedUnencrypted += 1;
    MpReturnRfd(Adapter, Descriptor);
    return nullptr;
  }
  if (Adapter->bRateAdaptive) MacUpdateRateSignalAverage(Adapter, Descriptor);
  if ((Adapter->LinkUp || Adapter->IbssLinkUp) && (Adapter->OwnCapability & kCapabilityShortPreamble) != 0) {
    HalCountStationRxRate(Adapter, Descriptor);
  }

  Rfd* frame = Descriptor;
  if (!Adapter->RadioOff && MpNeedsSoftwareDecryption(Adapter, frame)) {
    frame = MpDecryptIntoSpare(Adapter, Descriptor);
    if (frame == nullptr) {
      Adapter->RxStats.DroppedNoSpare += 1;
      return nullptr;
    }
  }
  if (!Adapter->SurveyRunning && !HalBandSwitchRunning(Adapter)) {
    HalUpdateSignalStatistics(Adapter, frame);
  }

  // Lengths for the upper layers.
  const ULONG kept = frame->Completed.Status & kRxStatusLengthMask;
  if (Adapter->RadioOff) {
    NdisMoveMemory(frame->BufferVirtual + kept, &frame->Completed, sizeof(RxDescriptor));
    frame->FrameLength = kept + sizeof(RxDescriptor);
  }
  frame->DataLength = static_cast<USHORT>(frame->FrameLength);
  NdisAdjustBufferLength(frame->Buffer, frame->FrameLength);
  NdisRecalculatePacketCounts(frame->Packet);

  Adapter->RxPipelineResult = nullptr;
  MpInitRfdChain(frame);
  frame->Data = frame->BufferVirtual;
  if ((frame->Data[0] & 0x0C) == 0x08) MacCountActivePeer(Adapter, frame);
  if (Adapter->RadioOff) return frame;

  MpProcessReceivedFrame(Adapter, frame);
  Rfd* result = Adapter->RxPipelineResult;
  Adapter->RxPipelineResult = nullptr;
  if (result == nullptr) {
    Adapter->RxStats.NoPipelineResult += 1;
    return nullptr;
  }
  if (Adapter->NetworkType == 0 && Adapter->AuthenticationMode == kAuthModeWpaPsk) {
    ReleaseResult(Adapter, result);
    Adapter->RxStats.DroppedOther += 1;
    return nullptr;
  }
  // The software address filter reads frame control and address 1, which
  // the Ethernet header written at offset 10 or later leaves in place.
  if (!PassesSoftwareAddressFilter(Adapter, result->BufferVirtual)) {
    ReleaseResult(Adapter, result);
    Adapter->RxStats.DroppedAddressFilter += 1;
    return nullptr;
  }
  if (result->ChainCount > 1 && !FlattenChain(Adapter, result)) {
    ReleaseResult(Adapter, result);
    Adapter->RxStats.DroppedOther += 1;
    return nullptr;
  }
  if (!FinishPacket(Adapter, result)) return nullptr;
  return result;
}

// A packet that went up with resources status comes back at once.
void ReclaimResourcesPacket(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  Rfd* head = MpDetachChainBuffers(Packet);
  head->Flags &= ~kRfdIndicatedResources;
  MpReleaseRfdChain(Adapter, head);
}

}  // namespace

void MpReturnRfd(AdapterContext* Adapter, Rfd* Descriptor) {
  Descriptor->Flags |= kRfdHeldByDriver;
  Descriptor->ReturnMark = 0;
  Append(&Adapter->RfdFreeList, Descriptor);
  if (Adapter->RxFreeDescriptors != 0 && !Adapter->ResetActive) AttachFreeHead(Adapter);
}

void MpRefillRxDescriptor(AdapterContext* Adapter, ULONG Index) {
  Adapter->RxRingStart[Index].BufferAddress = 0;
  Adapter->RxFreeDescriptors += 1;
  if (Adapter->RfdFreeList.Count != 0) AttachFreeHead(Adapter);
}

void MpResetReceiveRing(AdapterContext* Adapter) {
  while (Adapter->RfdRingList.Count != 0) {
    Rfd* descriptor = TakeHead(&Adapter->RfdRingList);
    descriptor->Flags = 0;
    // Not attached again one by one: the ring is rebuilt below.
    descriptor->Flags |= kRfdHeldByDriver;
    descriptor->ReturnMark = 0;
    Append(&Adapter->RfdFreeList, descriptor);
  }
  NdisZeroMemory(Adapter->RxRingStart, Adapter->NumRxDesc * sizeof(RxDescriptor));
  Adapter->RxFreeDescriptors = Adapter->NumRxDesc;
  Adapter->RxNextDescriptor = 0;
  Adapter->RfdRingList.Count = 0;
  for (ULONG i = 0; i < Adapter->NumRxDesc; ++i) {
    if (Adapter->RxFreeDescriptors != 0 && Adapter->RfdFreeList.Count != 0) AttachFreeHead(Adapter);
  }
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  MpExpireDefragSlots(Adapter, now.QuadPart + kDefragLifetime);
}

void MpUnlinkHeldRfd(AdapterContext* Adapter, Rfd* Descriptor) {
  Unlink(&Adapter->RfdHeldList, Descriptor);
  Descriptor->Flags &= ~kRfdHeldByProtocol;
}

void MpReturnIndicatedChain(AdapterContext* Adapter, Rfd* Descriptor) {
  if (Descriptor->BufferVirtual != nullptr && Descriptor->Packet != nullptr &&
      MpRfdOfPacket(Descriptor->Packet) == Descriptor) {
    MpReleaseRfdChain(Adapter, Descriptor);
    return;
  }
  // An Rfd without a buffer or packet of its own has no view to restore.
  while (Descriptor != nullptr) {
    Rfd* next = Descriptor->ChainNext;
    MpInitRfdChain(Descriptor);
    MpReturnRfd(Adapter, Descriptor);
    Descriptor = next;
  }
}

void MpProcessReceiveRing(AdapterContext* Adapter) {
  if (Adapter->RxRingStart == nullptr) return;
  for (ULONG pass = 0; pass < kMaxPasses; ++pass) {
    PNDIS_PACKET packets[kPacketsPerPass];
    bool resources[kPacketsPerPass];
    ULONG count = 0;
    bool ringEmpty = false;
    while (count < kPacketsPerPass) {
      if (Adapter->RfdRingList.Count == 0) {
        ringEmpty = true;
        break;
      }
      Rfd* head = MpRfdOfLink(Adapter->RfdRingList.Head.Flink);
      const RxDescriptor* descriptor = &Adapter->RxRingStart[head->DescriptorIndex];
      if ((descriptor->Status & kRxStatusOwn) != 0 ||
          descriptor->BufferAddress == head->BufferPhysical.u.LowPart) {
        ringEmpty = true;
        break;
      }
      Rfd* packet = TakeCompletedFrame(Adapter, head);
      if (packet == nullptr) continue;
      if (Adapter->RfdRingList.Count >= kRingLowWater) {
        NDIS_SET_PACKET_STATUS(packet->Packet, NDIS_STATUS_SUCCESS);
        packet->Flags |= kRfdHeldByProtocol;
        Append(&Adapter->RfdHeldList, packet);
        NdisInterlockedIncrement(&Adapter->OutstandingRefs);
        NdisResetEvent(&Adapter->ResetDrainEvent);
        resources[count] = false;
      } else {
        NDIS_SET_PACKET_STATUS(packet->Packet, NDIS_STATUS_RESOURCES);
        packet->Flags |= kRfdIndicatedResources;
        resources[count] = true;
      }
      NDIS_SET_PACKET_HEADER_SIZE(packet->Packet, kRxPacketHeaderSize);
      packets[count++] = packet->Packet;
    }
    if (count != 0) {
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      NdisMIndicateReceivePacket(Adapter->MiniportHandle, packets, count);
      NdisAcquireSpinLock(&Adapter->AdapterLock);
      for (ULONG i = 0; i < count; ++i) {
        if (resources[i]) ReclaimResourcesPacket(Adapter, packets[i]);
      }
    }
    if (ringEmpty) break;
  }
}
