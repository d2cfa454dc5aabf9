// Bus-master DMA set-up of a miniport: scatter-gather DMA, and map
// registers where scatter-gather DMA is refused. What the environment
// grants is set by the host (dma_control.h).
#pragma once

#include "platform/kernel/ndis_types.h"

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
