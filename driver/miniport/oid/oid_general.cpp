// The general and 802.3 OID cases: what the driver reports about itself,
// the receive filter (packet filter, lookahead, multicast list) and the
// values NDIS sets that are only stored.
#include <algorithm>

#include "driver/hal/rate/rate_state.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/oid_supported_list.h"
#include "driver/miniport/oid/packet_filter.h"
#include "driver/miniport/core/vendor_description.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// Answers the general and 802.3 queries and applies the matching sets, each through one switch
// that returns FALSE for an OID it does not know so that the dispatcher tries the next family.
// Query cases choose a value or a pointer with a length and leave size check and copying to the
// dispatcher. Set cases report through Status and BytesRead. Changes to the packet filter and
// multicast list take AdapterLock around the store and the programming that follows; the other
// sets just store what they were given.
constexpr ULONG kEthernetHeaderBytes = 14;
constexpr ULONG kHardwareStatusReady = 0;
constexpr ULONG kMedium802_3 = 0;
constexpr ULONG kVendorDriverVersion = 0x00050056;
constexpr USHORT kNdisDriverVersion = 0x0500;
constexpr ULONG kMacOptions = NDIS_MAC_OPTION_COPY_LOOKAHEAD_DATA |
                              NDIS_MAC_OPTION_TRANSFERS_NOT_PEND | NDIS_MAC_OPTION_NO_LOOPBACK;
constexpr ULONG kMaximumSendPackets = 10;
constexpr ULONG kMediaCapabilities = NDIS_MEDIA_CAP_TRANSMIT | NDIS_MEDIA_CAP_RECEIVE;
constexpr ULONG kLinkSpeedPerRateUnit = 5000;  // 500 kb/s in 100 b/s units
constexpr ULONG kMulticastAddressBytes = 6;
constexpr UCHAR kNetworkTypeInfrastructure = 1;

// Linked: the data rate, the one saved as a survey began while it runs;
// otherwise the best the current rate set offers in the wireless mode.
ULONG LinkSpeedRate(AdapterContext* Adapter) {
  // Either kind of link counts, infrastructure or IBSS; the rate is in units of 500 kb/s.
  if (Adapter->LinkUp || Adapter->IbssLinkUp) {
    return Adapter->SurveyRunning ? Adapter->Survey.SavedTxRate : Adapter->CurrentTxRate;
  }
  return HalGetHighestRate(Adapter, Adapter->CurrentWirelessMode, Adapter->BssRates, Adapter->BssRateCount);
}

// Outside infrastructure mode, an IBSS that is chosen and connected counts as connected whatever
// MediaStatus says. Otherwise only the exact connect status does, and any other value reads as
// disconnected.
ULONG MediaConnectStatus(const AdapterContext* Adapter) {
  if (Adapter->NetworkType != kNetworkTypeInfrastructure && Adapter->IbssChosen &&
      Adapter->ConnectedOnIBSS)
    return NdisMediaStateConnected;
  return Adapter->MediaStatus == NDIS_STATUS_MEDIA_CONNECT ? NdisMediaStateConnected
                                                           : NdisMediaStateDisconnected;
}

// 0 stands for not set yet: the first query fills in the largest payload and stores it, so a query
// can write this field. With a MaxPktSize of 1514 that is 1500. Setting the lookahead to 0 brings
// this default back at the next query.
ULONG CurrentLookahead(AdapterContext* Adapter) {
  if (Adapter->CurrentLookahead == 0) Adapter->CurrentLookahead = Adapter->MaxPktSize - kEthernetHeaderBytes;
  return Adapter->CurrentLookahead;
}

// Both sources lie outside this function's frame, which they must, as the dispatcher copies them
// after the case has returned.
void AnswerVendorDescription(AdapterContext* Adapter, OidQuery* Query) {
  if (NdisVersionIs51) {
    MpAnswerBytes(Query, kVendorDescription, sizeof kVendorDescription);
  } else {
    MpAnswerBytes(Query, Adapter->DriverDesc, Adapter->DriverDescLength);
  }
}

void SetPacketFilter(AdapterContext* Adapter, OidSet* Set) {
  // In these two modes the request succeeds without effect; BytesRead stays 0 here and the
  // dispatcher turns it into the full buffer length.
  if (Adapter->SnifferMode || Adapter->ActingAsAp) return;
  // The length must be exactly four bytes; a longer buffer is refused too, unlike in the stored
  // 32-bit sets below.
  if (Set->InformationBuffer == nullptr || Set->InformationBufferLength != sizeof(ULONG)) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    return;
  }
  *Set->BytesRead = sizeof(ULONG);
  const ULONG filter = MpSetBufferUlong(Set);
  // One unsupported bit refuses the whole filter, and the old one stays in force. BytesRead is
  // already 4 by then, so the refusal still reports the value as read.
  if (filter & ~kSupportedPacketFilterBits) {
    Set->Status = NDIS_STATUS_NOT_SUPPORTED;
    return;
  }
  // An unchanged filter needs neither the lock nor new programming.
  if (filter == Adapter->PacketFilter) return;
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Set->Status = MpSetPacketFilter(Adapter, filter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// A list longer than the store holds is refused whole (the store keeps 32
// addresses): nothing is stored and the filter stays as it was.
void SetMulticastList(AdapterContext* Adapter, OidSet* Set) {
  const ULONG length = Set->InformationBufferLength;
  // An empty list is valid even without a buffer and clears the store. Otherwise the length must
  // be whole addresses: 18 bytes are three, 20 are refused.
  if (length % kMulticastAddressBytes != 0 || (length != 0 && Set->InformationBuffer == nullptr)) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    return;
  }
  const ULONG count = length / kMulticastAddressBytes;
  // Has to come before the copy below, which trusts the length to fit MulticastList.
  if (count > kMulticastListMax) {
    Set->Status = NDIS_STATUS_MULTICAST_FULL;
    return;
  }
  // Count, addresses and the programmed filter change under one hold of the lock, so no other
  // holder sees a new count with old addresses.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Adapter->MulticastCount = count;
  if (length != 0) NdisMoveMemory(Adapter->MulticastList, Set->InformationBuffer, length);
  Set->Status = MpProgramMulticastFilter(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// A missing buffer is ignored and still succeeds. A longer one is cut to the store's size; a
// shorter one overwrites the front and leaves the older bytes behind it.
void SetNetworkLayerAddresses(AdapterContext* Adapter, OidSet* Set) {
  if (Set->InformationBuffer == nullptr) return;
  const ULONG kept = std::min(Set->InformationBufferLength, kNetworkLayerAddressBytes);
  NdisMoveMemory(Adapter->NetworkLayerAddresses, Set->InformationBuffer, kept);
}

// The low byte of each UTF-16 unit; a name longer than the store holds is
// cut at 128 characters.
void SetMachineName(AdapterContext* Adapter, OidSet* Set) {
  const auto* units = static_cast<const UCHAR*>(Set->InformationBuffer);
  // An odd trailing byte is dropped by the division, and a missing buffer gives 0 characters,
  // which stores an empty name.
  ULONG characters = units == nullptr ? 0 : Set->InformationBufferLength / 2;
  characters = std::min(characters, kMachineNameMaxCharacters);
  // Taking byte 2 * i reads the low half of each little-endian unit, so plain ASCII survives while
  // other characters lose their high byte: U+0141 becomes 'A'.
  for (ULONG i = 0; i < characters; ++i) Adapter->MachineName[i] = static_cast<char>(units[2 * i]);
  // The terminator may land at index kMachineNameMaxCharacters, so the array needs one element
  // more than that limit.
  Adapter->MachineName[characters] = '\0';
  Adapter->MachineNameLength = characters;
}

// The 32-bit stores: pattern A, 4 (the transport header offset too: its
// value is read only when the buffer holds it).
void SetStoredUlong(OidSet* Set, ULONG* Field) {
  // On a short or missing buffer the field keeps its old value, and the length check has already
  // set the status and the four bytes needed.
  if (!MpSetLengthPatternA(Set, sizeof(ULONG))) return;
  *Field = MpSetBufferUlong(Set);
  *Set->BytesRead = sizeof(ULONG);
}

}  // namespace

BOOLEAN MpQueryGeneralOid(AdapterContext* Adapter, OidQuery* Query) {
  // Static because the answer is passed on by pointer and read after this function returns; a
  // local would be gone by then. It is a USHORT since this OID's answer is two bytes long.
  static constexpr USHORT driverVersion = kNdisDriverVersion;
  switch (Query->Oid) {
    case OID_GEN_SUPPORTED_LIST:
      MpAnswerBytes(Query, kSupportedOids, sizeof kSupportedOids);
      return TRUE;
    case OID_GEN_HARDWARE_STATUS:
      MpAnswerUlong(Query, kHardwareStatusReady);
      return TRUE;
    case OID_GEN_MEDIA_SUPPORTED:
    case OID_GEN_MEDIA_IN_USE:
      MpAnswerUlong(Query, kMedium802_3);
      return TRUE;
    case OID_GEN_MAXIMUM_LOOKAHEAD:
    case OID_GEN_CURRENT_LOOKAHEAD:
      MpAnswerUlong(Query, CurrentLookahead(Adapter));
      return TRUE;
    case OID_GEN_MAXIMUM_FRAME_SIZE:
      // The frame size leaves out the 14-byte Ethernet header, while the total and block sizes
      // below include it.
      MpAnswerUlong(Query, Adapter->MaxPktSize - kEthernetHeaderBytes);
      return TRUE;
    case OID_GEN_MAXIMUM_TOTAL_SIZE:
    case OID_GEN_TRANSMIT_BLOCK_SIZE:
    case OID_GEN_RECEIVE_BLOCK_SIZE:
      MpAnswerUlong(Query, Adapter->MaxPktSize);
      return TRUE;
    case OID_GEN_LINK_SPEED:
      // NDIS expects units of 100 b/s: a rate of 108 gives 540000, which is 54 Mb/s.
      MpAnswerUlong(Query, LinkSpeedRate(Adapter) * kLinkSpeedPerRateUnit);
      return TRUE;
    case OID_GEN_TRANSMIT_BUFFER_SPACE:
      MpAnswerUlong(Query, ULONG{Adapter->NumTxLowDesc} * Adapter->MaxPktSize * 2);
      return TRUE;
    case OID_GEN_RECEIVE_BUFFER_SPACE:
      MpAnswerUlong(Query, Adapter->MaxPktSize * Adapter->TotalRfdCount);
      return TRUE;
    case OID_GEN_VENDOR_ID:
      // Copies the first three address bytes into Value, whose fourth byte is still 0 from the
      // dispatcher. Source and Length keep their defaults, so four bytes go out.
      NdisMoveMemory(&Query->Value, Adapter->PermanentAddress, 3);
      return TRUE;
    case OID_GEN_VENDOR_DESCRIPTION:
      AnswerVendorDescription(Adapter, Query);
      return TRUE;
    case OID_GEN_VENDOR_DRIVER_VERSION:
      MpAnswerUlong(Query, kVendorDriverVersion);
      return TRUE;
    case OID_GEN_DRIVER_VERSION:
      MpAnswerBytes(Query, &driverVersion, sizeof driverVersion);
      return TRUE;
    case OID_GEN_MAC_OPTIONS:
      MpAnswerUlong(Query, kMacOptions);
      return TRUE;
    case OID_GEN_MEDIA_CONNECT_STATUS:
      MpAnswerUlong(Query, MediaConnectStatus(Adapter));
      return TRUE;
    case OID_GEN_MAXIMUM_SEND_PACKETS:
      MpAnswerUlong(Query, kMaximumSendPackets);
      return TRUE;
    case OID_GEN_PHYSICAL_MEDIUM:
      MpAnswerUlong(Query, NdisPhysicalMediumWirelessLan);
      return TRUE;
    case OID_GEN_MEDIA_CAPABILITIES:
      MpAnswerUlong(Query, kMediaCapabilities);
      return TRUE;
    case OID_802_3_PERMANENT_ADDRESS:
      MpAnswerBytes(Query, Adapter->PermanentAddress, sizeof Adapter->PermanentAddress);
      return TRUE;
    case OID_802_3_CURRENT_ADDRESS:
      MpAnswerBytes(Query, Adapter->CurrentAddress, sizeof Adapter->CurrentAddress);
      return TRUE;
    case OID_802_3_MAXIMUM_LIST_SIZE:
      MpAnswerUlong(Query, kMulticastListMax);
      return TRUE;
    // Every miniport answers what a protocol set: the packet filter and the
    // multicast list as they are now.
    case OID_GEN_CURRENT_PACKET_FILTER:
      MpAnswerUlong(Query, Adapter->PacketFilter);
      return TRUE;
    // Six bytes for each stored address, so two give 12. A count above the limit gives an empty
    // answer rather than a read past the array.
    case OID_802_3_MULTICAST_LIST:
      MpAnswerBytes(Query, Adapter->MulticastList,
                    (Adapter->MulticastCount <= kMulticastListMax ? Adapter->MulticastCount : 0) * 6);
      return TRUE;
    default:
      return FALSE;
  }
}

// Each helper leaves its result in Set, so TRUE means the OID was recognised, not that the set
// succeeded.
BOOLEAN MpSetGeneralOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_GEN_CURRENT_PACKET_FILTER:
      SetPacketFilter(Adapter, Set);
      return TRUE;
    case OID_GEN_CURRENT_LOOKAHEAD:
      // The value is stored without a range check, and later lookahead queries answer it as it
      // stands unless it is 0.
      SetStoredUlong(Set, &Adapter->CurrentLookahead);
      return TRUE;
    case OID_GEN_NETWORK_LAYER_ADDRESSES:
      SetNetworkLayerAddresses(Adapter, Set);
      return TRUE;
    case OID_GEN_TRANSPORT_HEADER_OFFSET:
      SetStoredUlong(Set, &Adapter->TransportHeaderOffset);
      return TRUE;
    case OID_GEN_MACHINE_NAME:
      SetMachineName(Adapter, Set);
      return TRUE;
    case OID_802_3_MULTICAST_LIST:
      SetMulticastList(Adapter, Set);
      return TRUE;
    default:
      return FALSE;
  }
}
