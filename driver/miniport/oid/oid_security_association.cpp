// The security OID cases around the association: the association
// information (the own element a supplicant wants used, and the answer of
// what the last association request and response carried), the PMKID list
// and the test indications. Every record is checked against the buffer
// before it is read.
#include <cstring>

#include "driver/hal/rate/rate_state.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_state.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/security/security_pmkid.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// NDIS_802_11_ASSOCIATION_INFORMATION, the 40-byte fixed part.
#pragma pack(push, 1)
struct AssociationInformation {
  // Set to 40 by the query: the fixed part alone. The elements behind it are counted by
  // RequestIELength and ResponseIELength.
  ULONG Length;
  USHORT AvailableRequestFixedIEs;
  USHORT RequestCapabilities;
  USHORT RequestListenInterval;
  UCHAR CurrentApAddress[6];
  ULONG RequestIELength;
  // Both offsets count from the start of the record, so request elements placed right behind the
  // fixed part have offset 40.
  ULONG OffsetRequestIEs;
  USHORT AvailableResponseFixedIEs;
  USHORT ResponseCapabilities;
  USHORT ResponseStatusCode;
  USHORT ResponseAssociationId;
  ULONG ResponseIELength;
  ULONG OffsetResponseIEs;
};
#pragma pack(pop)
// The set path reads its two fields from the raw buffer by offsetof, so a field that moved would
// silently read other bytes. These checks stop the build instead.
static_assert(sizeof(AssociationInformation) == 40);
static_assert(offsetof(AssociationInformation, RequestIELength) == 16);
static_assert(offsetof(AssociationInformation, OffsetRequestIEs) == 20);
static_assert(offsetof(AssociationInformation, AvailableResponseFixedIEs) == 24);
static_assert(offsetof(AssociationInformation, ResponseCapabilities) == 26);
static_assert(offsetof(AssociationInformation, ResponseIELength) == 32);
static_assert(offsetof(AssociationInformation, OffsetResponseIEs) == 36);

// Flags for the fixed request fields that hold a value. Bit 0x02 is not among them, and the query
// leaves RequestListenInterval at 0.
constexpr USHORT kRequestFixedCapabilities = 0x01;
constexpr USHORT kRequestFixedCurrentAp = 0x04;
constexpr USHORT kResponseFixedAll = 0x07;  // capabilities, status code, association id
constexpr ULONG kElementHeader = 2;
// The length field of an element is one byte, which bounds its body.
constexpr ULONG kMaxElementBody = 255;
constexpr ULONG kSupportedRatesMax = 8;

// NDIS_802_11_TEST: Length, Type, data from offset 8.
constexpr ULONG kTestHeader = 8;
constexpr ULONG kTestAuthenticationEvent = 1;
constexpr ULONG kTestRssiTrigger = 2;
constexpr ULONG kTestRssiBytes = 4;

const UCHAR* Bytes(const OidSet* Set) { return static_cast<const UCHAR*>(Set->InformationBuffer); }

// Copies the bytes instead of dereferencing a ULONG pointer, since a position in the caller's
// buffer need not be aligned. The caller must have checked that four bytes are there.
ULONG UlongAt(const UCHAR* p) {
  ULONG v;
  NdisMoveMemory(&v, p, sizeof v);
  return v;
}

// Appends one element to the answer when it fits; its size, else 0.
ULONG PutElement(UCHAR* At, ULONG Room, UCHAR Id, const UCHAR* Body, ULONG Length) {
  // The test on Length comes first so that the sum after it cannot wrap. With Room 7, a 6-byte
  // body needs 8 bytes: nothing is written and 0 comes back, which callers can add to their
  // running length without a test.
  if (Length > kMaxElementBody || kElementHeader + Length > Room) return 0;
  At[0] = Id;
  At[1] = static_cast<UCHAR>(Length);
  // An empty body still yields the 2-byte header and a size of 2; Body may be null then.
  if (Length != 0) NdisMoveMemory(At + kElementHeader, Body, Length);
  return kElementHeader + Length;
}

// The rates of the association request's supported-rates element: the
// same choice and split as the request builder's.
void RequestRates(const AdapterContext* Adapter, const UCHAR** Rates, ULONG* Count) {
  const ULONG count = MacAssociationRequestRates(Adapter, Rates);
  // Only in G mode is a long list cut: 12 rates become the first 8. In other modes the count
  // passes unchanged.
  const bool split = Adapter->CurrentWirelessMode == kWirelessModeG && count > kSupportedRatesMax;
  *Count = split ? kSupportedRatesMax : count;
}

// Appends the elements behind a 40-byte gap while the fixed part is gathered in a local, then
// copies that local into the gap once lengths and offsets are known.
void QueryAssociationInformation(AdapterContext* Adapter, OidQuery* Query) {
  // Query->Source still points here after the return, so the storage has to outlive this function.
  // Each query overwrites the previous answer.
  UCHAR* answer = Adapter->AssociationInformationAnswer;
  const ULONG room = sizeof Adapter->AssociationInformationAnswer;
  NdisZeroMemory(answer, room);
  AssociationInformation info{};
  info.Length = sizeof info;
  info.AvailableRequestFixedIEs = kRequestFixedCapabilities | kRequestFixedCurrentAp;
  info.RequestCapabilities = Adapter->AssocCapability;
  NdisMoveMemory(info.CurrentApAddress, Adapter->CurrentBssid, 6);
  info.OffsetRequestIEs = sizeof info;

  // A link that is still up during a reassociation does not count as linked, because AssocState is
  // not none. The response fields then stay zero and only the request part is answered.
  const bool linked = Adapter->AssocState == kAssocStateNone && (Adapter->LinkUp || Adapter->IbssLinkUp);
  const bool associating =
      Adapter->AssocState == kAssocStateAssociating || Adapter->AssocState == kAssocStateReassociating;
  ULONG used = sizeof info;
  if (linked || associating) {
    const ULONG ssidLength = Adapter->CurrentSsid.Length <= kSsidMaxLength ? Adapter->CurrentSsid.Length
                                                                           : kSsidMaxLength;
    // used is both the answer's length so far and the next write position. With a 4-byte SSID, 8
    // rates and a 20-byte own body it goes 40, 46, 56, 78, giving RequestIELength 38 and
    // OffsetResponseIEs 78.
    used += PutElement(answer + used, room - used, kEidSsid, Adapter->CurrentSsid.Bytes, ssidLength);
    const UCHAR* rates = nullptr;
    ULONG rateCount = 0;
    RequestRates(Adapter, &rates, &rateCount);
    used += PutElement(answer + used, room - used, kEidSupportedRates, rates, rateCount);
    // A stored length larger than its array counts as 0, so the copy never reads past the array.
    const ULONG own = Adapter->OwnSecurityElementLength <= sizeof Adapter->OwnSecurityElement
                          ? Adapter->OwnSecurityElementLength
                          : 0;
    // The stored body has no header, so the element id is chosen here from the current WPA2 flag.
    used += PutElement(answer + used, room - used, Adapter->Wpa2Enabled ? kRsnElementId : kWpaElementId,
                       Adapter->OwnSecurityElement, own);
  }
  info.RequestIELength = used - sizeof info;
  if (linked) {
    info.AvailableResponseFixedIEs = kResponseFixedAll;
    info.ResponseCapabilities = Adapter->AssocInfoCapability;
    info.ResponseStatusCode = Adapter->AssocInfoStatus;
    info.ResponseAssociationId = Adapter->AssocInfoAid;
    info.OffsetResponseIEs = used;
    const ULONG start = used;
    const ULONG rates = Adapter->AssocInfoRateCount <= kConnectionRateRoom ? Adapter->AssocInfoRateCount
                                                                           : kConnectionRateRoom;
    used += PutElement(answer + used, room - used, kEidSupportedRates, Adapter->AssocInfoRates, rates);
    info.ResponseIELength = used - start;
  }
  NdisMoveMemory(answer, &info, sizeof info);
  Query->Source = answer;
  Query->Length = used;
}

// The own element from the first request element of the record: its body
// (after the 2-byte element header) of RequestIELength - 2 bytes. A record
// whose elements lie outside the buffer, or a body longer than an element
// can carry, is refused and changes nothing.
void SetAssociationInformation(AdapterContext* Adapter, OidSet* Set) {
  if (Set->InformationBufferLength < sizeof(AssociationInformation)) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = sizeof(AssociationInformation);
    return;
  }
  const ULONG length = UlongAt(Bytes(Set) + offsetof(AssociationInformation, RequestIELength));
  const ULONG offset = UlongAt(Bytes(Set) + offsetof(AssociationInformation, OffsetRequestIEs));
  // No request elements: the stored element is kept and Status is left as it was.
  if (length == 0) return;
  // The order matters: length must be at least 2 before 2 is subtracted, and offset must lie
  // within the buffer before it is subtracted from the buffer length. Subtracting avoids a sum
  // that could wrap. In a 100-byte buffer with offset 40, length 60 passes and 61 is refused.
  if (length < kElementHeader || length - kElementHeader > kMaxElementBody ||
      length - kElementHeader > sizeof Adapter->OwnSecurityElement ||
      offset > Set->InformationBufferLength || length > Set->InformationBufferLength - offset) {
    Set->Status = NDIS_STATUS_INVALID_DATA;
    return;
  }
  const ULONG body = length - kElementHeader;
  // Clears the whole array so that a shorter body leaves no tail of the former one.
  NdisZeroMemory(Adapter->OwnSecurityElement, sizeof Adapter->OwnSecurityElement);
  if (body != 0) NdisMoveMemory(Adapter->OwnSecurityElement, Bytes(Set) + offset + kElementHeader, body);
  Adapter->OwnSecurityElementLength = static_cast<USHORT>(body);
}

void SetPmkidList(AdapterContext* Adapter, OidSet* Set) {
  const ULONG needed = SecPmkidListBytesNeeded(Bytes(Set), Set->InformationBufferLength);
  // A needed size of 0 is answered with the header size as the bytes needed. SecSetPmkidList gets
  // no length, so the list's extent has to be checked here.
  if (needed == 0 || needed > Set->InformationBufferLength) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = needed == 0 ? kPmkidListHeader : needed;
    return;
  }
  SecSetPmkidList(Adapter, Bytes(Set));
}

// The test indications: an authentication event relays the record's data,
// an RSSI trigger its 4-byte value.
void SetTest(AdapterContext* Adapter, OidSet* Set) {
  if (Set->InformationBufferLength < kTestHeader) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = kTestHeader;
    return;
  }
  // The type follows the 4-byte Length, which is not read; sizes come from
  // InformationBufferLength.
  const ULONG type = UlongAt(Bytes(Set) + 4);
  ULONG length = 0;
  if (type == kTestAuthenticationEvent) {
    // Cannot underflow after the header check. A buffer of exactly 8 bytes indicates zero bytes of
    // data.
    length = Set->InformationBufferLength - kTestHeader;
  } else if (type == kTestRssiTrigger) {
    if (Set->InformationBufferLength < kTestHeader + kTestRssiBytes) {
      Set->Status = NDIS_STATUS_INVALID_LENGTH;
      *Set->BytesNeeded = kTestHeader + kTestRssiBytes;
      return;
    }
    // Data beyond the four bytes is not passed on.
    length = kTestRssiBytes;
  } else {
    Set->Status = NDIS_STATUS_INVALID_DATA;
    return;
  }
  // The indication points straight into the caller's buffer without a copy; the cast is needed
  // because NDIS takes a non-const pointer.
  NdisMIndicateStatus(Adapter->MiniportHandle, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION,
                      const_cast<UCHAR*>(Bytes(Set) + kTestHeader), length);
  // NDIS expects each status indication to be followed by its completion call.
  NdisMIndicateStatusComplete(Adapter->MiniportHandle);
  *Set->BytesRead = Set->InformationBufferLength;
}

}  // namespace

// The result tells only whether the OID is handled here. FALSE leaves Query untouched.
BOOLEAN MpQuerySecurityAssociationOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_802_11_ASSOCIATION_INFORMATION:
      QueryAssociationInformation(Adapter, Query);
      return TRUE;
    case OID_802_11_TEST:
      MpAnswerUlong(Query, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// TRUE also covers refused sets, whose outcome is in Set->Status. The length gate asks for a ULONG
// only; each handler then checks the larger size its own record needs.
BOOLEAN MpSetSecurityAssociationOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_802_11_ASSOCIATION_INFORMATION:
      if (MpSetLengthPatternB(Set, sizeof(ULONG))) SetAssociationInformation(Adapter, Set);
      return TRUE;
    case OID_802_11_PMKID:
      if (MpSetLengthPatternB(Set, sizeof(ULONG))) SetPmkidList(Adapter, Set);
      return TRUE;
    case OID_802_11_TEST:
      if (MpSetLengthPatternB(Set, sizeof(ULONG))) SetTest(Adapter, Set);
      return TRUE;
    default:
      return FALSE;
  }
}
