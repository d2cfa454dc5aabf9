// The send handler up to the call into the transmit path (with the burst
// pre-pass), the traffic-dependent power-save switch and the cancel handler.
// Every completion made here is made with AdapterLock released.
#include "driver/hal/tx/packet_duration.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/mac_interface.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/power/power_save_config.h"
#include "driver/miniport/tx/tx_path.h"

namespace {

// The largest frame body 802.11 carries; longer packets are never sent.
constexpr UINT kMaxFrameBodyBytes = 2304;
constexpr USHORT kEtherTypeEapol = 0x888E;
constexpr UINT kEtherTypeOffset = 12;  // in the 802.3 header
// Descriptors and Tcbs the low-priority ring keeps in reserve.
constexpr UINT kLowRingReserve = 2;
constexpr UCHAR kBurstDestinationKind = 3;
// Frames per period below which the station counts as low-traffic, by the
// current state (hysteresis).
constexpr ULONG kPsLowTrafficStayThreshold = 300;
constexpr ULONG kPsLowTrafficEnterThreshold = 10;

void CompleteUnlocked(AdapterContext* Adapter, PNDIS_PACKET Packet, NDIS_STATUS Status) {
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  NdisMSendComplete(Adapter->MiniportHandle, Packet, Status);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
}

MpSendReserved* CachedSizes(PNDIS_PACKET Packet) {
  MpSendReserved* reserved = MpSendReservedOf(Packet);
  if (!reserved->SizesValid) {
    NdisQueryPacket(Packet, &reserved->PhysicalPageCount, &reserved->BufferCount, nullptr,
                    &reserved->TotalLength);
    reserved->SizesValid = TRUE;
  }
  return reserved;
}

// The EtherType of the packet's 802.3 header (it may span buffers); 0 when
// the packet is shorter than the header.
USHORT PacketEtherType(PNDIS_PACKET Packet) {
  UCHAR bytes[2];
  UINT wanted = kEtherTypeOffset;
  UINT got = 0;
  PNDIS_BUFFER buffer = nullptr;
  NdisQueryPacket(Packet, nullptr, nullptr, &buffer, nullptr);
  while (buffer != nullptr && got < sizeof bytes) {
    PVOID data = nullptr;
    UINT length = 0;
    NdisQueryBufferSafe(buffer, &data, &length, 0);
    const auto* at = static_cast<const UCHAR*>(data);
    for (UINT i = 0; i < length && got < sizeof bytes; ++i) {
      if (wanted > 0) {
        --wanted;
      } else {
        bytes[got++] = at[i];
      }
    }
    NdisGetNextBuffer(buffer, &buffer);
  }
  if (got < sizeof bytes) return 0;
  return static_cast<USHORT>(bytes[0] << 8 | bytes[1]);
}

bool NoKeyInstalled(const AdapterContext* Adapter) {
  for (const KeyRecord& key : Adapter->KeyRecords) {
    if (key.Length != 0) return false;
  }
  return true;
}

// The low-priority ring can take a packet needing `Descriptors` descriptors.
bool LowRingHasRoom(const AdapterContext* Adapter, UINT Descriptors) {
  LONG tcbLimit = static_cast<LONG>(Adapter->NumLowTcb) - static_cast<LONG>(kLowRingReserve);
  if (Adapter->TxLowQueue.TcbsInUse >= tcbLimit) return false;
  return Descriptors + kLowRingReserve < Adapter->TxLowQueue.FreeDescriptors;
}

// Nothing keeps the transmit path from sending now.
bool TransmitPathOpen(AdapterContext* Adapter) {
  return MpQueueIsEmpty(&Adapter->WaitingSendQueue) && !Adapter->SurveyRunning &&
         Adapter->RfPowerState == RfOn && !MacIsJoinInProgress(Adapter);
}

// Decides which of the first packets form a burst. Caller holds AdapterLock.
void BurstPrePass(AdapterContext* Adapter, PPNDIS_PACKET Packets, UINT Count, BurstTable* Burst) {
  NdisZeroMemory(Burst, sizeof *Burst);
  if (Adapter->RadioOff || Adapter->NoNetwork || Adapter->ResetActive || !TransmitPathOpen(Adapter) ||
      Count < 2 || Adapter->RFOff != 0) {
    return;
  }
  // Each packet's entry stays at its own index (the send loop looks the
  // entry up by the packet's index): a packet that is never sent leaves its
  // entry empty instead of giving it to the next one.
  UINT members = 0;
  UINT entries = 0;
  for (UINT i = 0; i < Count && i < kMaxBurstMembers && Adapter->BurstMode != 0; ++i) {
    entries = i + 1;
    MpSendReserved* sizes = CachedSizes(Packets[i]);
    if (sizes->TotalLength > kMaxFrameBodyBytes) continue;
    TxClassification classification;
    MpClassifyPacket(Adapter, Packets[i], TRUE, &classification);
    if (!LowRingHasRoom(Adapter, classification.DescriptorCount)) {
      members = 0;
      break;
    }
    BurstMember& member = Burst->Members[i];
    member.Flag = classification.DestinationKind == kBurstDestinationKind ? 1 : 0;
    member.Duration =
        HalComputePacketDuration(Adapter, sizes->TotalLength, classification.DestinationKind);
    ++members;
  }
  if (members < 2) {
    NdisZeroMemory(Burst, sizeof *Burst);
    return;
  }
  Burst->MemberCount = static_cast<UCHAR>(entries);
  Burst->BurstFlag = 1;
  for (UINT k = 0; k < members; ++k) {
    if (Burst->Members[k].Duration != 0) Burst->Members[k].Flag = 1;
  }
}

// One packet of the send handler: completed at once, handed to the
// transmit path, or queued to wait (at the queue's head when it came from
// there). False when it had to wait. Caller holds AdapterLock.
bool SendOnePacket(AdapterContext* Adapter, PNDIS_PACKET packet, const BurstTable* burst, UINT index,
                   BOOLEAN fromQueue) {
  if (MpFlagSet(Adapter->SurpriseRemoved)) {
    CompleteUnlocked(Adapter, packet, NDIS_STATUS_NOT_ACCEPTED);
    return true;
  }
  if (Adapter->RadioOff || Adapter->NoNetwork || Adapter->ResetActive ||
      (Adapter->SpectrumManagement && Adapter->ChannelSwitchPending)) {
    CompleteUnlocked(Adapter, packet, NDIS_STATUS_SUCCESS);
    return true;
  }
  // Held for a dozing station: completed when it goes out after the
  // station wakes, or by a flush.
  if (Adapter->ActingAsAp && MacApHoldPacket(Adapter, packet)) return true;
  MpTrafficPowerSaveSwitch(Adapter);
  MpSendReserved* sizes = CachedSizes(packet);
  if (sizes->TotalLength > kMaxFrameBodyBytes) {
    // Never sent: give it back at once rather than keep it forever.
    CompleteUnlocked(Adapter, packet, NDIS_STATUS_INVALID_PACKET);
    return true;
  }
  TxClassification classification;
  MpClassifyPacket(Adapter, packet, FALSE, &classification);
  if (Adapter->ActingAsAp && !MacApStationReachable(Adapter, packet)) {
    CompleteUnlocked(Adapter, packet, NDIS_STATUS_FAILURE);
    return true;
  }
  if (Adapter->WpaEnabled && PacketEtherType(packet) != kEtherTypeEapol && NoKeyInstalled(Adapter)) {
    CompleteUnlocked(Adapter, packet, NDIS_STATUS_FAILURE);
    return true;
  }
  if (TransmitPathOpen(Adapter) && LowRingHasRoom(Adapter, classification.DescriptorCount)) {
    MpSendDataPacket(Adapter, packet, fromQueue, &classification, burst, index);
    return true;
  }
  if (fromQueue) {
    MpQueueInsertHead(&Adapter->WaitingSendQueue, packet);
  } else {
    MpQueueAppend(&Adapter->WaitingSendQueue, packet);
  }
  ++Adapter->WaitingSendCount;
  return false;
}

}  // namespace

void MpSendPackets(NDIS_HANDLE MiniportAdapterContext, PPNDIS_PACKET PacketArray,
                   UINT NumberOfPackets) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  // The protocol's packets arrive with undefined miniport-reserved bytes.
  for (UINT i = 0; i < NumberOfPackets; ++i) MpSendReservedOf(PacketArray[i])->SizesValid = FALSE;

  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Adapter->SendHandlerPacketCount += NumberOfPackets;

  if (Adapter->SendActive) {
    // Entered again from a completion below: only queue.
    for (UINT i = 0; i < NumberOfPackets; ++i) {
      MpQueueAppend(&Adapter->WaitingSendQueue, PacketArray[i]);
      ++Adapter->WaitingSendCount;
    }
    Adapter->NestedSendArrivals += NumberOfPackets;
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  Adapter->SendActive = TRUE;

  BurstTable burst;
  BurstPrePass(Adapter, PacketArray, NumberOfPackets, &burst);

  for (UINT i = 0; i < NumberOfPackets; ++i) {
    SendOnePacket(Adapter, PacketArray[i], &burst, i, FALSE);
  }

  // Another processor may have queued packets while a completion above had
  // the lock released: this pass leaves the send path last, so it takes
  // them on, in queue order, until one has to wait for the ring.
  const BurstTable noBurst{};
  while (Adapter->NestedSendArrivals != 0 && !MpQueueIsEmpty(&Adapter->WaitingSendQueue)) {
    Adapter->NestedSendArrivals = 0;
    while (PNDIS_PACKET packet = MpQueueRemoveHead(&Adapter->WaitingSendQueue)) {
      --Adapter->WaitingSendCount;
      if (!SendOnePacket(Adapter, packet, &noBurst, 0, TRUE)) break;
    }
  }
  Adapter->NestedSendArrivals = 0;

  Adapter->SendActive = FALSE;
  NdisReleaseSpinLock(&Adapter->AdapterLock);

  if (Adapter->RfPowerState != RfOn && Adapter->PowerSaveMode != 0 && Adapter->AdhocPsWakeFlag == 1 &&
      Adapter->WaitingSendCount != 0) {
    Adapter->AdhocPsWakeFlag = 0;
    HalSetRfPowerState(Adapter, RfOn);
  }
}

void MpTrafficPowerSaveSwitch(AdapterContext* Adapter) {
  if (!Adapter->LinkUp || Adapter->PowerSaveMode == 0) return;
  ULONG threshold = Adapter->PsLowTraffic ? kPsLowTrafficStayThreshold : kPsLowTrafficEnterThreshold;
  UCHAR lowTraffic =
      Adapter->TxFramesLastPeriod <= threshold && Adapter->RxFramesLastPeriod <= threshold ? 1 : 0;
  if (lowTraffic == Adapter->PsLowTraffic) return;
  Adapter->PsLowTraffic = lowTraffic;
  MpProgramPowerSaveConfig(Adapter);
  Adapter->PowerSavePending = 0;
}

void MpCancelSendPackets(NDIS_HANDLE MiniportAdapterContext, PVOID CancelId) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  PacketQueue kept{};
  while (PNDIS_PACKET packet = MpQueueRemoveHead(&Adapter->WaitingSendQueue)) {
    if (NDIS_GET_PACKET_CANCEL_ID(packet) == CancelId) {
      MpQueueAppend(&Adapter->AbortQueue, packet);
      --Adapter->WaitingSendCount;
    } else {
      MpQueueAppend(&kept, packet);
    }
  }
  Adapter->WaitingSendQueue = kept;
  while (PNDIS_PACKET packet = MpQueueRemoveHead(&Adapter->AbortQueue)) {
    CompleteUnlocked(Adapter, packet, NDIS_STATUS_REQUEST_ABORTED);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}
