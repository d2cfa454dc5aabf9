// Management and control frames on the normal transmit ring. One routine
// posts a frame, whether it is sent at once or after waiting on the
// pending queue, so every frame gets its sequence number, its software WEP
// step, the no-encryption bit and its PLCP length by the same rules.
#include "driver/miniport/tx/mgmt_send.h"

#include <atomic>

#include "driver/hal/rate/rate_state.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/hal/tx/tx_control.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_air_time.h"
#include "driver/miniport/tx/tx_ring.h"
#include "driver/miniport/tx/tx_seams.h"

namespace {

constexpr UINT kAckBytes = 14;
constexpr UINT kCtsBytes = 14;
constexpr UINT kFcsBytes = 4;
// Frame kind of the per-frame hooks: a management frame (short retry
// limit, fallback to the management rate).
constexpr UCHAR kTxFrameManagement = 0;
// What the normal ring keeps in reserve: Tcbs and descriptors.
constexpr LONG kNormalRingTcbReserve = 2;
constexpr ULONG kNormalRingDescriptorReserve = 3;

// The frame to post: its bytes, length and physical address, and what its
// Tcb holds.
struct MgmtFrame {
  PUCHAR Data;
  ULONG Length;
  ULONG Physical;
  MgmtFrameBuffer* Buffer;  // null for the prepared frame
};

bool NormalRingFull(const AdapterContext* Adapter) {
  const TxQueue& ring = Adapter->TxNormalQueue;
  return ring.TcbsInUse >= static_cast<LONG>(Adapter->NumNormalTcb) - kNormalRingTcbReserve ||
         ring.FreeDescriptors <= kNormalRingDescriptorReserve;
}

bool IsControlFrame(const UCHAR* Frame) { return (Frame[0] & 0x0C) == 0x04; }

// The shortest frame this path sends: a PS-Poll (frame control, AID,
// BSSID, transmitter address).
constexpr ULONG kShortestFrame = 16;

bool IsGroupAddress(const UCHAR* Address) { return (Address[0] & 0x01) != 0; }

UCHAR DestinationKindOf(const UCHAR* Address) {
  static constexpr UCHAR kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  if (!IsGroupAddress(Address)) return kDestinationDirected;
  return MpEqualMemory(Address, kBroadcast, 6) ? kDestinationBroadcast : kDestinationMulticast;
}

USHORT Duration(AdapterContext* Adapter, ULONG Length, USHORT Rate) {
  USHORT duration = 0;
  MpComputeTxDuration(Adapter, Length, static_cast<UCHAR>(Rate), &duration, TRUE);
  return duration;
}

void WriteLe16(PUCHAR At, USHORT Value) {
  At[0] = static_cast<UCHAR>(Value);
  At[1] = static_cast<UCHAR>(Value >> 8);
}
USHORT ReadLe16(const UCHAR* At) { return static_cast<USHORT>(At[0] | At[1] << 8); }

// The rate a frame goes at: the data rate when asked for, or for a data
// frame an access point sends; the management rate otherwise.
USHORT RateFor(const AdapterContext* Adapter, const UCHAR* Frame, BOOLEAN UseDataRate) {
  if (UseDataRate || (Adapter->ActingAsAp && Frame[0] == kFrameControlData)) return Adapter->DataRate;
  return Adapter->ManagementRate;
}

void QueueAppend(MgmtPendingQueue* Queue, MgmtFrameBuffer* Buffer) {
  Buffer->PendingNext = nullptr;
  if (Queue->Tail == nullptr) {
    Queue->Head = Buffer;
  } else {
    Queue->Tail->PendingNext = Buffer;
  }
  Queue->Tail = Buffer;
}

MgmtFrameBuffer* QueueRemoveHead(MgmtPendingQueue* Queue) {
  MgmtFrameBuffer* head = Queue->Head;
  if (head == nullptr) return nullptr;
  Queue->Head = head->PendingNext;
  if (Queue->Head == nullptr) Queue->Tail = nullptr;
  head->PendingNext = nullptr;
  return head;
}

// Posts one frame on the normal ring: its Tcb and descriptor, its header
// fields, OWN, the kick. The caller holds TxLock and made sure of the room.
// FALSE (nothing changed) if the ring refuses the descriptor after all.
bool PostFrame(AdapterContext* Adapter, MgmtFrame Frame, USHORT Rate, bool Prepared) {
  TxQueue* ring = &Adapter->TxNormalQueue;
  PUCHAR f = Frame.Data;

  // Software WEP of a Protected frame (frame 3 of a shared-key
  // authentication) under WEP and under CKIP's code 5, whose frames the
  // chip does not encrypt; the frame grows by the IV and ICV.
  const bool isProtected = (f[1] & kFrameFlagProtected) != 0;
  bool softwareEncrypted = false;
  if (!Prepared && isProtected && (Adapter->EncAlgorithm == 0 || Adapter->EncAlgorithm == 5) &&
      SecEncryptMgmtFrame(Adapter, Frame.Buffer)) {
    softwareEncrypted = true;
    Frame.Length = Frame.Buffer->View.Length;
  }
  // The chip encrypts a Protected frame that software left alone.
  const bool chipEncrypts = isProtected && !softwareEncrypted && !Adapter->SwEncrypt;

  const ULONG index = ring->NextDescriptor;
  if (!MpReserveTxDescriptors(Adapter, TxQueueNormal, 1)) return false;

  Tcb* tcb = ring->NextToUse;
  ring->NextToUse = tcb->Next;
  NdisInterlockedIncrement(&ring->TcbsInUse);
  tcb->Flags = kTcbCoalesced;
  tcb->Packet = nullptr;
  tcb->Buffer = Frame.Buffer;
  tcb->PreparedFrame = Prepared ? 1 : 0;
  tcb->FragmentCount = 1;
  tcb->DescriptorCount = 1;
  tcb->FirstDescriptor = static_cast<USHORT>(index);
  tcb->TotalLength = Frame.Length;
  tcb->DestinationKind = DestinationKindOf(f + kMgmtAddress1Offset);
  NdisMoveMemory(tcb->DestinationAddress, f + kMgmtAddress1Offset, 6);

  // Sequence number (on the chips the driver numbers); a management frame
  // is never fragmented, so the fragment number is 0. Control frames (a
  // PS-Poll) have no sequence-control field.
  if (!IsControlFrame(f) && Frame.Length >= kMgmtHeaderBytes) {
    USHORT sequence = ReadLe16(f + kMgmtSequenceOffset);
    if (Adapter->NewerRevision) sequence = static_cast<USHORT>(MpNextSequenceNumber(Adapter) << 4);
    WriteLe16(f + kMgmtSequenceOffset, static_cast<USHORT>(sequence & 0xFFF0));
  }

  const USHORT sifs = MpSifs(Adapter);
  // The ACK comes at the receiver's response rate for the frame's rate.
  const USHORT ack = Duration(Adapter, kAckBytes, MpResponseRate(Adapter, static_cast<UCHAR>(Rate)));
  const bool group = tcb->DestinationKind != kDestinationDirected;
  if (group) {
    WriteLe16(f + kMgmtDurationOffset, 0);
  } else if ((f[0] & 0xFC) != kFrameControlPsPoll) {  // a PS-Poll's field holds its AID
    WriteLe16(f + kMgmtDurationOffset, static_cast<USHORT>(sifs + ack));
  }

  TxDescriptor* d = &ring->Start[index];
  // The NAV an RTS would carry; no RTS is sent for a management frame.
  d->RtsDuration = 0;
  if (!group && Frame.Length + kFcsBytes > Adapter->RTSThresh) {
    const USHORT cts =
        Duration(Adapter, kCtsBytes, MpResponseRate(Adapter, static_cast<UCHAR>(MpProtectionRate(Adapter))));
    d->RtsDuration = static_cast<USHORT>(cts + Duration(Adapter, Frame.Length + kFcsBytes, Rate) + ack + 3 * sifs);
  }
  USHORT plcp = 0;
  USHORT extension = 0;
  MpComputePlcpLength(Adapter, Frame.Length + kFcsBytes + (chipEncrypts ? Adapter->TrailerLength : 0),
                      static_cast<UCHAR>(Rate), &plcp, &extension);
  d->PlcpLength = static_cast<USHORT>((plcp & 0x7FFF) | (extension != 0 ? 0x8000 : 0));
  d->BufferAddress = Frame.Physical;
  d->BufferLength = Frame.Length & kTxLengthMask;
  // Every bit of word 0 is written: no stale completion status may read as
  // the no-encryption bit.
  ULONG control = kTxFirstSegment | kTxLastSegment | (Frame.Length & kTxLengthMask) |
                  static_cast<ULONG>(HalRateToHwIndex(static_cast<UCHAR>(Rate)) & 0x0F) << kTxRateShift;
  if (!chipEncrypts) control |= kTxNoEncrypt;
  d->Control = control;
  HalSetTxDescriptorCw(Adapter, kTxFrameManagement, d);
  HalSetTxDescriptorRetryLimit(Adapter, kTxFrameManagement, d);
  HalSetTxDescriptorFallbackRate(Adapter, kTxFrameManagement, d);

  // The chip stops at the next descriptor.
  TxDescriptor* next = &ring->Start[MpNextRingIndex(index, ring->NumDescriptors)];
  next->Control &= 0x0000FFFF;
  std::atomic_thread_fence(std::memory_order_release);
  d->Control = control | kTxOwn;
  MpKickTxQueue(Adapter, TxQueueNormal);
  tcb->Flags |= kTcbPosted;
  return true;
}

bool MustDiscard(AdapterContext* Adapter) {
  if (Adapter->RfPowerState == RfOff || Adapter->RadioOff) return true;
  if (Adapter->SpectrumManagement) {
    const UCHAR channel = Adapter->SurveyRunning ? Adapter->TunedChannel : Adapter->HomeChannel;
    if (MacIsChannelBlocked(Adapter, channel)) return true;
  }
  return false;
}

bool MustWait(const AdapterContext* Adapter) {
  return Adapter->TxPath.MgmtPending.Head != nullptr || NormalRingFull(Adapter) ||
         (Adapter->AdhocPsWakeFlag == 1 && Adapter->PowerSaveMode != 0 && Adapter->RfPowerState != RfOn);
}

MgmtFrame FrameOf(MgmtFrameBuffer* Buffer) {
  return {Buffer->View.Data, Buffer->View.Length,
          Buffer->Physical.u.LowPart + static_cast<ULONG>(Buffer->View.Data - Buffer->Virtual), Buffer};
}

}  // namespace

void MpAppendToBuffer(FrameBuffer* Buffer, const void* Source, ULONG N) {
  if (Buffer == nullptr || Source == nullptr || Buffer->Data == nullptr) return;
  NdisMoveMemory(Buffer->Data + Buffer->Length, Source, N);
  Buffer->Length = static_cast<USHORT>(Buffer->Length + N);
}

void MpCopyToBuffer(FrameBuffer* Buffer, const void* Source, ULONG N) {
  if (Buffer == nullptr || Source == nullptr || Buffer->Data == nullptr) return;
  NdisMoveMemory(Buffer->Data, Source, N);
  Buffer->Length = static_cast<USHORT>(N);
}

BOOLEAN MpSendManagementFrame(AdapterContext* Adapter, MgmtFrameBuffer* Buffer, BOOLEAN UseDataRate) {
  if (Buffer == nullptr) return TRUE;
  NdisAcquireSpinLock(&Adapter->TxLock);
  if (MustDiscard(Adapter) || Buffer->View.Data == nullptr || Buffer->View.Length < kShortestFrame) {
    MpReturnFrameBufferLocked(Adapter, Buffer);
  } else if (MustWait(Adapter)) {
    QueueAppend(&Adapter->TxPath.MgmtPending, Buffer);
  } else {
    Buffer->UseDataRate = UseDataRate;
    if (!PostFrame(Adapter, FrameOf(Buffer), RateFor(Adapter, Buffer->View.Data, UseDataRate), false)) {
      QueueAppend(&Adapter->TxPath.MgmtPending, Buffer);
    }
  }
  NdisReleaseSpinLock(&Adapter->TxLock);

  if (Adapter->RfPowerState != RfOn && Adapter->PowerSaveMode != 0 && Adapter->AdhocPsWakeFlag == 1 &&
      Adapter->TxNormalQueue.TcbsInUse > 0) {
    Adapter->AdhocPsWakeFlag = 0;
    HalSetRfPowerState(Adapter, RfOn);
  }
  return TRUE;
}

BOOLEAN MpSendPreparedFrame(AdapterContext* Adapter) {
  const ULONG length = Adapter->TxPath.PreparedFrameLength;
  auto* data = static_cast<PUCHAR>(Adapter->ProbeResponseBlock.Virtual);
  if (Adapter->RadioOff || data == nullptr || length < kShortestFrame ||
      length > Adapter->ProbeResponseBlock.Length) {
    return TRUE;
  }
  NdisAcquireSpinLock(&Adapter->TxLock);
  if (Adapter->TxPath.MgmtPending.Head == nullptr && !NormalRingFull(Adapter)) {
    const MgmtFrame frame{data, length, Adapter->ProbeResponseBlock.Physical.u.LowPart, nullptr};
    PostFrame(Adapter, frame, RateFor(Adapter, data, FALSE), true);
  }
  NdisReleaseSpinLock(&Adapter->TxLock);
  return TRUE;
}

void MpSendWaitingMgmtFrames(AdapterContext* Adapter) {
  NdisDprAcquireSpinLock(&Adapter->TxLock);
  while (Adapter->TxPath.MgmtPending.Head != nullptr && !NormalRingFull(Adapter)) {
    MgmtFrameBuffer* buffer = Adapter->TxPath.MgmtPending.Head;
    if (!PostFrame(Adapter, FrameOf(buffer), RateFor(Adapter, buffer->View.Data, buffer->UseDataRate),
                   false)) {
      break;
    }
    QueueRemoveHead(&Adapter->TxPath.MgmtPending);
  }
  NdisDprReleaseSpinLock(&Adapter->TxLock);
}
