// The transmit path of data packets: classification, the 802.11 data
// header with its LLC/SNAP header, fragmentation, the copy into a coalesce
// buffer or the gather of the packet's own pages, and the low-ring
// descriptors with protection, durations and rates.
#include "driver/miniport/tx/tx_path.h"

#include <atomic>

#include "driver/hal/rate/rate_state.h"
#include "driver/hal/tx/tx_control.h"
#include "driver/mac/security/security_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/mac_interface.h"
#include "driver/miniport/core/shared_memory.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_air_time.h"
#include "driver/miniport/tx/tx_ring.h"
#include "driver/miniport/tx/tx_seams.h"

namespace {

constexpr USHORT kEtherTypeEapol = 0x888E;
constexpr USHORT kEtherTypeIpx = 0x8137;
constexpr USHORT kEtherTypeAppleAarp = 0x80F3;
constexpr USHORT kMaxLengthField = 1500;
constexpr UINT kEthernetHeaderBytes = 14;
constexpr UINT kDataHeaderBytes = 24;
constexpr UINT kFrameOverhead = 28;  // header + FCS
constexpr UINT kFcsBytes = 4;
constexpr UINT kAckBytes = 14;
constexpr UINT kCtsBytes = 14;
constexpr UINT kLlcSnapBytes = 6;
constexpr UINT kRecordZeroHeaderBytes = 38;
constexpr UINT kTkipMicBytes = 8;
constexpr UINT kCoalesceAbovePages = 8;
constexpr UINT kMinimumPiece = 4;  // pieces of 1 to 3 bytes are copied instead
constexpr LONG kLowRingReserve = 2;
constexpr UCHAR kCipherWep = 0;
constexpr UCHAR kCipherTkip = 2;
constexpr UCHAR kCipherCcmp = 4;
constexpr UCHAR kCipherCkip = 5;
constexpr UCHAR kFlagToDs = 0x01;
constexpr UCHAR kFlagFromDs = 0x02;
constexpr UCHAR kFlagPowerManagement = 0x10;
constexpr UCHAR kFlagMoreFragments = 0x04;
constexpr UCHAR kFlagProtected = 0x40;

const UCHAR kEapolGroup[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x03};
const UCHAR kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const UCHAR kRfc1042[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
const UCHAR kBridgeTunnel[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0xF8};

// One physically contiguous piece of the packet's data.
struct Segment {
  ULONG Physical;
  ULONG Length;
};
constexpr UINT kMaxSegments = 32;
struct SegmentList {
  UINT Count;
  Segment Items[kMaxSegments];
};

void CompleteUnlocked(AdapterContext* Adapter, PNDIS_PACKET Packet, NDIS_STATUS Status) {
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  NdisMSendComplete(Adapter->MiniportHandle, Packet, Status);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
}

bool AnyKeyInstalled(const AdapterContext* Adapter) {
  for (const KeyRecord& key : Adapter->KeyRecords) {
    if (key.Length != 0) return true;
  }
  return false;
}

bool EncryptionConfigured(const AdapterContext* Adapter) {
  return Adapter->DataEncAlg == 2 || Adapter->DataEncAlg == 3 || AnyKeyInstalled(Adapter) ||
         Adapter->EncAlgorithm == kCipherCkip;
}

// The software overhead S of a fragment.
UINT SoftwareOverhead(const AdapterContext* Adapter) {
  if (!Adapter->SwEncrypt || !EncryptionConfigured(Adapter)) return 0;
  return Adapter->IvLength + Adapter->TrailerLength;
}

bool GroupModes(const AdapterContext* Adapter) { return Adapter->IbssLinkUp || Adapter->ActingAsAp; }

// The ciphers whose frames the chip encrypts from the gathered pieces: the
// IV goes into each fragment's header slice, and TKIP's Michael MIC
// follows the packet's data as a segment of its own. The others are
// copied (the driver encrypts them, or has no IV for them).
bool ChipGathersCipher(const AdapterContext* Adapter) {
  return Adapter->EncAlgorithm == kCipherWep || Adapter->EncAlgorithm == kCipherTkip ||
         Adapter->EncAlgorithm == kCipherCcmp;
}

// The TKIP MIC travels as a last segment of its own after the data.
bool TkipMicSegment(const AdapterContext* Adapter) {
  return Adapter->EncAlgorithm == kCipherTkip && EncryptionConfigured(Adapter);
}

// The packet's data as physical pieces: the platform's scatter-gather list,
// or the buffers through map registers (Map: mapped now, else only their
// lengths for the count). FALSE when no physical view exists (the packet
// is copied instead).
bool PacketSegments(AdapterContext* Adapter, PNDIS_PACKET Packet, bool Map, SegmentList* List) {
  List->Count = 0;
  if ((Adapter->ResourceFlags & kResourceMapRegisters) != 0) {
    PNDIS_BUFFER buffer = nullptr;
    UINT buffers = 0;
    NdisQueryPacket(Packet, nullptr, &buffers, &buffer, nullptr);
    if (buffers > kMaxSegments || buffers >= Adapter->NumTxLowDesc) return false;
    for (; buffer != nullptr; NdisGetNextBuffer(buffer, &buffer)) {
      PVOID data = nullptr;
      UINT length = 0;
      NdisQueryBufferSafe(buffer, &data, &length, 0);
      Segment& s = List->Items[List->Count++];
      s = {0, length};
      if (!Map) continue;
      NDIS_PHYSICAL_ADDRESS_UNIT units[1];
      UINT n = 0;
      NdisMStartBufferPhysicalMapping(Adapter->MiniportHandle, buffer, Adapter->TxPath.MapRegisterNext, TRUE,
                                      units, &n);
      Adapter->TxPath.MapRegisterNext += 1;
      if (Adapter->TxPath.MapRegisterNext >= Adapter->NumTxLowDesc) Adapter->TxPath.MapRegisterNext = 0;
      s.Physical = n != 0 ? units[0].PhysicalAddress.u.LowPart : 0;
    }
    return true;
  }
  auto* sg = static_cast<PSCATTER_GATHER_LIST>(NDIS_PER_PACKET_INFO_FROM_PACKET(Packet, ScatterGatherListPacketInfo));
  if (sg == nullptr || sg->NumberOfElements > kMaxSegments) return false;
  for (ULONG i = 0; i < sg->NumberOfElements; ++i) {
    List->Items[List->Count++] = {sg->Elements[i].Address.u.LowPart, sg->Elements[i].Length};
  }
  return true;
}

// Drops the first Skip bytes of the list; FALSE when the first segment is
// shorter than that (the packet is copied instead).
bool SkipHeader(SegmentList* List, UINT Skip) {
  if (List->Count == 0 || List->Items[0].Length < Skip) return false;
  List->Items[0].Physical += Skip;
  List->Items[0].Length -= Skip;
  return true;
}

// The descriptors the packet's data takes when cut at every fragment
// boundary; 0 when a piece of 1 to 3 bytes results.
UINT DataPieces(const SegmentList& List, UINT FragmentBody, UINT FirstFragmentData) {
  UINT pieces = 0;
  UINT room = FirstFragmentData;  // data bytes left in the current fragment
  for (UINT i = 0; i < List.Count; ++i) {
    UINT left = List.Items[i].Length;
    while (left > 0) {
      const UINT take = left < room ? left : room;
      if (take < kMinimumPiece) return 0;
      ++pieces;
      left -= take;
      room -= take;
      if (room == 0) room = FragmentBody;
    }
  }
  return pieces;
}

UCHAR KindOf(const AdapterContext* Adapter, const UCHAR* Destination) {
  if (!GroupModes(Adapter) || (Destination[0] & 0x01) == 0) return kDestinationDirected;
  return MpEqualMemory(Destination, kBroadcast, 6) ? kDestinationBroadcast : kDestinationMulticast;
}

USHORT AirTime(AdapterContext* Adapter, UINT Length, USHORT Rate) {
  USHORT duration = 0;
  MpComputeTxDuration(Adapter, Length, static_cast<UCHAR>(Rate), &duration, FALSE);
  return duration;
}

void WriteLe16(PUCHAR At, USHORT Value) {
  At[0] = static_cast<UCHAR>(Value);
  At[1] = static_cast<UCHAR>(Value >> 8);
}

bool LowRingHasRoom(const AdapterContext* Adapter, UINT Descriptors) {
  const TxQueue& low = Adapter->TxLowQueue;
  return low.TcbsInUse < static_cast<LONG>(Adapter->NumLowTcb) - kLowRingReserve &&
         low.FreeDescriptors > Descriptors + kLowRingReserve;
}

void QueueToWait(AdapterContext* Adapter, PNDIS_PACKET Packet, BOOLEAN FromQueue) {
  if (FromQueue) {
    MpQueueInsertHead(&Adapter->WaitingSendQueue, Packet);
  } else {
    MpQueueAppend(&Adapter->WaitingSendQueue, Packet);
  }
  Adapter->WaitingSendCount += 1;
}

// The frame as the descriptors are written from: per fragment its header
// (virtual and physical), its body length, and where its data comes from.
struct FramePlan {
  UINT FragmentCount;
  UINT FragmentSize;  // body bytes per fragment but the last
  UINT Body;          // T: the whole body (LLC/SNAP header included)
  UINT HeaderBytes;   // 24 + IV
  UINT LlcBytes;      // 6 or 0, in fragment 0's body
  bool Encrypt;
  bool ChipEncrypts;
  bool Coalesced;
  UCHAR Kind;
};

UINT FragmentBody(const FramePlan& Plan, UINT I) {
  if (Plan.FragmentCount == 1) return Plan.Body;
  if (I + 1 < Plan.FragmentCount) return Plan.FragmentSize;
  return Plan.Body - Plan.FragmentSize * (Plan.FragmentCount - 1);
}

// Builds fragment 0's header and copies it to the others' header slices
// with their sequence control and More Fragments bit.
void BuildDataHeaders(AdapterContext* Adapter, Tcb* T, const TxClassification& C, const FramePlan& Plan) {
  PUCHAR h = T->Fragments[0].HeaderVirtual;
  h[0] = static_cast<UCHAR>(0x08 | (h[0] & 0x03));
  h[1] = 0;
  const UCHAR* bssid = Adapter->CurrentBssid;
  if (Adapter->ActingAsAp) {
    h[1] = kFlagFromDs;
    NdisMoveMemory(h + 4, C.Destination, 6);
    NdisMoveMemory(h + 10, bssid, 6);
    NdisMoveMemory(h + 16, C.Source, 6);
  } else if (Adapter->LinkUp) {
    h[1] = kFlagToDs;
    NdisMoveMemory(h + 4, bssid, 6);
    NdisMoveMemory(h + 10, C.Source, 6);
    NdisMoveMemory(h + 16, C.Destination, 6);
  } else if (Adapter->IbssLinkUp) {
    NdisMoveMemory(h + 4, C.Destination, 6);
    NdisMoveMemory(h + 10, C.Source, 6);
    NdisMoveMemory(h + 16, bssid, 6);
  }
  if (Plan.Encrypt) h[1] |= kFlagProtected;
  // While the access point holds the station for dozing, every frame says
  // so, or the access point would take the station as awake again.
  if (Adapter->LinkUp && !Adapter->ActingAsAp && Adapter->PowerSave.Announced) h[1] |= kFlagPowerManagement;
  const USHORT sequence = Adapter->NewerRevision ? MpNextSequenceNumber(Adapter) : 0;
  for (UINT i = 0; i < Plan.FragmentCount; ++i) {
    TcbFragment& f = T->Fragments[i < kTcbHeaderSlices ? i : 0];
    if (i != 0 && i < kTcbHeaderSlices) {
      NdisMoveMemory(f.HeaderVirtual, h, Plan.HeaderBytes);
      f.HeaderLength = static_cast<USHORT>(Plan.HeaderBytes);
    }
    f.PayloadLength = static_cast<USHORT>(FragmentBody(Plan, i));
  }
  // Per-fragment fields of the slices in use (a coalesced packet's further
  // fragments get theirs in the buffer).
  const UINT slices = Plan.FragmentCount < kTcbHeaderSlices ? Plan.FragmentCount : kTcbHeaderSlices;
  for (UINT i = 0; i < slices; ++i) {
    PUCHAR fh = T->Fragments[i].HeaderVirtual;
    WriteLe16(fh + 22, static_cast<USHORT>(sequence << 4 | (i & 0x0F)));
    if (i + 1 < Plan.FragmentCount) {
      fh[1] |= kFlagMoreFragments;
    } else {
      fh[1] &= static_cast<UCHAR>(~kFlagMoreFragments);
    }
  }
  T->Fragments[0].HeaderLength = static_cast<USHORT>(Plan.HeaderBytes + Plan.LlcBytes);
}

// Copies header and data into the buffer: one fragment as the frame, several
// through the scratch area into their slots (each slot: header, body).
// Returns the copied length; 0 when the packet does not fit.
ULONG CoalescePacket(AdapterContext* Adapter, Tcb* T, MgmtFrameBuffer* Buffer, const FramePlan& Plan,
                     UINT Skip) {
  const UINT headerPart = Plan.HeaderBytes + Plan.LlcBytes;
  const UINT data = Plan.Body - Plan.LlcBytes;
  const UINT slot = Plan.FragmentSize + Plan.HeaderBytes;
  const ULONG needed = Plan.FragmentCount == 1 ? headerPart + data
                                               : slot * (Plan.FragmentCount - 1) + Plan.HeaderBytes +
                                                     FragmentBody(Plan, Plan.FragmentCount - 1);
  if (needed > Buffer->Size || headerPart + data > sizeof Adapter->TxPath.CoalesceScratch) return 0;
  PUCHAR target = Plan.FragmentCount == 1 ? Buffer->Virtual : Adapter->TxPath.CoalesceScratch;
  NdisMoveMemory(target, T->Fragments[0].HeaderVirtual, headerPart);
  if (!MpCopyPacketBytes(T->Packet, Skip, data, target + headerPart)) return 0;
  if (Plan.FragmentCount == 1) {
    Buffer->View = {Buffer->Virtual, static_cast<USHORT>(headerPart + data)};
    return headerPart + data;
  }
  // Fragment i's slot: its header (fragment 0's, with its own sequence
  // control and More Fragments bit), then its part of the body.
  const PUCHAR body = Adapter->TxPath.CoalesceScratch + Plan.HeaderBytes;
  UINT offset = 0;
  for (UINT i = 0; i < Plan.FragmentCount; ++i) {
    PUCHAR at = Buffer->Virtual + i * slot;
    NdisMoveMemory(at, T->Fragments[0].HeaderVirtual, Plan.HeaderBytes);
    at[22] = static_cast<UCHAR>((at[22] & 0xF0) | (i & 0x0F));
    if (i + 1 < Plan.FragmentCount) {
      at[1] |= kFlagMoreFragments;
    } else {
      at[1] &= static_cast<UCHAR>(~kFlagMoreFragments);
    }
    const UINT n = FragmentBody(Plan, i);
    NdisMoveMemory(at + Plan.HeaderBytes, body + offset, n);
    offset += n;
  }
  Buffer->View = {Buffer->Virtual, static_cast<USHORT>(needed)};
  return needed;
}

struct Protection {
  bool Rts;
  bool Cts;
};

Protection SelectProtection(const AdapterContext* Adapter, const FramePlan& Plan, const BurstTable* Burst,
                            UINT Index) {
  Protection p{false, false};
  if (Plan.Kind == kDestinationDirected) p.Rts = Plan.FragmentSize + kFrameOverhead > Adapter->RTSThresh;
  if (Adapter->CurrentWirelessMode == kWirelessModeG && Adapter->ProtectionMode == 1) p.Rts = true;
  if (Adapter->CurrentWirelessMode == kWirelessModeG && Adapter->ProtectionMode == 2) p.Cts = true;
  if (Adapter->DebugCTSToSelfTimer) p = {false, true};
  if (Burst != nullptr && Burst->BurstFlag && Index < kMaxBurstMembers && Burst->Members[Index].Duration != 0) {
    p = {true, Adapter->BurstMode != 1};
  }
  if (Adapter->ActingAsAp && Adapter->APModeUseProt) p = {false, true};
  if (Adapter->bProtectMBPacket) p = {false, true};
  return p;
}

// The descriptors of the packet from D on; returns how many were written.
// Header slices hold the fragments' headers (gather) or the buffer holds
// the frames (coalesced). Duration fields are written into the headers.
UINT WriteDescriptors(AdapterContext* Adapter, Tcb* T, const FramePlan& Plan, MgmtFrameBuffer* Buffer,
                      SegmentList* Data, const BurstTable* Burst, UINT Index) {
  TxQueue* ring = &Adapter->TxLowQueue;
  const USHORT rate = Plan.Kind == kDestinationDirected
                          ? Adapter->DataRate
                          : (Adapter->CurrentWirelessMode == kWirelessMode5GHz
                                 ? (Adapter->LastOfdmBasicRate < 48 ? Adapter->LastOfdmBasicRate : 48)
                                 : 22);
  const USHORT sifs = MpSifs(Adapter);
  // The receiver acknowledges at its response rate for the data rate, not
  // at the data rate itself.
  const USHORT ack =
      AirTime(Adapter, kAckBytes, MpResponseRate(Adapter, static_cast<UCHAR>(Adapter->DataRate)));
  const bool longPreamble = HalIsLongPreambleForced(Adapter) || Adapter->ProtectionLongPreamble ||
                            Adapter->PreambleMode != kPreambleModeShort || rate == 2;
  const ULONG noEncrypt = Plan.ChipEncrypts ? 0 : kTxNoEncrypt;
  const UINT slot = Plan.FragmentSize + Plan.HeaderBytes;

  // Where each fragment's header is (for its Duration field).
  auto headerOf = [&](UINT i) -> PUCHAR {
    if (Plan.Coalesced) return Plan.FragmentCount == 1 ? Buffer->Virtual : Buffer->Virtual + i * slot;
    return T->Fragments[i].HeaderVirtual;
  };
  // The bytes fragment i has on the air: its header, body and FCS, and the
  // trailer the chip adds when it encrypts.
  auto psduOf = [&](UINT i) -> UINT {
    return Plan.HeaderBytes + FragmentBody(Plan, i) + kFcsBytes + (Plan.ChipEncrypts ? Adapter->TrailerLength : 0);
  };

  const UINT first = ring->NextDescriptor;
  UINT d = first;
  UINT used = 0;
  UINT segment = 0;
  UINT segmentOffset = 0;
  for (UINT i = 0; i < Plan.FragmentCount; ++i) {
    const UINT body = FragmentBody(Plan, i);
    const UINT frame = Plan.HeaderBytes + body;
    USHORT plcp = 0;
    USHORT extension = 0;
    MpComputePlcpLength(Adapter, psduOf(i), static_cast<UCHAR>(rate), &plcp, &extension);
    ULONG head = kTxFirstSegment | kTxDataRing | noEncrypt | (frame & kTxLengthMask);
    if (!longPreamble) head |= kTxShortPreamble;
    if (i + 1 < Plan.FragmentCount) head |= kTxMoreFragments;

    TxDescriptor* desc = &ring->Start[d];
    desc->RtsDuration = 0;
    desc->PlcpLength = static_cast<USHORT>((plcp & 0x7FFF) | (extension != 0 ? 0x8000 : 0));
    if (Plan.Coalesced) {
      const UINT offset = Plan.FragmentCount == 1 ? 0 : i * slot;
      desc->Control = head | kTxLastSegment;
      desc->BufferAddress = Buffer->Physical.u.LowPart + offset;
      desc->BufferLength = frame;
      d = MpNextRingIndex(d, ring->NumDescriptors);
      ++used;
      continue;
    }
    // Gather: the header slice, then the packet's pieces up to the
    // fragment's end.
    const TcbFragment& f = T->Fragments[i];
    desc->Control = head;
    desc->BufferAddress = f.HeaderPhysical.u.LowPart;
    desc->BufferLength = f.HeaderLength;
    d = MpNextRingIndex(d, ring->NumDescriptors);
    ++used;
    UINT left = body - (i == 0 ? Plan.LlcBytes : 0);
    while (left > 0 && segment < Data->Count) {
      const Segment& s = Data->Items[segment];
      const UINT take = s.Length - segmentOffset < left ? s.Length - segmentOffset : left;
      TxDescriptor* piece = &ring->Start[d];
      left -= take;
      piece->Control = noEncrypt | (left == 0 ? kTxLastSegment : 0);
      piece->RtsDuration = 0;
      piece->PlcpLength = 0;
      piece->BufferAddress = s.Physical + segmentOffset;
      piece->BufferLength = take;
      segmentOffset += take;
      if (segmentOffset == s.Length) {
        ++segment;
        segmentOffset = 0;
      }
      d = MpNextRingIndex(d, ring->NumDescriptors);
      ++used;
    }
  }

  // Protection of the first descriptor and the fragments' NAVs.
  TxDescriptor* head = &ring->Start[first];
  const Protection p = SelectProtection(Adapter, Plan, Burst, Index);
  const USHORT protectRate = MpProtectionRate(Adapter);
  const ULONG protectCode = static_cast<ULONG>(HalRateToHwIndex(static_cast<UCHAR>(protectRate)) & 0x0F)
                            << kTxProtectRateShift;
  // The protection's NAV covers the first fragment as it goes on the air
  // (its header with any IV, its body, the FCS and the chip's trailer).
  auto firstAir = [&] { return AirTime(Adapter, psduOf(0), Adapter->DataRate); };
  bool zeroNav = false;
  if (Adapter->bProtectMBPacket) {
    head->RtsDuration = static_cast<USHORT>(firstAir() + sifs);
    head->Control |= kTxProtect | kTxCtsToSelf | protectCode;
    zeroNav = true;
  } else if (Plan.Kind != kDestinationDirected) {
    zeroNav = true;
  } else if (p.Rts) {
    // The CTS that answers the RTS comes at the response rate for the
    // RTS's own rate, which is not the data's.
    const USHORT cts = AirTime(Adapter, kCtsBytes, MpResponseRate(Adapter, static_cast<UCHAR>(protectRate)));
    head->RtsDuration = static_cast<USHORT>(cts + firstAir() + ack + 3 * sifs);
    head->Control |= kTxProtect | protectCode;
  } else if (p.Cts) {
    head->RtsDuration = static_cast<USHORT>(firstAir() + 2 * sifs + ack);
    head->Control |= kTxProtect | kTxCtsToSelf | protectCode;
  }
  for (UINT i = 0; i < Plan.FragmentCount; ++i) {
    USHORT nav = 0;
    if (!zeroNav) {
      nav = i + 1 == Plan.FragmentCount
                ? static_cast<USHORT>(sifs + ack)
                : static_cast<USHORT>(AirTime(Adapter, psduOf(i + 1), Adapter->DataRate) + 3 * sifs + 2 * ack);
    }
    WriteLe16(headerOf(i) + 2, nav);
  }
  if (Burst != nullptr && Burst->BurstFlag) {
    BurstRecord records[kBurstRecordsLooked] = {};
    for (UINT k = 0; k < kBurstRecordsLooked && k < Burst->MemberCount; ++k) {
      records[k] = {static_cast<UCHAR>(k == 0), static_cast<UCHAR>(k + 1 == Burst->MemberCount),
                    Burst->Members[k].Duration, Burst->Members[k].Flag};
    }
    USHORT nav = 0;
    HalSetBurstDurations(Adapter, head, &nav, 1, Index, records);
    WriteLe16(headerOf(0) + 2, nav);
  }

  // Hand-over, from the last descriptor back to the first.
  const ULONG rateCode = static_cast<ULONG>(HalRateToHwIndex(static_cast<UCHAR>(rate)) & 0x0F) << kTxRateShift;
  for (UINT k = used; k-- > 0;) {
    TxDescriptor* desc = &ring->Start[(first + k) % ring->NumDescriptors];
    HalSetTxDescriptorCw(Adapter, kTxFrameData, desc);
    HalSetTxDescriptorRetryLimit(Adapter, kTxFrameData, desc);
    HalSetTxDescriptorFallbackRate(Adapter, kTxFrameData, desc);
    const ULONG word = desc->Control | rateCode | kTxDataRing;
    if (k == 0) std::atomic_thread_fence(std::memory_order_release);
    desc->Control = word | kTxOwn;
  }
  return used;
}

}  // namespace

bool MpCopyPacketBytes(PNDIS_PACKET Packet, UINT Offset, UINT N, PUCHAR Out) {
  PNDIS_BUFFER buffer = nullptr;
  NdisQueryPacket(Packet, nullptr, nullptr, &buffer, nullptr);
  UINT skipped = 0;
  UINT copied = 0;
  for (; buffer != nullptr && copied < N; NdisGetNextBuffer(buffer, &buffer)) {
    PVOID data = nullptr;
    UINT length = 0;
    NdisQueryBufferSafe(buffer, &data, &length, 0);
    const auto* at = static_cast<const UCHAR*>(data);
    UINT from = 0;
    if (skipped < Offset) {
      const UINT skip = Offset - skipped < length ? Offset - skipped : length;
      skipped += skip;
      from = skip;
    }
    const UINT take = length - from < N - copied ? length - from : N - copied;
    if (take != 0) NdisMoveMemory(Out + copied, at + from, take);
    copied += take;
  }
  return copied == N;
}

void MpClassifyPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, BOOLEAN PlanOnly,
                      TxClassification* Classification) {
  TxClassification& c = *Classification;
  NdisZeroMemory(&c, sizeof c);
  UINT pages = 0;
  UINT total = 0;
  NdisQueryPacket(Packet, &pages, nullptr, nullptr, &total);
  UCHAR header[kEthernetHeaderBytes] = {};
  if (!MpCopyPacketBytes(Packet, 0, kEthernetHeaderBytes, header)) {
    c.DestinationKind = kDestinationDirected;
    c.FragmentCount = 1;
    c.DescriptorCount = 1;
    c.Coalesce = 1;
    return;
  }
  NdisMoveMemory(c.Destination, header, 6);
  NdisMoveMemory(c.Source, header + 6, 6);
  c.EtherType = static_cast<USHORT>(header[12] << 8 | header[13]);
  if (c.EtherType == kEtherTypeEapol && MpEqualMemory(c.Destination, kEapolGroup, 6)) {
    NdisMoveMemory(c.Destination, Adapter->CurrentBssid, 6);
  }
  c.DestinationKind = KindOf(Adapter, c.Destination);

  const bool ethernetII = c.EtherType > kMaxLengthField;
  UINT body = ethernetII ? total - 6 : total - kEthernetHeaderBytes;
  if (Adapter->EncAlgorithm == kCipherTkip && EncryptionConfigured(Adapter)) body += kTkipMicBytes;
  c.BodyLength = body;
  c.FrameLength = body + kFrameOverhead;

  const UINT s = SoftwareOverhead(Adapter);
  // A threshold that leaves no body per fragment fragments nothing.
  const UINT f = Adapter->FragThresh > s + kFrameOverhead ? Adapter->FragThresh - s - kFrameOverhead : 0;
  c.FragmentCount = 1;
  if (!PlanOnly && c.DestinationKind == kDestinationDirected && body + kFrameOverhead + s > Adapter->FragThresh &&
      f > 0) {
    c.FragmentCount = (body + f - 1) / f;
  }
  c.Coalesce = Adapter->Coalesce != 0 || pages > kCoalesceAbovePages ? 1 : 0;
  // More fragments than header slices are copied: the coalesce buffer holds
  // every fragment's header.
  if (c.FragmentCount > kTcbHeaderSlices) c.Coalesce = 1;
  if (!c.Coalesce) {
    SegmentList list;
    const UINT skip = ethernetII ? 12 : kEthernetHeaderBytes;
    const UINT llc = ethernetII ? kLlcSnapBytes : 0;
    const UINT fragmentBody = c.FragmentCount == 1 ? body : f;
    UINT pieces = 0;
    if (PacketSegments(Adapter, Packet, false, &list) && SkipHeader(&list, skip)) {
      // The MIC's 8 bytes are the last piece (cut at a fragment boundary
      // like the others).
      if (TkipMicSegment(Adapter) && list.Count < kMaxSegments) list.Items[list.Count++] = {0, kTkipMicBytes};
      pieces = DataPieces(list, fragmentBody, fragmentBody - llc);
    }
    const UINT count = c.FragmentCount + pieces;
    // A packet more descriptors long than even the empty ring takes (a
    // small NumTxLowDesc) would wait for room for ever: it is copied too.
    if (pieces == 0 || count > kMaxTxDescriptorsPerPacket || count + kLowRingReserve >= Adapter->NumTxLowDesc) {
      c.Coalesce = 1;
    } else {
      c.DescriptorCount = count;
    }
  }
  if (c.Coalesce) c.DescriptorCount = c.FragmentCount;
}

void MpSendDataPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, BOOLEAN FromQueue,
                      const TxClassification* Classification, const BurstTable* Burst, UINT PacketIndex) {
  const TxClassification& c = *Classification;
  TxQueue* ring = &Adapter->TxLowQueue;
  Tcb* t = ring->NextToUse;

  // Refusals, before anything is taken or mapped.
  const bool ethernetII = c.EtherType > kMaxLengthField;
  UINT total = 0;
  NdisQueryPacket(Packet, nullptr, nullptr, nullptr, &total);
  const UINT body = total >= kEthernetHeaderBytes ? (ethernetII ? total - 6 : total - kEthernetHeaderBytes) : 0;
  if (body == 0 || body > kMaxTxBodyBytes || Adapter->NoNetwork ||
      !(Adapter->LinkUp || Adapter->IbssLinkUp || Adapter->ActingAsAp) || total < kEthernetHeaderBytes) {
    CompleteUnlocked(Adapter, Packet, kTxStatusRefused);
    return;
  }
  if (!LowRingHasRoom(Adapter, c.DescriptorCount)) {
    QueueToWait(Adapter, Packet, FromQueue);
    return;
  }

  const bool eapol = c.EtherType == kEtherTypeEapol;
  const bool encrypt = eapol ? (Adapter->WpaEnabled && AnyKeyInstalled(Adapter))
                             : (EncryptionConfigured(Adapter) && Adapter->MacStarted);
  const bool softwareEncrypt = encrypt && Adapter->SwEncrypt;
  FramePlan plan{};
  plan.FragmentCount = c.FragmentCount;
  plan.Body = body;
  plan.HeaderBytes = kDataHeaderBytes + (encrypt ? Adapter->IvLength : 0);
  plan.LlcBytes = ethernetII ? kLlcSnapBytes : 0;
  plan.Encrypt = encrypt;
  plan.ChipEncrypts = encrypt && !softwareEncrypt;
  plan.Kind = c.DestinationKind;
  plan.FragmentSize = c.FragmentCount == 1 ? body
                                           : Adapter->FragThresh - kFrameOverhead -
                                                 (softwareEncrypt ? SoftwareOverhead(Adapter) : 0);
  if (encrypt) {
    // A protected frame's body grows by the TKIP MIC, and where the driver
    // encrypts each fragment gets trailer room behind its payload.
    const UINT trailer = softwareEncrypt ? Adapter->TrailerLength : 0;
    const UINT msdu = SecMsduBytes(Adapter, plan.LlcBytes, body - plan.LlcBytes);
    const UINT payload = c.FragmentCount == 1 ? msdu : plan.FragmentSize;
    plan.FragmentSize = payload + trailer;
    plan.Body = msdu + c.FragmentCount * trailer;
  }

  // Tcb and fragment 0's header with the LLC/SNAP header.
  t->DestinationKind = c.DestinationKind;
  t->Packet = Packet;
  NdisQueryPacket(Packet, &t->PhysicalPageCount, &t->BufferCount, &t->FirstBuffer, &t->TotalLength);
  NdisMoveMemory(t->DestinationAddress, c.Destination, 6);
  t->Flags &= 0x1F;
  t->Priority = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(NDIS_PER_PACKET_INFO_FROM_PACKET(Packet, Ieee8021pPriority)));
  t->EapolFrame = eapol ? 1 : 0;
  PUCHAR h = t->Fragments[0].HeaderVirtual;
  NdisZeroMemory(h, kRecordZeroHeaderBytes);
  t->SkippedBytes = static_cast<UCHAR>(ethernetII ? 12 : kEthernetHeaderBytes);
  t->LlcHeader = nullptr;
  t->LlcHeaderLength = 0;
  if (ethernetII) {
    t->LlcHeader = h + plan.HeaderBytes;
    NdisMoveMemory(t->LlcHeader,
                   c.EtherType == kEtherTypeIpx || c.EtherType == kEtherTypeAppleAarp ? kBridgeTunnel : kRfc1042,
                   kLlcSnapBytes);
    t->LlcHeaderLength = kLlcSnapBytes;
  }
  t->TotalLength = body;
  t->FragmentCount = static_cast<USHORT>(c.FragmentCount);
  BuildDataHeaders(Adapter, t, c, plan);

  SegmentList data{};
  // A list with an element shorter than the chip fetches directly has the
  // packet copied too (the check counts every list it judges).
  auto* sg = static_cast<PSCATTER_GATHER_LIST>(NDIS_PER_PACKET_INFO_FROM_PACKET(Packet, ScatterGatherListPacketInfo));
  const bool shortElement = (Adapter->ResourceFlags & kResourceScatterGather) != 0 && sg != nullptr &&
                            MpCheckScatterGatherList(Adapter, sg);
  // A packet the chip encrypts goes from its own buffers like any other;
  // one the driver encrypts is copied (it encrypts the copy).
  const bool copyToEncrypt = encrypt && !(plan.ChipEncrypts && ChipGathersCipher(Adapter));
  plan.Coalesced = c.Coalesce != 0 || copyToEncrypt || shortElement;
  t->MicFailureReport = 0;
  MgmtFrameBuffer* buffer = nullptr;
  if (plan.Coalesced) {
    buffer = MpTakeFrameBuffer(Adapter);
    if (buffer == nullptr) {
      t->Packet = nullptr;
      QueueToWait(Adapter, Packet, FromQueue);
      return;
    }
    SecTxLayout layout{h, plan.HeaderBytes, t->LlcHeader, plan.LlcBytes, Packet, t->SkippedBytes,
                       body - plan.LlcBytes, c.Destination, c.Source, plan.FragmentCount,
                       plan.FragmentSize - (softwareEncrypt ? Adapter->TrailerLength : 0),
                       softwareEncrypt ? TRUE : FALSE};
    const ULONG copied = encrypt ? SecCoalesceWithMic(Adapter, t, buffer, &layout)
                                 : CoalescePacket(Adapter, t, buffer, plan, t->SkippedBytes);
    if (copied == 0) {
      MpReturnFrameBuffer(Adapter, buffer);
      t->Packet = nullptr;
      CompleteUnlocked(Adapter, Packet, NDIS_STATUS_FAILURE);
      return;
    }
    buffer->PacketLength = body;
    t->Buffer = buffer;
    t->Packet = nullptr;
    t->Flags = kTcbCoalesced;
  } else {
    const bool mic = encrypt && Adapter->EncAlgorithm == kCipherTkip;
    if (mic) {
      SecTxLayout layout{h, plan.HeaderBytes, t->LlcHeader, plan.LlcBytes, Packet, t->SkippedBytes,
                         body - plan.LlcBytes, c.Destination, c.Source, plan.FragmentCount,
                         plan.FragmentSize, FALSE};
      if (!SecComputeTxMichael(Adapter, t, &layout, t->MicVirtual)) {
        t->Packet = nullptr;
        t->MicFailureReport = 0;
        CompleteUnlocked(Adapter, Packet, NDIS_STATUS_FAILURE);
        return;
      }
    }
    // Each fragment's IV behind its header, in the order the fragments go.
    if (encrypt && plan.HeaderBytes > kDataHeaderBytes) {
      for (UINT i = 0; i < plan.FragmentCount; ++i) SecInsertIv(Adapter, t->Fragments[i].HeaderVirtual + kDataHeaderBytes);
    }
    PacketSegments(Adapter, Packet, true, &data);
    SkipHeader(&data, t->SkippedBytes);
    if (mic && data.Count < kMaxSegments) {
      data.Items[data.Count++] = {t->MicPhysical.u.LowPart, kTkipMicBytes};
    }
    t->Buffer = nullptr;
    t->Flags = 0;
  }

  const UINT first = ring->NextDescriptor;
  const BOOLEAN probe = MacSelectProbeRate(Adapter, t);
  const UINT used = WriteDescriptors(Adapter, t, plan, buffer, &data, Burst, PacketIndex);
  if (probe) MacRestoreRateAfterProbe(Adapter);
  MpReserveTxDescriptors(Adapter, TxQueueLow, used);
  t->FirstDescriptor = static_cast<USHORT>(first);
  t->DescriptorCount = static_cast<USHORT>(used);
  t->Flags |= kTcbPosted;
  NdisInterlockedIncrement(&ring->TcbsInUse);
  ring->NextToUse = t->Next;
  MacRateCountPacketSent(Adapter, t);
  MpKickTxQueue(Adapter, TxQueueLow);

  // A copied packet's data is no longer needed.
  if (plan.Coalesced) CompleteUnlocked(Adapter, Packet, NDIS_STATUS_SUCCESS);
}

void MpResendPacket(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  TxClassification c;
  MpClassifyPacket(Adapter, Packet, FALSE, &c);
  if (Adapter->SendActive || !MpQueueIsEmpty(&Adapter->WaitingSendQueue) || !LowRingHasRoom(Adapter, c.DescriptorCount)) {
    QueueToWait(Adapter, Packet, FALSE);
    return;
  }
  Adapter->SendActive = TRUE;
  MpSendDataPacket(Adapter, Packet, TRUE, &c, nullptr, 0);
  Adapter->SendActive = FALSE;
}

void MpSendWaitingPackets(AdapterContext* Adapter) {
  while (!Adapter->SurveyRunning && !MpQueueIsEmpty(&Adapter->WaitingSendQueue) &&
         Adapter->CoalesceFreeList != nullptr &&
         Adapter->TxLowQueue.TcbsInUse < static_cast<LONG>(Adapter->NumLowTcb) - kLowRingReserve &&
         (Adapter->IbssLinkUp || Adapter->LinkUp) && !MacIsJoinInProgress(Adapter) && !Adapter->SendActive) {
    Adapter->SendActive = TRUE;
    PNDIS_PACKET packet = MpQueueRemoveHead(&Adapter->WaitingSendQueue);
    Adapter->WaitingSendCount -= 1;
    TxClassification c;
    MpClassifyPacket(Adapter, packet, FALSE, &c);
    if (Adapter->SwEncrypt && EncryptionConfigured(Adapter)) c.Coalesce = 1;
    if (Adapter->TxLowQueue.FreeDescriptors > c.DescriptorCount + kLowRingReserve) {
      MpSendDataPacket(Adapter, packet, TRUE, &c, nullptr, 0);
      Adapter->SendActive = FALSE;
    } else {
      MpQueueInsertHead(&Adapter->WaitingSendQueue, packet);
      Adapter->WaitingSendCount += 1;
      Adapter->SendActive = FALSE;
      break;
    }
  }
}
