// MpQueryInformation: the common frame of every query (both counts 0, no
// answer while the card is gone) and the dispatch on the OID. An OID
// without a case answers NDIS_STATUS_NOT_SUPPORTED with nothing written.
#include "driver/miniport/adapter.h"
#include "driver/miniport/oid_query.h"
#include "driver/miniport/vendor_oids.h"

NDIS_STATUS MpQueryInformation(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                               PVOID InformationBuffer, ULONG InformationBufferLength,
                               PULONG BytesWritten, PULONG BytesNeeded) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  *BytesWritten = 0;
  *BytesNeeded = 0;
  if (Adapter->SurpriseRemoved) return NDIS_STATUS_NOT_ACCEPTED;

  switch (Oid) {
    case OID_ZX_EVENT_LOG:
      return MpQueryEventLog(Adapter, InformationBuffer, InformationBufferLength, BytesWritten,
                             BytesNeeded);
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
}
