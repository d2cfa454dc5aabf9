// Host side of the environment's memory: fault injection and the record of
// what is allocated (tests read it to find leaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kernel {

// The n-th NdisAllocateMemoryWithTag from now on (1 = the next) fails.
void FailNthAllocation(unsigned n);
// Every allocation with `tag` fails until cleared.
void FailAllocationsWithTag(uint32_t tag);
// The n-th NdisMAllocateSharedMemory from now on fails.
void FailNthSharedAllocation(unsigned n);
// The n-th packet pool / buffer pool created from now on fails (0 clears).
void FailNthPacketPool(unsigned n);
void FailNthBufferPool(unsigned n);
void ClearMemoryFaults();

struct Allocation {
  const void* Address;
  size_t Length;
  uint32_t Tag;
};
std::vector<Allocation> LiveAllocations();
size_t LiveSharedBlocks();

}  // namespace kernel
