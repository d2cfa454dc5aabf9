// Port I/O and PCI configuration space, routed to the attached PCI function
// whose I/O window holds the port (or that the adapter handle owns).
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

void NdisRawReadPortUchar(ULONG_PTR port, PUCHAR data);
void NdisRawReadPortUshort(ULONG_PTR port, PUSHORT data);
void NdisRawReadPortUlong(ULONG_PTR port, PULONG data);
void NdisRawWritePortUchar(ULONG_PTR port, UCHAR data);
void NdisRawWritePortUshort(ULONG_PTR port, USHORT data);
void NdisRawWritePortUlong(ULONG_PTR port, ULONG data);

// Bytes transferred (fewer on a short transfer).
ULONG NdisReadPciSlotInformation(NDIS_HANDLE ndisAdapterHandle, ULONG slotNumber, ULONG offset,
                                 PVOID buffer, ULONG length);
ULONG NdisWritePciSlotInformation(NDIS_HANDLE ndisAdapterHandle, ULONG slotNumber, ULONG offset,
                                  PVOID buffer, ULONG length);
