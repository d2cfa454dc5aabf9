// The PnP event handler and the status indication to NDIS.
#include "driver/miniport/core/adapter_flags.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/miniport/core/miniport_handlers.h"

// Records a surprise removal in the adapter's flag, ignoring other PnP events, and passes status
// changes up to NDIS.
void MpPnPEventNotify(NDIS_HANDLE MiniportAdapterContext, NDIS_DEVICE_PNP_EVENT DevicePnPEvent,
                      PVOID InformationBuffer, ULONG InformationBufferLength) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  if (DevicePnPEvent == NdisDevicePnPEventSurpriseRemoved) MpSetFlag(Adapter->SurpriseRemoved);
}

// The transmit power reset comes before NDIS hears of the status, which carries no data buffer.
void MpIndicateStatus(AdapterContext* Adapter, NDIS_STATUS Status) {
  HalResetRateTxPower(Adapter);
  NdisMIndicateStatus(Adapter->MiniportHandle, Status, nullptr, 0);
  NdisMIndicateStatusComplete(Adapter->MiniportHandle);
}
