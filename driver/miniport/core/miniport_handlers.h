// The NDIS handlers of the miniport and the driver-wide registration state.
#pragma once

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/ndis/ndis.h"

// 1 when the registration as NDIS 5.1 succeeded, 0 after the fallback to
// 5.0. Written once, in DriverEntry.
extern "C" UCHAR NdisVersionIs51;

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

// Passive level. Brings the adapter up: the record, its settings and
// resources, the chip, the radio and the first network activity. Selects
// the 802.3 medium; on failure everything obtained is given back and the
// failing step's status returned.
NDIS_STATUS MpInitialize(PNDIS_STATUS OpenErrorStatus, PUINT SelectedMediumIndex,
                         PNDIS_MEDIUM MediumArray, UINT MediumArraySize,
                         NDIS_HANDLE MiniportAdapterHandle, NDIS_HANDLE WrapperConfigurationContext);
// Passive level. Stops the adapter and frees it once every reference is
// back (indicated packets, timer callbacks, queued work).
void MpHalt(NDIS_HANDLE MiniportAdapterContext);
// The system shuts down: passive level, or a high level after a crash.
// Leaves the chip armed to wake the system (board type 2 with
// Enable_S5_WOL on) or stopped with the radio off. The context is the
// adapter. NDIS does not use the adapter afterwards.
void MpShutdown(PVOID ShutdownContext);
// Dispatch level, every 2 s: the periodic steps of the whole driver in
// their fixed order; TRUE when the transmit side hangs and NDIS is to
// reset the adapter.
BOOLEAN MpCheckForHang(NDIS_HANDLE MiniportAdapterContext);
// Dispatch level. Resets the chip and starts it again as it was (address,
// default keys, basic rates, network type, wireless mode, home channel)
// after completing every packet it held; NDIS_STATUS_RESET_IN_PROGRESS
// while another reset holds the chip. *AddressingReset is TRUE: NDIS sets
// the packet filter, multicast list and lookahead again afterwards.
NDIS_STATUS MpReset(PBOOLEAN AddressingReset, NDIS_HANDLE MiniportAdapterContext);
// The same reset for the resume timer after a return to full power, with
// the periodic timers started again.
void MpResetHardware(AdapterContext* Adapter);

void MpSendPackets(NDIS_HANDLE MiniportAdapterContext, PPNDIS_PACKET PacketArray,
                   UINT NumberOfPackets);
void MpCancelSendPackets(NDIS_HANDLE MiniportAdapterContext, PVOID CancelId);
void MpReturnPacket(NDIS_HANDLE MiniportAdapterContext, PNDIS_PACKET Packet);
void MpPnPEventNotify(NDIS_HANDLE MiniportAdapterContext, NDIS_DEVICE_PNP_EVENT DevicePnPEvent,
                      PVOID InformationBuffer, ULONG InformationBufferLength);

// The traffic-dependent power-save switch; caller holds AdapterLock.
void MpTrafficPowerSaveSwitch(AdapterContext* Adapter);
// Indicates a status (media connect or disconnect) to NDIS with no buffer,
// then the status completion. Caller holds no driver lock.
void MpIndicateStatus(AdapterContext* Adapter, NDIS_STATUS Status);
