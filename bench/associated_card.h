// The card of the per-frame driver benchmarks (transmit, receive, software
// CCMP): brought up by the initialise handler, then a protocol bound and
// the card joined to the access point kBssid as the join leaves it (link
// up, MAC started, media connected, the access point's peer state
// associated), and the chip's side of both rings: finishing the transmit
// descriptors it owns and writing received frames into the receive
// descriptors it owns.
#pragma once

#include <cstring>
#include <unordered_map>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/tests/started_card.h"
#include "machine/air/medium/phy_timing.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"

namespace bench {

inline constexpr UCHAR kBssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
inline constexpr size_t kPayload = 1500;
inline constexpr size_t kEthernetHeader = 14;

// Air time at 54 Mb/s of an MPDU of `mpdu` bytes (the FCS added here).
inline double AirUs54M(size_t mpdu) {
  return static_cast<double>(*machine::air::PpduDurationUs(static_cast<unsigned>(mpdu + 4), 108, false, 2437));
}

struct AssociatedCard : miniport_testing::StartedCard {
  explicit AssociatedCard(const char* owner) : StartedCard(owner) {}

  // Binds `protocol` (a member of the benchmark's card, so called from
  // that card's constructor once its members exist) and joins.
  void Associate(kernel::BoundProtocol* protocol) {
    kernel::BindProtocol(miniport, protocol);
    NdisAcquireSpinLock(&adapter->AdapterLock);
    NdisMoveMemory(adapter->CurrentBssid, kBssid, 6);
    adapter->LinkUp = 1;
    adapter->NoNetwork = 0;
    adapter->MacStarted = 1;
    adapter->MediaStatus = NDIS_STATUS_MEDIA_CONNECT;
    MpSetPeerState(adapter, kBssid, 2);
    NdisReleaseSpinLock(&adapter->AdapterLock);
  }

  // `count` packets of one Ethernet frame to `destination` from the card
  // (type IPv4, `payload` bytes), each in two buffers: the header and the
  // rest, as a protocol hands them down.
  void MakePackets(const UCHAR* destination, size_t payload, unsigned count) {
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool, count, 0);
    if (status != NDIS_STATUS_SUCCESS) Fail("no packet pool");
    NdisAllocateBufferPool(&status, &bufferPool, 2 * count);
    if (status != NDIS_STATUS_SUCCESS) Fail("no buffer pool");
    ethernetFrame.assign(destination, destination + 6);
    ethernetFrame.insert(ethernetFrame.end(), adapter->CurrentAddress, adapter->CurrentAddress + 6);
    ethernetFrame.push_back(0x08);
    ethernetFrame.push_back(0x00);
    for (size_t i = 0; i < payload; ++i) ethernetFrame.push_back(static_cast<UCHAR>(i * 31));
    for (unsigned i = 0; i < count; ++i) {
      PNDIS_PACKET p = nullptr;
      NdisAllocatePacket(&status, &p, packetPool);
      if (status != NDIS_STATUS_SUCCESS) Fail("no packet");
      PNDIS_BUFFER head = nullptr, rest = nullptr;
      NdisAllocateBuffer(&status, &head, bufferPool, ethernetFrame.data(), kEthernetHeader);
      if (status != NDIS_STATUS_SUCCESS) Fail("no buffer");
      NdisAllocateBuffer(&status, &rest, bufferPool, ethernetFrame.data() + kEthernetHeader,
                         static_cast<UINT>(ethernetFrame.size() - kEthernetHeader));
      if (status != NDIS_STATUS_SUCCESS) Fail("no buffer");
      NdisChainBufferAtBack(p, head);
      NdisChainBufferAtBack(p, rest);
      packets.push_back(p);
    }
  }

  // As the chip does when the access point acknowledges: every descriptor
  // of the low ring it owns is finished (OWN cleared, acknowledged, no
  // retries). The number finished.
  unsigned FinishTransmits() {
    unsigned finished = 0;
    TxQueue& ring = adapter->TxLowQueue;
    for (ULONG i = 0; i < ring.NumDescriptors; ++i) {
      TxDescriptor& d = ring.Start[i];
      if ((d.Control & 0x80000000u) == 0) continue;
      d.Control = (d.Control & ~0x80000000u & ~0xFFu) | kTxDescriptorSucceeded;
      ++finished;
    }
    return finished;
  }

  // The interrupt DPC's walk of the transmit ring.
  void CompleteTransmits() {
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisAcquireSpinLock(&adapter->AdapterLock);
    MpCompleteTransmits(adapter);
    NdisReleaseSpinLock(&adapter->AdapterLock);
  }

  // The Rfd whose buffer the descriptor points at: the Rfds of the ring by
  // buffer address, learnt again when the ring holds one not seen yet.
  Rfd* RfdAt(ULONG physical) {
    auto found = rfds_.find(physical);
    if (found != rfds_.end()) return found->second;
    for (PLIST_ENTRY e = adapter->RfdRingList.Head.Flink; e != &adapter->RfdRingList.Head; e = e->Flink) {
      Rfd* r = MpRfdOfLink(e);
      rfds_[r->BufferPhysical.u.LowPart] = r;
    }
    found = rfds_.find(physical);
    return found == rfds_.end() ? nullptr : found->second;
  }

  // As the chip does: the next `count` descriptors it owns get a frame of
  // `length` bytes each, written into the buffer by `write(buffer)`; then
  // the length with the FCS, both segment bits, the address match, a
  // signal word (OFDM 54 Mb/s, a good level) and OWN cleared. The number
  // filled (fewer when the chip owns fewer).
  template <class Write>
  unsigned FillReceive(unsigned count, size_t length, Write write) {
    unsigned filled = 0;
    NdisAcquireSpinLock(&adapter->AdapterLock);
    for (; filled < count; ++filled) {
      RxDescriptor* d = &adapter->RxRingStart[chipIndex_];
      if ((d->Status & kRxStatusOwn) == 0) break;
      Rfd* target = RfdAt(d->BufferAddress);
      if (target == nullptr) Fail("a chip-owned descriptor without an Rfd");
      write(static_cast<UCHAR*>(target->BufferVirtual));
      const bool endOfRing = (d->Status & kRxStatusEndOfRing) != 0;
      d->Signal = 0x70007F10;
      d->BufferAddress = ~d->BufferAddress;
      d->Status = static_cast<ULONG>(length + 4) | kRxStatusFirstSegment | kRxStatusLastSegment |
                  (1u << kRxStatusAddressMatchShift) | (endOfRing ? kRxStatusEndOfRing : 0);
      chipIndex_ = endOfRing ? 0 : chipIndex_ + 1;
    }
    NdisReleaseSpinLock(&adapter->AdapterLock);
    return filled;
  }

  // The receive DPC's walk of the ring.
  void WalkReceiveRing() {
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisAcquireSpinLock(&adapter->AdapterLock);
    MpProcessReceiveRing(adapter);
    NdisReleaseSpinLock(&adapter->AdapterLock);
  }

  NDIS_HANDLE packetPool = nullptr;
  NDIS_HANDLE bufferPool = nullptr;
  std::vector<UCHAR> ethernetFrame;  // what every packet carries
  std::vector<PNDIS_PACKET> packets;

 private:
  std::unordered_map<ULONG, Rfd*> rfds_;
  ULONG chipIndex_ = 0;
};

}  // namespace bench
