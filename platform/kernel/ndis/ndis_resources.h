// The adapter's bus resources as a miniport obtains them: the resource list
// of its PCI function, the I/O port range and the memory window. Fault
// controls and the record of live registrations and mappings are for tests.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

// Descriptor kinds of a partial resource list.
inline constexpr UCHAR CmResourceTypePort = 1;
inline constexpr UCHAR CmResourceTypeInterrupt = 2;
inline constexpr UCHAR CmResourceTypeMemory = 3;
inline constexpr UCHAR CmResourceShareShared = 3;
inline constexpr USHORT CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE = 0;

struct CM_PARTIAL_RESOURCE_DESCRIPTOR {
  UCHAR Type;
  UCHAR ShareDisposition;
  USHORT Flags;
  union {
    struct {
      NDIS_PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Port;
    struct {
      ULONG Level;
      ULONG Vector;
      ULONG_PTR Affinity;
    } Interrupt;
    struct {
      NDIS_PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Memory;
  } u;
};
using PCM_PARTIAL_RESOURCE_DESCRIPTOR = CM_PARTIAL_RESOURCE_DESCRIPTOR*;

struct CM_PARTIAL_RESOURCE_LIST {
  USHORT Version;
  USHORT Revision;
  ULONG Count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
};
using NDIS_RESOURCE_LIST = CM_PARTIAL_RESOURCE_LIST;
using PNDIS_RESOURCE_LIST = NDIS_RESOURCE_LIST*;

// A PCI function reports three descriptors: port range, interrupt, memory.
inline constexpr UINT kAdapterResourceDescriptors = 3;
inline constexpr UINT kAdapterResourceListBytes =
    offsetof(CM_PARTIAL_RESOURCE_LIST, PartialDescriptors) +
    kAdapterResourceDescriptors * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
// The miniport queries into a 184-byte buffer; the full list must fit.
static_assert(kAdapterResourceListBytes <= 184);

// Fills `resourceList` (of *bufferSize bytes) with the resources of the
// function the adapter decodes. A buffer too small for the list gives
// NDIS_STATUS_RESOURCES with *bufferSize set to the bytes needed.
void NdisMQueryAdapterResources(PNDIS_STATUS status, NDIS_HANDLE wrapperConfigurationContext,
                                PNDIS_RESOURCE_LIST resourceList, PUINT bufferSize);

// Registers ports [initialPort, initialPort + numberOfPorts), which must lie
// in the function's I/O window; *portOffset is the port to address them by.
NDIS_STATUS NdisMRegisterIoPortRange(PVOID* portOffset, NDIS_HANDLE miniportAdapterHandle,
                                     UINT initialPort, UINT numberOfPorts);
void NdisMDeregisterIoPortRange(NDIS_HANDLE miniportAdapterHandle, UINT initialPort,
                                UINT numberOfPorts, PVOID portOffset);

// Maps `length` bytes of the function's memory window from `physicalAddress`.
NDIS_STATUS NdisMMapIoSpace(PVOID* virtualAddress, NDIS_HANDLE miniportAdapterHandle,
                            NDIS_PHYSICAL_ADDRESS physicalAddress, UINT length);
void NdisMUnmapIoSpace(NDIS_HANDLE miniportAdapterHandle, PVOID virtualAddress, UINT length);

namespace kernel {

// The next call of the kind fails with NDIS_STATUS_RESOURCES.
void FailNextResourceQuery();
void FailNextPortRegistration();
void FailNextIoSpaceMapping();
// The next resource list leaves out the descriptors of `resourceType`
// (CmResourceTypePort, ...), as for a function the bus gave no such
// resource.
void OmitFromNextResourceList(UCHAR resourceType);
void ClearResourceFaults();

// Port ranges registered and memory windows mapped, not yet given back.
size_t LivePortRanges();
size_t LiveIoSpaceMappings();

}  // namespace kernel
