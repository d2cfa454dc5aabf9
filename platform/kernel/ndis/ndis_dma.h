// Bus-master DMA set-up of a miniport: scatter-gather DMA, and map
// registers where scatter-gather DMA is refused, with the physical mapping
// of a buffer through one of them. What the environment grants is set by
// the host (dma_control.h).
#pragma once

#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_types.h"

// Address widths of a map-register request.
inline constexpr UCHAR NDIS_DMA_24BITS = 0;
inline constexpr UCHAR NDIS_DMA_32BITS = 1;
inline constexpr UCHAR NDIS_DMA_64BITS = 2;

// NDIS_STATUS_SUCCESS, or NDIS_STATUS_RESOURCES when refused.
NDIS_STATUS NdisMInitializeScatterGatherDma(NDIS_HANDLE miniportAdapterHandle,
                                            BOOLEAN dma64BitAddresses,
                                            ULONG maximumPhysicalMapping);
// NDIS_STATUS_SUCCESS, or NDIS_STATUS_RESOURCES when refused.
NDIS_STATUS NdisMAllocateMapRegisters(NDIS_HANDLE miniportAdapterHandle, UINT dmaChannel,
                                      UCHAR dmaSize, ULONG baseMapRegistersNeeded,
                                      ULONG maximumPhysicalMapping);
void NdisMFreeMapRegisters(NDIS_HANDLE miniportAdapterHandle);

// One physically contiguous piece of a mapped buffer.
struct NDIS_PHYSICAL_ADDRESS_UNIT {
  NDIS_PHYSICAL_ADDRESS PhysicalAddress;
  UINT Length;
};
using PNDIS_PHYSICAL_ADDRESS_UNIT = NDIS_PHYSICAL_ADDRESS_UNIT*;

// Maps the buffer through map register `physicalMapRegister` for a
// transfer to the device (writeToDevice) or from it: the device sees the
// buffer's bytes at the addresses written to the array (*arraySize pieces;
// 0 when the register is not held or the buffer is longer than its largest
// mapping). Each register a buffer is mapped through is completed before
// it maps another.
void NdisMStartBufferPhysicalMapping(NDIS_HANDLE miniportAdapterHandle, PNDIS_BUFFER buffer,
                                     ULONG physicalMapRegister, BOOLEAN writeToDevice,
                                     PNDIS_PHYSICAL_ADDRESS_UNIT physicalAddressArray,
                                     PUINT arraySize);
// Ends the mapping; for a transfer from the device the buffer then holds
// what the device wrote.
void NdisMCompleteBufferPhysicalMapping(NDIS_HANDLE miniportAdapterHandle, PNDIS_BUFFER buffer,
                                        ULONG physicalMapRegister);
