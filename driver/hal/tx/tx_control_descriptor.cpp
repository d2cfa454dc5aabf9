// The per-frame descriptor fields and the burst NAV computation.
#include "driver/hal/tx/tx_control.h"

#include "driver/hal/rate/rate_state.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_air_time.h"
#include "driver/miniport/tx/tx_ring.h"

namespace {

// Bytes of the mode's timing record holding the CWmin and CWmax exponents.
constexpr UINT kTimingCwMin = 5;
constexpr UINT kTimingCwMax = 6;
// An acknowledgement: 14 bytes with the FCS.
constexpr UINT kAckBytes = 14;
// The beacon descriptor's frame length (bits 0-11 of word 0) and where the
// sequence-control field sits in the frame.
constexpr ULONG kBeaconLengthMask = 0x0FFF;
constexpr ULONG kBeaconSequenceOffset = 22;

USHORT AckTime(AdapterContext* Adapter, USHORT Rate) {
  USHORT duration = 0;
  MpComputeTxDuration(Adapter, kAckBytes, static_cast<UCHAR>(Rate), &duration, FALSE);
  return duration;
}

UCHAR* FlagByte(TxDescriptor* Descriptor) {
  return reinterpret_cast<UCHAR*>(&Descriptor->Control) + 2;
}

// The walk from record i on: each record's time with its interframe spaces
// and ACK up to the one marked last, that one without its trailing SIFS.
// A burst with no record marked last ends with the fifth: there is no
// sixth record to add.
ULONG WalkBurst(const BurstRecord* R, UINT From, USHORT Sifs, USHORT Ad) {
  ULONG total = 0;
  UINT i = From;
  while (i < kBurstRecordsLooked && R[i].Last == 0) {
    if (R[i].AirTime != 0) total += R[i].NeedsAck ? R[i].AirTime + 2u * Sifs + Ad : R[i].AirTime + Sifs;
    ++i;
  }
  if (i < kBurstRecordsLooked) total += R[i].NeedsAck ? R[i].AirTime + Sifs + Ad : R[i].AirTime;
  return total;
}

}  // namespace

void HalSetTxDescriptorCw(AdapterContext* Adapter, UCHAR Kind, TxDescriptor* Descriptor) {
  if (Adapter->PacketControlCW == 0) return;
  const UCHAR* timing = HalModeTimingRecord(Adapter, Adapter->CurrentWirelessMode);
  Descriptor->CwExponents =
      static_cast<UCHAR>((timing[kTimingCwMin] & 0x0F) | (timing[kTimingCwMax] & 0x0F) << 4);
}

void HalSetTxDescriptorRetryLimit(AdapterContext* Adapter, UCHAR Kind, TxDescriptor* Descriptor) {
  if (Adapter->PacketControlRL == 0) return;
  const ULONG frameLength = Descriptor->Control & 0xFFF;
  Descriptor->RetryLimit = Kind == kTxFrameData && frameLength + 4 > Adapter->RTSThresh
                               ? Adapter->LongRetryLimit
                               : Adapter->ShortRetryLimit;
}

void HalSetTxDescriptorFallbackRate(AdapterContext* Adapter, UCHAR Kind, TxDescriptor* Descriptor) {
  if (Adapter->bAutoRateFallback == 0) return;
  const USHORT rate = Kind == kTxFrameData ? Adapter->LowestRate : Adapter->ManagementRate;
  Descriptor->FallbackRate = static_cast<USHORT>((Descriptor->FallbackRate & 0x0FFF) |
                                                 HalRateToHwIndex(static_cast<UCHAR>(rate)) << 12);
}

void HalSetBurstDurations(AdapterContext* Adapter, TxDescriptor* Descriptor, USHORT* Duration,
                          UCHAR Enabled, UINT Index, const BurstRecord* Records) {
  if (Enabled == 0 || Index >= kBurstRecordsLooked) return;
  const USHORT sifs = MpSifs(Adapter);
  // The burst's CTS (the answer to its RTS, or its CTS-to-self) goes at
  // the response rate for the protection rate the descriptor carries.
  const USHORT ab = AckTime(Adapter, MpResponseRate(Adapter, static_cast<UCHAR>(MpProtectionRate(Adapter))));
  // A data frame's ACK comes at the receiver's response rate for the data rate.
  const USHORT ad = AckTime(Adapter, MpResponseRate(Adapter, static_cast<UCHAR>(Adapter->DataRate)));
  const BurstRecord& k = Records[Index];
  UCHAR* flags = FlagByte(Descriptor);
  LONG nav = 0;
  ULONG total = 0;
  if (k.First == 1) {
    if (Adapter->BurstMode == 1) {
      *flags |= kBurstFlagFirst;
      total = ab + 2u * sifs + WalkBurst(Records, Index, sifs, ad);
      nav = static_cast<LONG>(total) - k.AirTime - ab - 2 * sifs;
    } else if (Adapter->BurstMode == 2) {
      *flags |= kBurstFlagFirst | kBurstFlagMode2;
      total = sifs + WalkBurst(Records, Index, sifs, ad);
      nav = static_cast<LONG>(total) - k.AirTime - sifs;
    }
    *flags |= kBurstFlagMember;
  } else if (k.First == 0 && k.Last == 0) {
    *flags &= static_cast<UCHAR>(~(kBurstFlagFirst | kBurstFlagMode2));
    nav = k.NeedsAck ? ad + 2 * sifs : sifs;
    nav += static_cast<LONG>(WalkBurst(Records, Index + 1, sifs, ad));
    *flags |= kBurstFlagMember;
  } else {
    *flags &= static_cast<UCHAR>(~(kBurstFlagFirst | kBurstFlagMode2));
    nav = k.NeedsAck ? sifs + ad : 0;
  }
  Descriptor->RtsDuration = static_cast<USHORT>(total);
  *Duration = static_cast<USHORT>(nav < 0 ? 0 : nav);
}

void HalStampBeaconSequence(AdapterContext* Adapter) {
  const TxQueue& ring = Adapter->BeaconRing;
  if (ring.Start == nullptr || Adapter->BeaconBuffers == nullptr) return;
  const TxDescriptor& descriptor = ring.Start[0];
  const ULONG length = descriptor.Control & kBeaconLengthMask;
  if (length < kBeaconSequenceOffset + 2) return;
  for (ULONG i = 0; i < kBeaconBuffers; ++i) {
    BeaconBuffer& beacon = Adapter->BeaconBuffers[i];
    if (beacon.Virtual == nullptr || beacon.Physical.u.LowPart != descriptor.BufferAddress) continue;
    if (length > beacon.Size) return;
    UCHAR* sequence = beacon.Virtual + kBeaconSequenceOffset;
    const USHORT next = MpNextSequenceNumber(Adapter);
    const USHORT control = static_cast<USHORT>((next << 4) | (sequence[0] & 0x0F));
    sequence[0] = static_cast<UCHAR>(control);
    sequence[1] = static_cast<UCHAR>(control >> 8);
    return;
  }
}
