// The per-frame fields of a transmit descriptor that the frame paths fill
// through the radio layer: contention window, retry limit, fallback rate,
// and in a send burst the burst flags, the burst's total air time and the
// NAV of each member.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct TxDescriptor;

// Frame kinds the helpers tell apart: 1 a data frame.
inline constexpr UCHAR kTxFrameData = 1;

// Burst flag bits in byte 2 of the descriptor.
inline constexpr UCHAR kBurstFlagMember = 0x02;   // bit 1: part of a burst
inline constexpr UCHAR kBurstFlagMode2 = 0x04;    // bit 2: burst mode 2's first frame
inline constexpr UCHAR kBurstFlagFirst = 0x80;    // bit 7: the burst's first frame
inline constexpr UINT kBurstRecordsLooked = 5;

// One frame of a send burst.
struct BurstRecord {
  UCHAR First;
  UCHAR Last;
  USHORT AirTime;  // us
  UCHAR NeedsAck;
};

// Programs the global transmit control registers from the registry
// settings (NIC start): page-1 tuning, the rate registers from their
// mirrors, per-frame or global retry limit, TX gain and antenna, the rate
// fallback.
void HalInitTxControlRegisters(AdapterContext* Adapter);

void HalSetTxDescriptorCw(AdapterContext* Adapter, UCHAR Kind, TxDescriptor* Descriptor);
void HalSetTxDescriptorRetryLimit(AdapterContext* Adapter, UCHAR Kind, TxDescriptor* Descriptor);
void HalSetTxDescriptorFallbackRate(AdapterContext* Adapter, UCHAR Kind, TxDescriptor* Descriptor);
// Frame `Index` of a burst of `Records`: its flags and total air time in
// the descriptor, its NAV into *Duration (the frame's Duration field).
// Nothing when Enabled is 0.
void HalSetBurstDurations(AdapterContext* Adapter, TxDescriptor* Descriptor, USHORT* Duration,
                          UCHAR Enabled, UINT Index, const BurstRecord* Records);
// On the beacon interrupt: the beacon frame the beacon ring holds gets the
// next sequence number in its sequence-control field (bits 4-15; the
// fragment nibble kept). Nothing when the ring holds no beacon. Caller
// holds AdapterLock.
void HalStampBeaconSequence(AdapterContext* Adapter);
