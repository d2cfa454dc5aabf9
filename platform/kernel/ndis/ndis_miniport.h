// The miniport interface of NDIS 5.1: the driver object handed to
// DriverEntry, the characteristics record and its handler types, wrapper and
// registration calls, adapter attributes, and the calls by which a miniport
// completes sends and indicates status and received packets.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/kernel/ndis/ndis_types.h"

using NTSTATUS = NDIS_STATUS;
using UNICODE_STRING = NDIS_STRING;
using PUNICODE_STRING = UNICODE_STRING*;

// What the loader creates for a driver module.
struct DRIVER_OBJECT {
  UNICODE_STRING DriverName;  // "\Driver\<service>"
  PVOID DriverStart;          // the module's handle
};
using PDRIVER_OBJECT = DRIVER_OBJECT*;

// The entry point every driver module exports (extern "C").
using DRIVER_ENTRY = NTSTATUS (*)(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
inline constexpr const char* kDriverEntryName = "DriverEntry";

enum NDIS_MEDIUM { NdisMedium802_3 = 0, NdisMedium802_5, NdisMediumFddi, NdisMediumWan };
using PNDIS_MEDIUM = NDIS_MEDIUM*;

enum NDIS_INTERFACE_TYPE { NdisInterfaceIsa = 1, NdisInterfaceEisa = 2, NdisInterfacePci = 5 };

enum NDIS_DEVICE_PNP_EVENT {
  NdisDevicePnPEventQueryRemoved,
  NdisDevicePnPEventRemoved,
  NdisDevicePnPEventSurpriseRemoved,
  NdisDevicePnPEventQueryStopped,
  NdisDevicePnPEventStopped,
  NdisDevicePnPEventPowerProfileChanged,
  NdisDevicePnPEventMaximum
};

inline constexpr ULONG NDIS_ATTRIBUTE_BUS_MASTER = 0x00000008;
inline constexpr ULONG NDIS_ATTRIBUTE_DESERIALIZE = 0x00000020;

// Handler types.
using W_CHECK_FOR_HANG_HANDLER = BOOLEAN (*)(NDIS_HANDLE miniportAdapterContext);
using W_DISABLE_INTERRUPT_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext);
using W_ENABLE_INTERRUPT_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext);
using W_HALT_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext);
using W_HANDLE_INTERRUPT_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext);
using W_INITIALIZE_HANDLER = NDIS_STATUS (*)(PNDIS_STATUS openErrorStatus, PUINT selectedMediumIndex,
                                             PNDIS_MEDIUM mediumArray, UINT mediumArraySize,
                                             NDIS_HANDLE miniportAdapterHandle,
                                             NDIS_HANDLE wrapperConfigurationContext);
using W_ISR_HANDLER = void (*)(PBOOLEAN interruptRecognized, PBOOLEAN queueMiniportHandleInterrupt,
                               NDIS_HANDLE miniportAdapterContext);
using W_QUERY_INFORMATION_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE miniportAdapterContext, NDIS_OID oid,
                                                    PVOID informationBuffer,
                                                    ULONG informationBufferLength,
                                                    PULONG bytesWritten, PULONG bytesNeeded);
using W_RECONFIGURE_HANDLER = NDIS_STATUS (*)(PNDIS_STATUS openErrorStatus,
                                              NDIS_HANDLE miniportAdapterContext,
                                              NDIS_HANDLE wrapperConfigurationContext);
using W_RESET_HANDLER = NDIS_STATUS (*)(PBOOLEAN addressingReset, NDIS_HANDLE miniportAdapterContext);
using W_SEND_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE miniportAdapterContext, PNDIS_PACKET packet,
                                       UINT flags);
using W_SET_INFORMATION_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE miniportAdapterContext, NDIS_OID oid,
                                                  PVOID informationBuffer,
                                                  ULONG informationBufferLength, PULONG bytesRead,
                                                  PULONG bytesNeeded);
using W_TRANSFER_DATA_HANDLER = NDIS_STATUS (*)(PNDIS_PACKET packet, PUINT bytesTransferred,
                                                NDIS_HANDLE miniportAdapterContext,
                                                NDIS_HANDLE miniportReceiveContext, UINT byteOffset,
                                                UINT bytesToTransfer);
using W_RETURN_PACKET_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext, PNDIS_PACKET packet);
using W_SEND_PACKETS_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext, PPNDIS_PACKET packetArray,
                                        UINT numberOfPackets);
using W_ALLOCATE_COMPLETE_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext, PVOID virtualAddress,
                                             PNDIS_PHYSICAL_ADDRESS physicalAddress, ULONG length,
                                             PVOID context);
// The connection-oriented slots stay empty in this package; their records
// are not modelled, so their parameters are opaque.
using W_CO_CREATE_VC_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE, NDIS_HANDLE, PNDIS_HANDLE);
using W_CO_DELETE_VC_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE);
using W_CO_ACTIVATE_VC_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE, PVOID);
using W_CO_DEACTIVATE_VC_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE);
using W_CO_SEND_PACKETS_HANDLER = void (*)(NDIS_HANDLE, PPNDIS_PACKET, UINT);
using W_CO_REQUEST_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE, NDIS_HANDLE, PVOID);
using W_CANCEL_SEND_PACKETS_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext, PVOID cancelId);
using W_PNP_EVENT_NOTIFY_HANDLER = void (*)(NDIS_HANDLE miniportAdapterContext,
                                            NDIS_DEVICE_PNP_EVENT devicePnPEvent,
                                            PVOID informationBuffer, ULONG informationBufferLength);
using W_MINIPORT_SHUTDOWN_HANDLER = void (*)(PVOID shutdownContext);
using ADAPTER_SHUTDOWN_HANDLER = W_MINIPORT_SHUTDOWN_HANDLER;

// The characteristics record, NDIS 5.1 form. Two version bytes, a 16-bit
// filler and a 32-bit reserved word, then 29 handler slots in the order NDIS
// defines (13 of NDIS 3.0, 3 of 4.0, 6 of 5.0, 7 of 5.1). In its 32-bit
// layout that is 8 + 29 * 4 = 124 bytes; here each slot is a native 8-byte
// pointer, so the record is 8 + 29 * 8 bytes with the same slot order.
// The 5.0 form ends before CancelSendPacketsHandler.
struct NDIS51_MINIPORT_CHARACTERISTICS {
  UCHAR MajorNdisVersion;
  UCHAR MinorNdisVersion;
  USHORT Filler;
  UINT Reserved;
  // NDIS 3.0
  W_CHECK_FOR_HANG_HANDLER CheckForHangHandler;
  W_DISABLE_INTERRUPT_HANDLER DisableInterruptHandler;
  W_ENABLE_INTERRUPT_HANDLER EnableInterruptHandler;
  W_HALT_HANDLER HaltHandler;
  W_HANDLE_INTERRUPT_HANDLER HandleInterruptHandler;
  W_INITIALIZE_HANDLER InitializeHandler;
  W_ISR_HANDLER ISRHandler;
  W_QUERY_INFORMATION_HANDLER QueryInformationHandler;
  W_RECONFIGURE_HANDLER ReconfigureHandler;
  W_RESET_HANDLER ResetHandler;
  W_SEND_HANDLER SendHandler;
  W_SET_INFORMATION_HANDLER SetInformationHandler;
  W_TRANSFER_DATA_HANDLER TransferDataHandler;
  // NDIS 4.0
  W_RETURN_PACKET_HANDLER ReturnPacketHandler;
  W_SEND_PACKETS_HANDLER SendPacketsHandler;
  W_ALLOCATE_COMPLETE_HANDLER AllocateCompleteHandler;
  // NDIS 5.0
  W_CO_CREATE_VC_HANDLER CoCreateVcHandler;
  W_CO_DELETE_VC_HANDLER CoDeleteVcHandler;
  W_CO_ACTIVATE_VC_HANDLER CoActivateVcHandler;
  W_CO_DEACTIVATE_VC_HANDLER CoDeactivateVcHandler;
  W_CO_SEND_PACKETS_HANDLER CoSendPacketsHandler;
  W_CO_REQUEST_HANDLER CoRequestHandler;
  // NDIS 5.1
  W_CANCEL_SEND_PACKETS_HANDLER CancelSendPacketsHandler;
  W_PNP_EVENT_NOTIFY_HANDLER PnPEventNotifyHandler;
  W_MINIPORT_SHUTDOWN_HANDLER AdapterShutdownHandler;
  PVOID Reserved1;
  PVOID Reserved2;
  PVOID Reserved3;
  PVOID Reserved4;
};
using NDIS_MINIPORT_CHARACTERISTICS = NDIS51_MINIPORT_CHARACTERISTICS;
using PNDIS_MINIPORT_CHARACTERISTICS = NDIS_MINIPORT_CHARACTERISTICS*;

inline constexpr size_t kCharacteristicsHeaderBytes = 8;
inline constexpr size_t kCharacteristicsSlots51 = 29;
inline constexpr size_t kCharacteristicsSlots50 = 22;
// The record's size in its 32-bit layout, as the Windows build passes it.
inline constexpr size_t kCharacteristics51Bytes32 = kCharacteristicsHeaderBytes + kCharacteristicsSlots51 * 4;
static_assert(kCharacteristics51Bytes32 == 124);
static_assert(sizeof(NDIS51_MINIPORT_CHARACTERISTICS) ==
              kCharacteristicsHeaderBytes + kCharacteristicsSlots51 * sizeof(PVOID));
static_assert(offsetof(NDIS51_MINIPORT_CHARACTERISTICS, CheckForHangHandler) == kCharacteristicsHeaderBytes);
static_assert(offsetof(NDIS51_MINIPORT_CHARACTERISTICS, ReturnPacketHandler) ==
              kCharacteristicsHeaderBytes + 13 * sizeof(PVOID));
static_assert(offsetof(NDIS51_MINIPORT_CHARACTERISTICS, CancelSendPacketsHandler) ==
              kCharacteristicsHeaderBytes + kCharacteristicsSlots50 * sizeof(PVOID));
// Length the 5.0 form must at least have.
inline constexpr size_t kCharacteristics50Bytes =
    offsetof(NDIS51_MINIPORT_CHARACTERISTICS, CancelSendPacketsHandler);

void NdisMInitializeWrapper(PNDIS_HANDLE ndisWrapperHandle, PVOID systemSpecific1,
                            PVOID systemSpecific2, PVOID systemSpecific3);
NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE ndisWrapperHandle,
                                  PNDIS_MINIPORT_CHARACTERISTICS miniportCharacteristics,
                                  UINT characteristicsLength);
void NdisTerminateWrapper(NDIS_HANDLE ndisWrapperHandle, PVOID systemSpecific);

void NdisMSetAttributesEx(NDIS_HANDLE miniportAdapterHandle, NDIS_HANDLE miniportAdapterContext,
                          UINT checkForHangTimeInSeconds, ULONG attributeFlags,
                          NDIS_INTERFACE_TYPE adapterType);
void NdisMRegisterAdapterShutdownHandler(NDIS_HANDLE miniportHandle, PVOID shutdownContext,
                                         ADAPTER_SHUTDOWN_HANDLER shutdownHandler);
void NdisMDeregisterAdapterShutdownHandler(NDIS_HANDLE miniportHandle);

// Exactly once per packet handed to the send handler, no driver lock held.
void NdisMSendComplete(NDIS_HANDLE miniportAdapterHandle, PNDIS_PACKET packet, NDIS_STATUS status);
void NdisMIndicateStatus(NDIS_HANDLE miniportAdapterHandle, NDIS_STATUS generalStatus,
                         PVOID statusBuffer, UINT statusBufferSize);
void NdisMIndicateStatusComplete(NDIS_HANDLE miniportAdapterHandle);
// Packets with status SUCCESS come back through the return-packet handler
// once the protocol is done with them (at once when it keeps none); with
// RESOURCES the miniport owns them again when the call returns.
void NdisMIndicateReceivePacket(NDIS_HANDLE miniportAdapterHandle, PPNDIS_PACKET receivePackets,
                                UINT numberOfPackets);

// Records an entry of the system event log (readable by tests).
void NdisWriteErrorLogEntry(NDIS_HANDLE ndisAdapterHandle, NDIS_ERROR_CODE errorCode,
                            ULONG numberOfErrorValues, ...);
