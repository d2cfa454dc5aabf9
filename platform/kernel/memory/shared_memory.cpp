// Shared memory: blocks of host memory given 32-bit physical addresses, and
// the PhysicalMemory through which the machine's bus masters reach them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/hardware/hardware.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/ndis/ndis_memory.h"
#include "platform/kernel/memory/physical_memory.h"

namespace kernel {

namespace {

constexpr uint32_t kPageSize = 4096;
// Physical addresses handed out start above the first megabyte and stay
// below 4 GiB.
constexpr uint64_t kFirstPhysical = 0x00100000;
constexpr uint64_t kPhysicalLimit = 0x100000000ull;

struct SharedBlock {
  uint32_t length;      // as requested
  uint32_t span;        // length rounded up to pages
  uint8_t* host;        // page-aligned host memory
  bool cached;
  bool deviceView;      // the environment's own view of packet data
};

// Host memory of freed device views kept for the next views of the same
// span (a send takes a view and its completion frees it again), at most
// this many.
constexpr size_t kSpareViews = 8;

class SharedMemory final : public PhysicalMemory {
 public:
  // The miniport's own requests count towards an injected failure; the
  // environment's device views do not, and their callers write the first
  // `length` bytes themselves, so only the rest of the span is zeroed.
  bool Allocate(uint32_t length, bool cached, void** host, uint32_t* physical, bool deviceView = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!deviceView && failCountdown_ != 0 && --failCountdown_ == 0) return false;
    if (length == 0) return false;
    uint64_t span = (uint64_t{length} + kPageSize - 1) / kPageSize * kPageSize;
    // The lowest free range the block fits in (first fit by address).
    auto gap = free_.begin();
    while (gap != free_.end() && gap->second - gap->first < span) ++gap;
    if (gap == free_.end()) return false;
    const uint64_t address = gap->first;
    void* memory = deviceView ? TakeSpare(span) : nullptr;
    if (memory == nullptr) memory = std::aligned_alloc(kPageSize, span);
    if (memory == nullptr) return false;
    auto* bytes = static_cast<uint8_t*>(memory);
    if (deviceView)
      std::memset(bytes + length, 0, span - length);
    else
      std::memset(bytes, 0, span);
    const uint64_t gapEnd = gap->second;
    free_.erase(gap);
    if (address + span < gapEnd) free_.emplace(address + span, gapEnd);
    blocks_[static_cast<uint32_t>(address)] = {length, static_cast<uint32_t>(span), bytes, cached, deviceView};
    *host = bytes;
    *physical = static_cast<uint32_t>(address);
    return true;
  }

  void Free(uint32_t length, bool cached, void* host, uint32_t physical) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = blocks_.find(physical);
    if (found == blocks_.end() || found->second.host != host ||
        found->second.length != length || found->second.cached != cached) {
      char text[96];
      std::snprintf(text, sizeof text, "NdisMFreeSharedMemory(%p, 0x%08x, %u) does not match",
                    host, physical, length);
      ReportViolation(ViolationKind::BadFree, text);
      return;
    }
    if (found->second.deviceView && spares_.size() < kSpareViews)
      spares_.push_back({found->second.span, found->second.host});
    else
      std::free(found->second.host);
    ReturnRange(found->first, uint64_t{found->first} + found->second.span);
    blocks_.erase(found);
  }

  bool Read(uint32_t address, void* buffer, uint32_t length) override {
    return Transfer(address, static_cast<uint8_t*>(buffer), length, false);
  }
  bool Write(uint32_t address, const void* buffer, uint32_t length) override {
    return Transfer(address, static_cast<uint8_t*>(const_cast<void*>(buffer)), length, true);
  }

  void FailNth(unsigned n) {
    std::lock_guard<std::mutex> lock(mutex_);
    failCountdown_ = n;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
  }

 private:
  // The range may cross from one block into a physically adjacent one; any
  // byte outside every block refuses the whole transfer.
  bool Transfer(uint32_t address, uint8_t* buffer, uint32_t length, bool toMemory) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t at = address;
    uint64_t end = at + length;
    while (at < end) {
      auto found = blocks_.upper_bound(static_cast<uint32_t>(at));
      if (found == blocks_.begin()) return false;
      --found;
      if (at >= uint64_t{found->first} + found->second.span) return false;
      at = uint64_t{found->first} + found->second.span;
    }
    at = address;
    while (at < end) {
      auto found = std::prev(blocks_.upper_bound(static_cast<uint32_t>(at)));
      uint64_t offset = at - found->first;
      uint64_t chunk = std::min<uint64_t>(end - at, found->second.span - offset);
      uint8_t* host = found->second.host + offset;
      uint8_t* data = buffer + (at - address);
      if (toMemory) {
        std::memcpy(host, data, chunk);
      } else {
        std::memcpy(data, host, chunk);
      }
      at += chunk;
    }
    return true;
  }

  // Host memory of a freed view of `span` bytes, or null.
  void* TakeSpare(uint64_t span) {
    for (size_t i = 0; i < spares_.size(); ++i) {
      if (spares_[i].span != span) continue;
      uint8_t* host = spares_[i].host;
      spares_[i] = spares_.back();
      spares_.pop_back();
      return host;
    }
    return nullptr;
  }

  // The range [start, end) free again, joined with the free ranges it touches.
  void ReturnRange(uint64_t start, uint64_t end) {
    auto next = free_.lower_bound(start);
    if (next != free_.end() && next->first == end) {
      end = next->second;
      next = free_.erase(next);
    }
    if (next != free_.begin()) {
      auto before = std::prev(next);
      if (before->second == start) {
        before->second = end;
        return;
      }
    }
    free_.emplace(start, end);
  }

  std::mutex mutex_;
  std::map<uint32_t, SharedBlock> blocks_;
  // The physical ranges no block holds, start to end, none touching
  // another: an allocation looks at these instead of walking every block.
  std::map<uint64_t, uint64_t> free_{{kFirstPhysical, kPhysicalLimit}};
  struct Spare {
    uint64_t span;
    uint8_t* host;
  };
  std::vector<Spare> spares_;
  unsigned failCountdown_ = 0;
};

SharedMemory& Shared() {
  static SharedMemory* memory = new SharedMemory;
  return *memory;
}

}  // namespace

PhysicalMemory& HostPhysicalMemory() { return Shared(); }

void FailNthSharedAllocation(unsigned n) { Shared().FailNth(n); }

void ClearMemoryFaults() {
  detail::ClearTaggedFaults();
  Shared().FailNth(0);
  FailNthPacketPool(0);
  FailNthBufferPool(0);
}

size_t LiveSharedBlocks() { return Shared().Count(); }

namespace detail {

bool AllocateDeviceView(uint32_t length, void** host, uint32_t* physical) {
  return Shared().Allocate(length, true, host, physical, true);
}

void FreeDeviceView(uint32_t length, void* host, uint32_t physical) { Shared().Free(length, true, host, physical); }

}  // namespace detail

}  // namespace kernel

void NdisMAllocateSharedMemory(NDIS_HANDLE miniportAdapterHandle, ULONG length, BOOLEAN cached,
                               PVOID* virtualAddress, PNDIS_PHYSICAL_ADDRESS physicalAddress) {
  kernel::detail::CheckCallLevel("NdisMAllocateSharedMemory");
  uint32_t physical = 0;
  *virtualAddress = nullptr;
  physicalAddress->QuadPart = 0;
  if (kernel::Shared().Allocate(length, cached != FALSE, virtualAddress, &physical)) {
    physicalAddress->u.LowPart = physical;
  }
}

void NdisMFreeSharedMemory(NDIS_HANDLE miniportAdapterHandle, ULONG length, BOOLEAN cached,
                           PVOID virtualAddress, NDIS_PHYSICAL_ADDRESS physicalAddress) {
  kernel::detail::CheckCallLevel("NdisMFreeSharedMemory");
  kernel::Shared().Free(length, cached != FALSE, virtualAddress, physicalAddress.u.LowPart);
}
