// Non-paged memory with pool tags, shared memory a bus master can reach
// (32-bit physical addresses), and the memory helpers of NDIS.
#pragma once

#include <cstring>

#include "platform/kernel/ndis/ndis_types.h"

// A pool tag from its four characters, in memory order ("6A01").
constexpr ULONG MakePoolTag(const char (&text)[5]) {
  return static_cast<ULONG>(static_cast<UCHAR>(text[0])) |
         static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8 |
         static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16 |
         static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24;
}

// The memory is not zero-filled (callers clear it, as on NDIS).
NDIS_STATUS NdisAllocateMemoryWithTag(PVOID* virtualAddress, UINT length, ULONG tag);
void NdisFreeMemory(PVOID virtualAddress, UINT length, UINT memoryFlags);

// Physically contiguous memory at a 32-bit, page-aligned physical address;
// *virtualAddress is null when it cannot be had.
void NdisMAllocateSharedMemory(NDIS_HANDLE miniportAdapterHandle, ULONG length, BOOLEAN cached,
                               PVOID* virtualAddress, PNDIS_PHYSICAL_ADDRESS physicalAddress);
// Freed with the arguments it was allocated with.
void NdisMFreeSharedMemory(NDIS_HANDLE miniportAdapterHandle, ULONG length, BOOLEAN cached,
                           PVOID virtualAddress, NDIS_PHYSICAL_ADDRESS physicalAddress);

inline void NdisZeroMemory(PVOID destination, ULONG length) { std::memset(destination, 0, length); }
inline void NdisMoveMemory(PVOID destination, const void* source, ULONG length) {
  std::memmove(destination, source, length);
}
inline void NdisFillMemory(PVOID destination, ULONG length, UCHAR fill) {
  std::memset(destination, fill, length);
}
