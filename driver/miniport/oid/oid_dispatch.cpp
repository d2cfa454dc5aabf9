// MpQueryInformation and MpSetInformation: the common frame of every
// request and the dispatch over the family tables.
//
// Query: both counts 0; nothing while the card is gone (NOT_ACCEPTED);
// the first family with a case answers, an OID without a case is
// NOT_SUPPORTED with nothing written; an answer the case only chose is
// copied out whole or, when the buffer is shorter, refused with
// BUFFER_TOO_SHORT and the bytes needed.
//
// Set: both counts 0; while the card is gone a set is refused in D0, and
// in a lower power state the card-gone reading is dropped (it was taken
// while the device was powered down); while the vendor priority window is
// open the operating system's security sets are accepted and ignored; an
// OID without a case is INVALID_OID; a success whose case left BytesRead
// at 0 reads the whole buffer.
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/oid/oid_dispatch.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/bssid_list.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

constexpr OidQueryFamily kQueryFamilies[] = {
    MpQueryGeneralOid,
    MpQueryPnpOid,
    MpQueryStatisticsOid,
    MpQueryEventLogOid,
    MpQueryBssidListOid,
    MpQuerySecurityOid,
    MpQuerySecurityAssociationOid,
    MpQueryAssociationOid,
    MpQueryVendorConfigOid,
    MpQueryVendorDiagnosticsOid,
    MpQueryVendorModeOid,
};

constexpr OidSetFamily kSetFamilies[] = {
    MpSetGeneralOid,
    MpSetPnpOid,
    MpSetBssidListOid,
    MpSetSecurityOid,
    MpSetSecurityAssociationOid,
    MpSetAssociationOid,
    MpSetVendorConfigOid,
    MpSetVendorDiagnosticsOid,
    MpSetVendorModeOid,
};

// The operating system's security sets that the priority window holds off.
bool HeldOffByPriorityWindow(NDIS_OID Oid) {
  return Oid == OID_802_11_WEP_STATUS || Oid == OID_802_11_AUTHENTICATION_MODE ||
         Oid == OID_802_11_ADD_KEY;
}

}  // namespace

NDIS_STATUS MpQueryInformation(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                               PVOID InformationBuffer, ULONG InformationBufferLength,
                               PULONG BytesWritten, PULONG BytesNeeded) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  *BytesWritten = 0;
  *BytesNeeded = 0;
  if (MpFlagSet(Adapter->SurpriseRemoved)) return NDIS_STATUS_NOT_ACCEPTED;

  OidQuery query{Oid, InformationBuffer, InformationBufferLength, BytesWritten, BytesNeeded,
                 NDIS_STATUS_SUCCESS, TRUE, nullptr, sizeof(ULONG), 0, {}};
  query.Source = &query.Value;
  bool handled = false;
  for (OidQueryFamily family : kQueryFamilies) {
    if (family(Adapter, &query)) {
      handled = true;
      break;
    }
  }
  if (!handled) return NDIS_STATUS_NOT_SUPPORTED;
  if (!query.CopyOut || query.Status != NDIS_STATUS_SUCCESS) return query.Status;

  // A missing buffer holds nothing, whatever length comes with it.
  const ULONG room = InformationBuffer == nullptr ? 0 : InformationBufferLength;
  if (room < query.Length) {
    *BytesNeeded = query.Length;
    return NDIS_STATUS_BUFFER_TOO_SHORT;
  }
  *BytesWritten = query.Length;
  if (query.Length != 0) NdisMoveMemory(InformationBuffer, query.Source, query.Length);
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS MpSetInformation(NDIS_HANDLE MiniportAdapterContext, NDIS_OID Oid,
                             PVOID InformationBuffer, ULONG InformationBufferLength,
                             PULONG BytesRead, PULONG BytesNeeded) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  *BytesRead = 0;
  *BytesNeeded = 0;
  if (MpFlagSet(Adapter->SurpriseRemoved)) {
    if (Adapter->DevicePowerState == NdisDeviceStateD0) return NDIS_STATUS_NOT_ACCEPTED;
    MpClearFlag(Adapter->SurpriseRemoved);
  }

  if (Adapter->VendorPriorityFlag && HeldOffByPriorityWindow(Oid)) {
    *BytesRead = InformationBufferLength;
    return NDIS_STATUS_SUCCESS;
  }

  OidSet set{Oid, InformationBuffer, InformationBufferLength, BytesRead, BytesNeeded,
             NDIS_STATUS_SUCCESS};
  bool handled = false;
  for (OidSetFamily family : kSetFamilies) {
    if (family(Adapter, &set)) {
      handled = true;
      break;
    }
  }
  if (!handled) return NDIS_STATUS_INVALID_OID;
  if (set.Status == NDIS_STATUS_SUCCESS && *BytesRead == 0) *BytesRead = InformationBufferLength;
  return set.Status;
}

BOOLEAN MpSetLengthPatternA(OidSet* Set, ULONG Needed) {
  if (MpSetLengthPatternB(Set, Needed)) return TRUE;
  *Set->BytesNeeded = Needed;
  return FALSE;
}

BOOLEAN MpSetLengthPatternB(OidSet* Set, ULONG Needed) {
  if (Set->InformationBuffer != nullptr && Set->InformationBufferLength >= Needed) return TRUE;
  Set->Status = NDIS_STATUS_INVALID_LENGTH;
  return FALSE;
}

ULONG MpSetBufferUlong(const OidSet* Set) {
  ULONG value;
  NdisMoveMemory(&value, Set->InformationBuffer, sizeof value);
  return value;
}

void MpAnswerUlong(OidQuery* Query, ULONG Value) {
  Query->Value = Value;
  Query->Source = &Query->Value;
  Query->Length = sizeof(ULONG);
}

void MpAnswerBytes(OidQuery* Query, const void* Source, ULONG Length) {
  Query->Source = Source;
  Query->Length = Length;
}
