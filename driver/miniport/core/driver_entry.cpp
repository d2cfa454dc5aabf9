// DriverEntry: registration as a deserialized bus-master 802.3 miniport,
// as NDIS 5.1 where the system accepts it and as NDIS 5.0 otherwise.
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/oid/oid_dispatch.h"

extern "C" {
// Stays 0 unless the first NdisMRegisterMiniport call in DriverEntry succeeds, so 0 stands both
// for a 5.0 registration and for none at all.
UCHAR NdisVersionIs51 = 0;
}

namespace {

constexpr UCHAR kNdisMajorVersion = 5;
constexpr UCHAR kNdisMinorVersion51 = 1;
constexpr UCHAR kNdisMinorVersion50 = 0;

// The handler slots this driver fills; all others stay empty.
void MpFillHandlers(NDIS_MINIPORT_CHARACTERISTICS* Characteristics) {
  Characteristics->CheckForHangHandler = MpCheckForHang;
  // MpProgramBeaconTiming also calls this pair directly, to keep the chip's interrupt off while
  // register page 1 is selected.
  Characteristics->DisableInterruptHandler = MpDisableInterrupt;
  Characteristics->EnableInterruptHandler = MpEnableInterrupt;
  Characteristics->HaltHandler = MpHalt;
  Characteristics->HandleInterruptHandler = MpHandleInterrupt;
  Characteristics->InitializeHandler = MpInitialize;
  Characteristics->ISRHandler = MpIsr;
  Characteristics->QueryInformationHandler = MpQueryInformation;
  Characteristics->SetInformationHandler = MpSetInformation;
  Characteristics->ResetHandler = MpReset;
  Characteristics->ReturnPacketHandler = MpReturnPacket;
  // No SendHandler is filled in, so NDIS passes every send through this slot, as an array of
  // packets.
  Characteristics->SendPacketsHandler = MpSendPackets;
  Characteristics->CancelSendPacketsHandler = MpCancelSendPackets;
  Characteristics->PnPEventNotifyHandler = MpPnPEventNotify;
  Characteristics->AdapterShutdownHandler = MpShutdown;
}

}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  NDIS_HANDLE wrapper = nullptr;
  NdisMInitializeWrapper(&wrapper, DriverObject, RegistryPath, nullptr);
  // NdisMInitializeWrapper returns no status; a handle still null is the only sign of failure, and
  // there is then no wrapper to terminate.
  if (wrapper == nullptr) return NDIS_STATUS_FAILURE;

  NDIS_MINIPORT_CHARACTERISTICS characteristics;
  // The structure lives on the stack, so without this the slots MpFillHandlers leaves alone would
  // hold stray values that NDIS could take for handlers.
  NdisZeroMemory(&characteristics, sizeof characteristics);
  characteristics.MajorNdisVersion = kNdisMajorVersion;
  characteristics.MinorNdisVersion = kNdisMinorVersion51;
  MpFillHandlers(&characteristics);

  NDIS_STATUS status = NdisMRegisterMiniport(wrapper, &characteristics, sizeof characteristics);
  if (status == NDIS_STATUS_SUCCESS) {
    NdisVersionIs51 = 1;
    return status;
  }

  // Only the minor version changes for the second attempt; the handlers and the length passed stay
  // the same. If this fails too, its status is what DriverEntry returns, and the driver does not
  // load.
  characteristics.MinorNdisVersion = kNdisMinorVersion50;
  status = NdisMRegisterMiniport(wrapper, &characteristics, sizeof characteristics);
  NdisVersionIs51 = 0;
  // Nothing is registered: give the wrapper back.
  if (status != NDIS_STATUS_SUCCESS) NdisTerminateWrapper(wrapper, nullptr);
  return status;
}
