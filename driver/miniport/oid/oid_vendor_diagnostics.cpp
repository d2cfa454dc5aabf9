// The vendor OIDs of diagnostics, raw register access and identification:
// the receive, transmit and interrupt counters of the statistics page, the
// driver's uptime, the event-log clear, reads and writes of any I/O, RF or
// baseband register for engineering tools, the fixed baseband settings and
// the antenna, the PCI identity of the card and a small identification
// block.
//
// Only OID_ZX_PCI_IDENTITY checks the room it needs among the queries that
// write the caller's buffer themselves; OID_ZX_STAT_SNAPSHOT, which also
// writes straight into it, refuses a buffer shorter than its 40 bytes with
// nothing written rather than write past it. A register write or a
// selection whose buffer is shorter than the value is refused with the
// bytes needed and changes nothing.
#include <cstring>

#include "driver/hal/bb_access.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/vendor_description.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/oid_statistics.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace {

// The build's hardware identities: the chip maker's PCI vendor id, the
// chip's own device id and the identification constant.
constexpr ULONG kChipMakerVendorId = 0x7A5C;
constexpr ULONG kChipDeviceId = 0x6A01;
constexpr ULONG kPciIdentityClassWord = 0x0211;
constexpr ULONG kIdentConstant = 0x6A01B600;

// I/O registers these cases name.
constexpr ULONG kRegisterD0 = 0xD0;
constexpr ULONG kRegisterAntenna = 0x9F;
// The baseband access word: register in bits 0-7, the write strobe 0x80
// in the register byte's top bit with the value in bits 8-15, and the CCK
// block selected by bit 24.
constexpr ULONG kBbWriteStrobe = 0x80;
constexpr ULONG kBbCckBlock = 0x01000000;
// The OFDM registers the snapshot reads, in order.
constexpr UCHAR kSnapshotRegisters[] = {0x31, 0x32, 0x33, 0x34};

// System time is in 100 ns; the uptime answer in 0.1 s.
constexpr LONGLONG kSystemTimePerUptimeUnit = 1000000;

ULONG ReadSelectedRegister(AdapterContext* Adapter) {
  const ULONG reg = Adapter->RegisterAccessNumber;
  switch (Adapter->RegisterAccessKind) {
    case kRegAccessIo8: return HalRead8(Adapter, reg);
    case kRegAccessIo16: return HalRead16(Adapter, reg);
    case kRegAccessIo32: return HalRead32(Adapter, reg);
    case kRegAccessRf: return HalReadRfRegister(Adapter, reg);
    case kRegAccessCck: return HalReadBbRegister(Adapter, reg | kBbCckBlock);
    case kRegAccessOfdm: return HalReadBbRegister(Adapter, reg);
    default: return 0;
  }
}

// The bytes of the value each kind writes.
ULONG WriteLength(ULONG Kind) {
  switch (Kind) {
    case kRegAccessIo8: return 1;
    case kRegAccessIo16: return 2;
    case kRegAccessIo32:
    case kRegAccessRf:
    case kRegAccessCck:
    case kRegAccessOfdm: return 4;
    default: return 0;
  }
}

void WriteSelectedRegister(AdapterContext* Adapter, const UCHAR* Buffer) {
  const ULONG reg = Adapter->RegisterAccessNumber;
  UCHAR value8 = Buffer[0];
  USHORT value16 = 0;
  ULONG value32 = 0;
  switch (Adapter->RegisterAccessKind) {
    case kRegAccessIo8: HalWrite8(Adapter, reg, value8); return;
    case kRegAccessIo16:
      std::memcpy(&value16, Buffer, sizeof value16);
      HalWrite16(Adapter, reg, value16);
      return;
    default: break;
  }
  std::memcpy(&value32, Buffer, sizeof value32);
  switch (Adapter->RegisterAccessKind) {
    case kRegAccessIo32: HalWrite32(Adapter, reg, value32); return;
    case kRegAccessRf: HalWriteRfRegister(Adapter, reg, value32); return;
    case kRegAccessCck:
      HalWriteBbRegister(Adapter, reg | value32 << 8 | kBbWriteStrobe | kBbCckBlock);
      return;
    case kRegAccessOfdm: HalWriteBbRegister(Adapter, reg | value32 << 8 | kBbWriteStrobe); return;
    default: return;
  }
}

// Diversity off, then antenna 1 or 2 programmed; any other value leaves
// the antenna as it was.
void SelectAntenna(AdapterContext* Adapter, USHORT Antenna) {
  Adapter->SoftwareAntennaDiversity = 0;
  Adapter->AntennaDiversityForDeadAngle = 0;
  Adapter->AntennaDiversitySupported = FALSE;
  if (Antenna == 1) {
    HalWriteBbRegister(Adapter, 0x01009B90);  // CCK 0x10 = 0x9B
    HalWriteBbRegister(Adapter, 0x90A6);      // OFDM 0x26 = 0x90
    HalWrite8(Adapter, kRegisterAntenna, 3);
  } else if (Antenna == 2) {
    HalWriteBbRegister(Adapter, 0x0100DB90);  // CCK 0x10 = 0xDB
    HalWriteBbRegister(Adapter, 0x10A6);      // OFDM 0x26 = 0x10
    HalWrite8(Adapter, kRegisterAntenna, 0);
  }
}

// Received and sent bytes together.
ULONGLONG TrafficBytes(const AdapterContext* Adapter) {
  return Adapter->TxCompletion.Bytes + Adapter->RxStats.Bytes;
}

// Eight bytes: the low 32 bits of the count, then zero.
void AnswerCount8(OidQuery* Query, ULONGLONG Low) {
  const ULONG answer[2] = {static_cast<ULONG>(Low), 0};
  std::memcpy(Query->Record, answer, sizeof answer);
  MpAnswerBytes(Query, Query->Record, sizeof answer);
}

void AnswerCounter64(OidQuery* Query, ULONGLONG Value) {
  std::memcpy(Query->Record, &Value, sizeof Value);
  MpAnswerBytes(Query, Query->Record, sizeof Value);
}

void AnswerPciIdentity(AdapterContext* Adapter, OidQuery* Query) {
  Query->CopyOut = FALSE;
  constexpr ULONG kBytes = sizeof(PciIdentityReply);
  if (Query->InformationBuffer == nullptr || Query->InformationBufferLength < kBytes) {
    *Query->BytesNeeded = kBytes;
    Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
    return;
  }
  auto* out = static_cast<UCHAR*>(Query->InformationBuffer);
  const PciIdentityRecord& id = Adapter->PciIdentity;
  const uint32_t words[4] = {kChipMakerVendorId << 16 | kPciIdentityClassWord, kChipDeviceId, 0, 0};
  const uint16_t ids[4] = {id.VendorId, id.DeviceId, id.SubsystemVendorId, id.SubsystemId};
  const uint16_t ledType = Adapter->LedType;
  std::memcpy(out + offsetof(PciIdentityReply, MakerAndClass), words, sizeof words);
  std::memcpy(out + offsetof(PciIdentityReply, VendorId), ids, sizeof ids);
  out[offsetof(PciIdentityReply, RevisionId)] = id.RevisionId;
  std::memcpy(out + offsetof(PciIdentityReply, LedType), &ledType, sizeof ledType);
  *Query->BytesWritten = kBytes;
}

void AnswerSnapshot(AdapterContext* Adapter, OidQuery* Query) {
  Query->CopyOut = FALSE;
  if (Query->InformationBuffer == nullptr || Query->InformationBufferLength < sizeof(StatisticsSnapshot)) {
    *Query->BytesNeeded = sizeof(StatisticsSnapshot);
    Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
    return;
  }
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  StatisticsSnapshot snapshot;
  snapshot.SystemTime = static_cast<uint64_t>(now.QuadPart);
  snapshot.FramesSent = Adapter->TxCompletion.Frames;
  snapshot.SendErrors = Adapter->TxCompletion.ErrorFrames;
  snapshot.SendRetries = Adapter->TxPath.RetryTotal;
  snapshot.TrafficBytes = TrafficBytes(Adapter);
  NdisMoveMemory(Query->InformationBuffer, &snapshot, sizeof snapshot);
  *Query->BytesWritten = sizeof snapshot;
}

}  // namespace

BOOLEAN MpQueryVendorDiagnosticsOid(AdapterContext* Adapter, OidQuery* Query) {
  const RxCounters& rx = Adapter->RxStats;
  switch (Query->Oid) {
    case OID_ZX_RX_COUNT_UNDER_500: MpAnswerUlong(Query, static_cast<ULONG>(rx.CrcErrorsUnder500)); return TRUE;
    case OID_ZX_RX_COUNT_500_TO_999: MpAnswerUlong(Query, static_cast<ULONG>(rx.CrcErrors500To999)); return TRUE;
    case OID_ZX_RX_COUNT_1000_UP: MpAnswerUlong(Query, static_cast<ULONG>(rx.CrcErrors1000Up)); return TRUE;
    case OID_ZX_TX_RETRY_COUNT: MpAnswerUlong(Query, static_cast<ULONG>(Adapter->TxPath.RetryTotal)); return TRUE;
    case OID_ZX_RX_RETRY_COUNT: MpAnswerUlong(Query, static_cast<ULONG>(rx.Retries)); return TRUE;
    case OID_ZX_RX_DATA_FRAME_COUNT:
      MpAnswerUlong(Query, static_cast<ULONG>(MpReceiveStatistic(Adapter, RxStatistic::FramesOk)));
      return TRUE;
    case OID_ZX_INT_0400_COUNT: AnswerCount8(Query, Adapter->BeaconInterruptsA); return TRUE;
    case OID_ZX_INT_0800_COUNT: AnswerCount8(Query, Adapter->BeaconInterruptsB); return TRUE;
    case OID_ZX_RX_BSS_FRAME_COUNT: MpAnswerUlong(Query, static_cast<ULONG>(rx.IcvErrors)); return TRUE;
    case OID_ZX_DRIVER_UPTIME: {
      LARGE_INTEGER now;
      NdisGetCurrentSystemTime(&now);
      MpAnswerUlong(Query, static_cast<ULONG>((now.QuadPart - Adapter->DriverStartTime.QuadPart) /
                                              kSystemTimePerUptimeUnit));
      return TRUE;
    }
    case OID_ZX_TRAFFIC_BYTE_COUNT: AnswerCounter64(Query, TrafficBytes(Adapter)); return TRUE;
    case OID_ZX_RX_DATA_BYTE_COUNT: AnswerCounter64(Query, rx.Bytes); return TRUE;
    case OID_ZX_KEY_MATCH_STAT_2: MpAnswerUlong(Query, static_cast<ULONG>(rx.Undecryptable)); return TRUE;
    case OID_ZX_KEY_MATCH_STAT_1: MpAnswerUlong(Query, static_cast<ULONG>(rx.Decrypted)); return TRUE;
    case OID_ZX_CHIP_REVISION: MpAnswerUlong(Query, Adapter->ChipRevision); return TRUE;
    case OID_ZX_MAC_D0_REGISTER:
    case OID_ZX_MAC_D0_REGISTER_2: MpAnswerUlong(Query, HalRead32(Adapter, kRegisterD0)); return TRUE;
    case OID_ZX_STAT_SNAPSHOT: AnswerSnapshot(Adapter, Query); return TRUE;
    case OID_ZX_REG_ACCESS: MpAnswerUlong(Query, ReadSelectedRegister(Adapter)); return TRUE;
    case OID_ZX_PCI_IDENTITY: AnswerPciIdentity(Adapter, Query); return TRUE;
    case OID_ZX_BB_REG_SNAPSHOT_1:
    case OID_ZX_BB_REG_SNAPSHOT_2:
    case OID_ZX_BB_REG_SNAPSHOT_3:
    case OID_ZX_BB_REG_SNAPSHOT_4:
      for (size_t i = 0; i < sizeof kSnapshotRegisters; ++i) {
        Query->Record[i] = HalReadBbRegister(Adapter, kSnapshotRegisters[i]);
      }
      MpAnswerBytes(Query, Query->Record, sizeof kSnapshotRegisters);
      return TRUE;
    case OID_ZX_CAM_STATUS: MpAnswerUlong(Query, Adapter->SecurityStateRestored); return TRUE;
    case OID_ZX_IDENT_VALUE: MpAnswerUlong(Query, Adapter->IdentValue); return TRUE;
    case OID_ZX_IDENT_COUNTER: MpAnswerUlong(Query, ++Adapter->IdentValue); return TRUE;
    case OID_ZX_IDENT_MAC: MpAnswerBytes(Query, Adapter->PermanentAddress, 4); return TRUE;
    case OID_ZX_IDENT_TEXT: MpAnswerBytes(Query, kVendorDescription, sizeof kVendorDescription); return TRUE;
    case OID_ZX_IDENT_CONSTANT: MpAnswerUlong(Query, kIdentConstant); return TRUE;
    default: return FALSE;
  }
}

BOOLEAN MpSetVendorDiagnosticsOid(AdapterContext* Adapter, OidSet* Set) {
  const auto* buffer = static_cast<const UCHAR*>(Set->InformationBuffer);
  switch (Set->Oid) {
    case OID_ZX_EVENT_LOG_CLEAR:
      MpClearEventLog(Adapter);
      return TRUE;
    case OID_ZX_REG_SELECT: {
      if (!MpSetLengthPatternA(Set, sizeof(RegisterSelection))) return TRUE;
      RegisterSelection selection;
      std::memcpy(&selection, buffer, sizeof selection);
      Adapter->RegisterAccessKind = selection.Kind;
      Adapter->RegisterAccessNumber = selection.Register;
      return TRUE;
    }
    case OID_ZX_REG_ACCESS: {
      const ULONG needed = WriteLength(Adapter->RegisterAccessKind);
      if (needed != 0 && !MpSetLengthPatternA(Set, needed)) return TRUE;
      if (needed != 0) WriteSelectedRegister(Adapter, buffer);
      return TRUE;
    }
    case OID_ZX_BB_SETTING:
      if (!MpSetLengthPatternA(Set, 1)) return TRUE;
      Adapter->BbRegister1LowBits = buffer[0];
      HalSetBbRegister1LowBits(Adapter);
      *Set->BytesRead = Set->InformationBufferLength;
      return TRUE;
    case OID_ZX_MAC_REG_99:
      if (!MpSetLengthPatternA(Set, 1)) return TRUE;
      Adapter->Register99LowBits = buffer[0];
      HalSetRegister99LowBits(Adapter);
      *Set->BytesRead = Set->InformationBufferLength;
      return TRUE;
    case OID_ZX_ANTENNA_SELECT: {
      if (!MpSetLengthPatternA(Set, sizeof(USHORT))) return TRUE;
      USHORT antenna;
      std::memcpy(&antenna, buffer, sizeof antenna);
      SelectAntenna(Adapter, antenna);
      return TRUE;
    }
    case OID_ZX_IDENT_VALUE:
      if (Set->InformationBuffer == nullptr || Set->InformationBufferLength < sizeof(ULONG)) {
        Set->Status = NDIS_STATUS_INVALID_LENGTH;
        return TRUE;
      }
      Adapter->IdentValue = MpSetBufferUlong(Set);
      *Set->BytesRead = sizeof(ULONG);
      return TRUE;
    default:
      return FALSE;
  }
}
