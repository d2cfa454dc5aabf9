// Packet and buffer pools, the buffer chain and the cached packet counts.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace kernel {
namespace {

// Hands out packet and buffer descriptors against per-pool limits and links buffers into packets.
// A pool holds no descriptors, only a count under its mutex; each descriptor is allocated on
// demand and points back to its pool, through which the free call gives the place back. The pool
// must therefore outlive its descriptors. Chaining and unchaining edit the singly linked list
// between Head and Tail and drop the cached counts, which NdisQueryPacket rebuilds when next
// asked. Packets and their chains take no lock here, so callers must serialise work on one packet.
struct PacketPool {
  std::mutex mutex;
  UINT limit;  // descriptors plus overflow
  UINT inUse = 0;
  UINT protocolReserved;
};

struct BufferPool {
  std::mutex mutex;
  UINT limit;
  UINT inUse = 0;
};

void InvalidateCounts(PNDIS_PACKET packet) { packet->Private.ValidCounts = FALSE; }

// Pool creations still to go before the injected one fails (0: none armed).
std::atomic<unsigned> packetPoolCountdown{0};
std::atomic<unsigned> bufferPoolCountdown{0};

// Counts one creation down; true when this is the one that fails.
bool CreationFails(std::atomic<unsigned>& countdown) {
  unsigned left = countdown.load();
  // A failed exchange reloads left, so concurrent creations each take a different step. Armed with
  // 2, the first caller sees 2 and succeeds, the second sees 1 and fails, and later ones see 0 and
  // leave the counter alone.
  while (left != 0 && !countdown.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

}  // namespace

void FailNthPacketPool(unsigned n) { packetPoolCountdown = n; }
void FailNthBufferPool(unsigned n) { bufferPoolCountdown = n; }

}  // namespace kernel

using kernel::BufferPool;
using kernel::PacketPool;

void NdisAllocatePacketPool(PNDIS_STATUS status, PNDIS_HANDLE poolHandle, UINT numberOfDescriptors,
                            UINT protocolReservedLength) {
  kernel::detail::CheckCallLevel("NdisAllocatePacketPool");
  NdisAllocatePacketPoolEx(status, poolHandle, numberOfDescriptors, 0, protocolReservedLength);
}

void NdisAllocatePacketPoolEx(PNDIS_STATUS status, PNDIS_HANDLE poolHandle,
                              UINT numberOfDescriptors, UINT numberOfOverflowDescriptors,
                              UINT protocolReservedLength) {
  kernel::detail::CheckCallLevel("NdisAllocatePacketPoolEx");
  *poolHandle = nullptr;
  // The countdown is tested first, so a request refused for its reserved length still uses up one
  // step of it.
  if (kernel::CreationFails(kernel::packetPoolCountdown) ||
      protocolReservedLength > kProtocolReservedMax) {
    *status = NDIS_STATUS_RESOURCES;
    return;
  }
  auto* pool = new PacketPool;
  // Overflow descriptors only raise the ceiling: 32 plus 8 lets 40 packets be out at once.
  pool->limit = numberOfDescriptors + numberOfOverflowDescriptors;
  pool->protocolReserved = protocolReservedLength;
  *poolHandle = pool;
  *status = NDIS_STATUS_SUCCESS;
}

void NdisFreePacketPool(NDIS_HANDLE poolHandle) {
  kernel::detail::CheckCallLevel("NdisFreePacketPool");
  auto* pool = static_cast<PacketPool*>(poolHandle);
  // Packets still out are reported, but the pool is deleted all the same. Free every packet first,
  // since NdisFreePacket reaches the pool through the packet.
  if (pool->inUse != 0) {
    kernel::ReportViolation(kernel::ViolationKind::PoolInUse,
                            "packet pool freed with " + std::to_string(pool->inUse) + " packets out");
  }
  delete pool;
}

UINT NdisPacketPoolUsage(NDIS_HANDLE poolHandle) {
  auto* pool = static_cast<PacketPool*>(poolHandle);
  std::lock_guard<std::mutex> lock(pool->mutex);
  return pool->inUse;
}

void NdisAllocatePacket(PNDIS_STATUS status, PNDIS_PACKET* packet, NDIS_HANDLE poolHandle) {
  kernel::detail::CheckCallLevel("NdisAllocatePacket");
  auto* pool = static_cast<PacketPool*>(poolHandle);
  *packet = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (pool->inUse >= pool->limit) {
      *status = NDIS_STATUS_RESOURCES;
      return;
    }
    // The place is taken under the same lock as the limit test, so two callers cannot both get the
    // last one.
    ++pool->inUse;
  }
  // Zeroed memory gives an empty chain and ValidCounts FALSE, so the first query computes the
  // counts.
  auto* fresh = static_cast<PNDIS_PACKET>(std::calloc(1, sizeof(NDIS_PACKET)));
  fresh->Private.Pool = pool;
  fresh->ProtocolReservedLength = pool->protocolReserved;
  *packet = fresh;
  *status = NDIS_STATUS_SUCCESS;
}

// Frees the descriptor only. Buffers still chained to it stay allocated, so the caller must
// unchain them or hold its own pointers to them.
void NdisFreePacket(PNDIS_PACKET packet) {
  kernel::detail::CheckCallLevel("NdisFreePacket");
  auto* pool = static_cast<PacketPool*>(packet->Private.Pool);
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    --pool->inUse;
  }
  std::free(packet);
}

// Forgets the chain without freeing its buffers, and leaves the pool pointer and reserved length
// as they were, so the packet can be filled again and later freed normally.
void NdisReinitializePacket(PNDIS_PACKET packet) {
  packet->Private.Head = nullptr;
  packet->Private.Tail = nullptr;
  packet->Private.Count = 0;
  packet->Private.PhysicalCount = 0;
  packet->Private.TotalLength = 0;
  packet->Private.ValidCounts = FALSE;
}

void NdisChainBufferAtFront(PNDIS_PACKET packet, PNDIS_BUFFER buffer) {
  // The argument may itself be a chain: putting A, B before C gives A, B, C, and Tail stays at C.
  // Its last Next must be null for the walk to end.
  PNDIS_BUFFER last = buffer;
  while (last->Next != nullptr) last = last->Next;
  last->Next = packet->Private.Head;
  if (packet->Private.Head == nullptr) packet->Private.Tail = last;
  packet->Private.Head = buffer;
  kernel::InvalidateCounts(packet);
}

void NdisChainBufferAtBack(PNDIS_PACKET packet, PNDIS_BUFFER buffer) {
  PNDIS_BUFFER last = buffer;
  while (last->Next != nullptr) last = last->Next;
  if (packet->Private.Head == nullptr) {
    packet->Private.Head = buffer;
  } else {
    packet->Private.Tail->Next = buffer;
  }
  packet->Private.Tail = last;
  kernel::InvalidateCounts(packet);
}

void NdisUnchainBufferAtFront(PNDIS_PACKET packet, PNDIS_BUFFER* buffer) {
  *buffer = packet->Private.Head;
  // An empty packet yields null and keeps its cached counts, as nothing changed.
  if (*buffer == nullptr) return;
  packet->Private.Head = (*buffer)->Next;
  if (packet->Private.Head == nullptr) packet->Private.Tail = nullptr;
  (*buffer)->Next = nullptr;
  kernel::InvalidateCounts(packet);
}

void NdisUnchainBufferAtBack(PNDIS_PACKET packet, PNDIS_BUFFER* buffer) {
  *buffer = packet->Private.Tail;
  if (*buffer == nullptr) return;
  if (packet->Private.Head == *buffer) {
    packet->Private.Head = nullptr;
    packet->Private.Tail = nullptr;
  } else {
    // The links run forward only, so the buffer before the tail has to be found from the head: in
    // A, B, C the walk stops at B, which becomes the new Tail.
    PNDIS_BUFFER before = packet->Private.Head;
    while (before->Next != *buffer) before = before->Next;
    before->Next = nullptr;
    packet->Private.Tail = before;
  }
  kernel::InvalidateCounts(packet);
}

void NdisRecalculatePacketCounts(PNDIS_PACKET packet) {
  UINT pages = 0;
  UINT count = 0;
  UINT length = 0;
  for (PNDIS_BUFFER b = packet->Private.Head; b != nullptr; b = b->Next) {
    // A buffer of zero length adds nothing to the length but still counts as one buffer and one
    // page.
    pages += NDIS_BUFFER_TO_SPAN_PAGES(b);
    ++count;
    length += b->ByteCount;
  }
  packet->Private.PhysicalCount = pages;
  packet->Private.Count = count;
  packet->Private.TotalLength = length;
  packet->Private.ValidCounts = TRUE;
}

void NdisQueryPacket(PNDIS_PACKET packet, PUINT physicalBufferCount, PUINT bufferCount,
                     PNDIS_BUFFER* firstBuffer, PUINT totalPacketLength) {
  // The counts are cached until the chain changes, so repeated queries don't walk it again. Null
  // output pointers are skipped, letting a caller ask for the total length alone.
  if (!packet->Private.ValidCounts) NdisRecalculatePacketCounts(packet);
  if (physicalBufferCount != nullptr) *physicalBufferCount = packet->Private.PhysicalCount;
  if (bufferCount != nullptr) *bufferCount = packet->Private.Count;
  if (firstBuffer != nullptr) *firstBuffer = packet->Private.Head;
  if (totalPacketLength != nullptr) *totalPacketLength = packet->Private.TotalLength;
}

void NdisAllocateBufferPool(PNDIS_STATUS status, PNDIS_HANDLE poolHandle, UINT numberOfDescriptors) {
  kernel::detail::CheckCallLevel("NdisAllocateBufferPool");
  if (kernel::CreationFails(kernel::bufferPoolCountdown)) {
    *poolHandle = nullptr;
    *status = NDIS_STATUS_RESOURCES;
    return;
  }
  auto* pool = new BufferPool;
  pool->limit = numberOfDescriptors;
  *poolHandle = pool;
  *status = NDIS_STATUS_SUCCESS;
}

void NdisFreeBufferPool(NDIS_HANDLE poolHandle) {
  kernel::detail::CheckCallLevel("NdisFreeBufferPool");
  auto* pool = static_cast<BufferPool*>(poolHandle);
  if (pool->inUse != 0) {
    kernel::ReportViolation(kernel::ViolationKind::PoolInUse,
                            "buffer pool freed with " + std::to_string(pool->inUse) + " buffers out");
  }
  delete pool;
}

// Describes the caller's memory without copying it, so that memory must stay valid while the
// buffer is in use. The length is stored twice: as the current byte count, and as the described
// length that later adjustments may not exceed.
void NdisAllocateBuffer(PNDIS_STATUS status, PNDIS_BUFFER* buffer, NDIS_HANDLE poolHandle,
                        PVOID virtualAddress, UINT length) {
  kernel::detail::CheckCallLevel("NdisAllocateBuffer");
  auto* pool = static_cast<BufferPool*>(poolHandle);
  *buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (pool->inUse >= pool->limit) {
      *status = NDIS_STATUS_RESOURCES;
      return;
    }
    ++pool->inUse;
  }
  *buffer = new NDIS_BUFFER{nullptr, virtualAddress, length, length, pool};
  *status = NDIS_STATUS_SUCCESS;
}

// Releases the descriptor and its place in the pool; the memory it described remains the caller's.
void NdisFreeBuffer(PNDIS_BUFFER buffer) {
  kernel::detail::CheckCallLevel("NdisFreeBuffer");
  auto* pool = static_cast<BufferPool*>(buffer->Pool);
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    --pool->inUse;
  }
  delete buffer;
}

void NdisQueryBuffer(PNDIS_BUFFER buffer, PVOID* virtualAddress, PUINT length) {
  if (virtualAddress != nullptr) *virtualAddress = buffer->VirtualAddress;
  if (length != nullptr) *length = buffer->ByteCount;
}

void NdisQueryBufferSafe(PNDIS_BUFFER buffer, PVOID* virtualAddress, PUINT length, UINT priority) {
  NdisQueryBuffer(buffer, virtualAddress, length);
}

void NdisGetNextBuffer(PNDIS_BUFFER current, PNDIS_BUFFER* next) { *next = current->Next; }

// A buffer described with 1514 bytes can be cut to 60 and later grown back to 1514, but no
// further. It has no link to its packet, so counts already cached there stay as they are; call
// NdisRecalculatePacketCounts after adjusting a chained buffer.
void NdisAdjustBufferLength(PNDIS_BUFFER buffer, UINT length) {
  if (length > buffer->DescribedLength) {
    kernel::ReportViolation(kernel::ViolationKind::BufferTooLong,
                            std::to_string(length) + " > " + std::to_string(buffer->DescribedLength));
    length = buffer->DescribedLength;
  }
  buffer->ByteCount = length;
}

UINT NDIS_BUFFER_TO_SPAN_PAGES(PNDIS_BUFFER buffer) {
  if (buffer->ByteCount == 0) return 1;
  auto start = reinterpret_cast<ULONG_PTR>(buffer->VirtualAddress);
  ULONG_PTR offset = start & (PAGE_SIZE - 1);
  // Rounds up from the start of the first page. With 4096-byte pages, 200 bytes at offset 4000
  // give (4000 + 200 + 4095) / 4096 = 2, although the data would fit in one page.
  return static_cast<UINT>((offset + buffer->ByteCount + PAGE_SIZE - 1) / PAGE_SIZE);
}
