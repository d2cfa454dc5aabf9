// The Plug and Play OID cases: the power-management capabilities, the
// power state query and set, the wake-up patterns and the wake-up enable
// word (the back ends are the power-management code's), and the host's
// IPv4 address noted from an ARP wake-up pattern.
//
// Every buffer is checked before it is read: a power state needs its 4
// bytes and a wake-up pattern record its header, its mask and its pattern
// inside the buffer (NDIS_STATUS_INVALID_LENGTH with the bytes the record
// claims otherwise).
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/oid_pnp.h"
#include "driver/miniport/power/power_management.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// An ARP request as a wake-up pattern: EtherType 08 06 at bytes 12-13,
// opcode low byte 1 at byte 21, the target IPv4 address at bytes 38-41.
constexpr ULONG kArpPatternBytes = 42;
constexpr ULONG kArpMaskBytes = 6;
constexpr ULONG kArpTargetAddressOffset = 38;

// Where a wake-up pattern record claims its mask and pattern bytes are;
// 0 when they lie inside `Length` bytes, else the bytes it needs.
ULONGLONG WakePatternBytesNeeded(const NDIS_PM_PACKET_PATTERN& Header, ULONG Length) {
  const ULONGLONG maskEnd = ULONGLONG{sizeof Header} + Header.MaskSize;
  const ULONGLONG patternEnd = ULONGLONG{Header.PatternOffset} + Header.PatternSize;
  const ULONGLONG needed = maskEnd > patternEnd ? maskEnd : patternEnd;
  return needed <= Length ? 0 : needed;
}

// TRUE when the buffer holds a whole wake-up pattern record.
BOOLEAN CheckWakePattern(OidSet* Set) {
  if (!MpSetLengthPatternA(Set, sizeof(NDIS_PM_PACKET_PATTERN))) return FALSE;
  NDIS_PM_PACKET_PATTERN header;
  NdisMoveMemory(&header, Set->InformationBuffer, sizeof header);
  const ULONGLONG needed = WakePatternBytesNeeded(header, Set->InformationBufferLength);
  if (needed == 0) return TRUE;
  Set->Status = NDIS_STATUS_INVALID_LENGTH;
  *Set->BytesNeeded = needed > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<ULONG>(needed);
  return FALSE;
}

void AnswerCapabilities(AdapterContext* Adapter, OidQuery* Query) {
  const ULONG wake = Adapter->SupportWOL ? NdisDeviceStateD3 : NdisDeviceStateUnspecified;
  const NDIS_PNP_CAPABILITIES capabilities = {0, {wake, wake, wake}};
  static_assert(sizeof capabilities <= sizeof Query->Record);
  NdisMoveMemory(Query->Record, &capabilities, sizeof capabilities);
  MpAnswerBytes(Query, Query->Record, sizeof capabilities);
}

}  // namespace

BOOLEAN MpNoteArpWakePattern(AdapterContext* Adapter, const UCHAR* Pattern, ULONG Length) {
  if (Length < sizeof(NDIS_PM_PACKET_PATTERN)) return FALSE;
  NDIS_PM_PACKET_PATTERN header;
  NdisMoveMemory(&header, Pattern, sizeof header);
  if (WakePatternBytesNeeded(header, Length) != 0) return FALSE;
  if (header.PatternSize < kArpPatternBytes || header.MaskSize < kArpMaskBytes) return FALSE;
  const UCHAR* mask = Pattern + sizeof header;
  const UCHAR* bytes = Pattern + header.PatternOffset;
  const bool masked = (mask[1] & 0x30) == 0x30 && (mask[2] & 0x20) == 0x20 &&
                      (mask[4] & 0xC0) == 0xC0 && (mask[5] & 0x03) == 0x03;
  if (!masked || bytes[12] != 0x08 || bytes[13] != 0x06 || bytes[21] != 1) return FALSE;
  NdisMoveMemory(Adapter->HostIpAddress, bytes + kArpTargetAddressOffset, sizeof Adapter->HostIpAddress);
  return TRUE;
}

BOOLEAN MpQueryPnpOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_PNP_CAPABILITIES:
      AnswerCapabilities(Adapter, Query);
      return TRUE;
    case OID_PNP_QUERY_POWER:
      MpSetQueriedPowerState(Adapter);
      MpAnswerUlong(Query, Adapter->QueriedPowerState);
      return TRUE;
    case OID_PNP_ENABLE_WAKE_UP:
      MpAnswerUlong(Query, Adapter->WakeUpEnable);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN MpSetPnpOid(AdapterContext* Adapter, OidSet* Set) {
  const auto* buffer = static_cast<const UCHAR*>(Set->InformationBuffer);
  switch (Set->Oid) {
    case OID_PNP_SET_POWER: {
      if (!MpSetLengthPatternA(Set, sizeof(ULONG))) return TRUE;
      const ULONG state = MpSetBufferUlong(Set);
      MpSetPowerState(Adapter, &state);
      return TRUE;
    }
    case OID_PNP_ADD_WAKE_UP_PATTERN: {
      if (!CheckWakePattern(Set)) return TRUE;
      (void)MpNoteArpWakePattern(Adapter, buffer, Set->InformationBufferLength);
      // A pattern the chip cannot match, or one with no slot left, is
      // refused: the protocol must not count on it to wake the system.
      if (Adapter->SupportWOL) {
        const NDIS_STATUS added = MpAddWakePattern(Adapter, buffer);
        if (added != NDIS_STATUS_SUCCESS) Set->Status = added;
      }
      return TRUE;
    }
    case OID_PNP_REMOVE_WAKE_UP_PATTERN:
      if (!CheckWakePattern(Set)) return TRUE;
      if (Adapter->SupportWOL) MpRemoveWakePattern(Adapter, buffer);
      return TRUE;
    case OID_PNP_ENABLE_WAKE_UP: {
      if (buffer == nullptr || Set->InformationBufferLength < sizeof(ULONG)) {
        *Set->BytesNeeded = sizeof(ULONG);
        Set->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
        return TRUE;
      }
      const ULONG flags = MpSetBufferUlong(Set);
      MpEnableWakeUp(Adapter, &flags);
      Adapter->WakeUpEnable = flags;
      *Set->BytesRead = sizeof(ULONG);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
