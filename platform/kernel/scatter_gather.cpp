// The per-packet scatter-gather list of a miniport that set up
// scatter-gather DMA: before the send handler sees a packet, NDIS maps its
// buffers for the device and hands the physical ranges over in the
// packet's ScatterGatherListPacketInfo; the mapping is undone when the
// miniport completes the send. Here the device's view is a copy of the
// buffers in shared memory, taken at the hand-over (the protocol does not
// touch a packet it has sent), and each buffer is cut where its virtual
// pages end, as a physical mapping of pageable memory would be.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kernel/dma_control.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis_packet.h"

namespace kernel::detail {

namespace {

// The list with the device view it describes; the list is the part the
// miniport sees.
struct MappedPacket {
  void* host = nullptr;
  uint32_t physical = 0;
  uint32_t length = 0;
  SCATTER_GATHER_LIST list;  // followed by further elements
};

MappedPacket* MappingOf(PSCATTER_GATHER_LIST list) {
  return reinterpret_cast<MappedPacket*>(reinterpret_cast<unsigned char*>(list) - offsetof(MappedPacket, list));
}

// The pieces a buffer of `length` bytes at `at` is cut into at page ends.
ULONG PiecesOf(const void* at, UINT length) {
  if (length == 0) return 0;
  const uintptr_t first = reinterpret_cast<uintptr_t>(at);
  return static_cast<ULONG>((first + length - 1) / PAGE_SIZE - first / PAGE_SIZE + 1);
}

}  // namespace

void AttachScatterGatherList(NDIS_HANDLE miniport, NDIS_PACKET* packet) {
  PVOID& slot = NDIS_PER_PACKET_INFO_FROM_PACKET(packet, ScatterGatherListPacketInfo);
  slot = nullptr;
  if (!DmaStateOf(miniport).ScatterGather) return;
  ULONG elements = 0;
  uint32_t total = 0;
  for (PNDIS_BUFFER b = packet->Private.Head; b != nullptr; b = b->Next) {
    elements += PiecesOf(b->VirtualAddress, b->ByteCount);
    total += b->ByteCount;
  }
  if (elements == 0) return;
  const size_t bytes = sizeof(MappedPacket) + (elements - 1) * sizeof(SCATTER_GATHER_ELEMENT);
  void* record = std::calloc(1, bytes);
  if (record == nullptr) return;
  auto* mapped = new (record) MappedPacket;
  if (!AllocateDeviceView(total, &mapped->host, &mapped->physical)) {
    std::free(record);
    return;  // no view: the miniport copies the packet itself
  }
  mapped->length = total;
  auto* view = static_cast<unsigned char*>(mapped->host);
  uint32_t offset = 0;
  ULONG n = 0;
  for (PNDIS_BUFFER b = packet->Private.Head; b != nullptr; b = b->Next) {
    if (b->ByteCount == 0) continue;
    std::memcpy(view + offset, b->VirtualAddress, b->ByteCount);
    uintptr_t at = reinterpret_cast<uintptr_t>(b->VirtualAddress);
    UINT left = b->ByteCount;
    while (left > 0) {
      const UINT toPageEnd = static_cast<UINT>(PAGE_SIZE - at % PAGE_SIZE);
      const UINT piece = left < toPageEnd ? left : toPageEnd;
      SCATTER_GATHER_ELEMENT& e = mapped->list.Elements[n++];
      e.Address.QuadPart = 0;
      e.Address.u.LowPart = mapped->physical + offset;
      e.Length = piece;
      offset += piece;
      at += piece;
      left -= piece;
    }
  }
  mapped->list.NumberOfElements = n;
  slot = &mapped->list;
}

void ReleaseScatterGatherList(NDIS_PACKET* packet) {
  PVOID& slot = NDIS_PER_PACKET_INFO_FROM_PACKET(packet, ScatterGatherListPacketInfo);
  if (slot == nullptr) return;
  MappedPacket* mapped = MappingOf(static_cast<PSCATTER_GATHER_LIST>(slot));
  slot = nullptr;
  FreeDeviceView(mapped->length, mapped->host, mapped->physical);
  mapped->~MappedPacket();
  std::free(mapped);
}

}  // namespace kernel::detail
