// Access-point mode (see ap_mode.h): start and network, authentication and
// association answers, relay, disassociation, ageing, media state and the
// send path's hooks.
#include "driver/mac/node/ap_mode.h"

#include <random>

#include "driver/hal/channel/channel_switch.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/security/security_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_path.h"
#include "platform/kernel/clock/run_seed.h"

namespace {

constexpr ULONG kMacLength = 6;
constexpr USHORT kAlgorithmOpen = 0;
constexpr USHORT kAlgorithmSharedKey = 1;
// Status codes of the answers.
constexpr USHORT kStatusSuccess = 0;
constexpr USHORT kStatusUnspecified = 1;
constexpr USHORT kStatusUnsupportedAlgorithm = 13;
constexpr USHORT kStatusOutOfSequence = 14;
constexpr USHORT kStatusChallengeFailure = 15;
constexpr USHORT kStatusTableFull = 17;
constexpr USHORT kReasonUnspecified = 1;
constexpr USHORT kReasonInactivity = 4;
constexpr USHORT kAidBits = 0xC000;
constexpr UCHAR kDataEncWep = 1;  // DataEncAlg above this: WEP on
constexpr UCHAR kFcFlagFromDs = 0x02;
constexpr UCHAR kEidChallengeText = 16;
constexpr UCHAR kPreambleLong = 1;
// Idle times (system time is in 100 ns units).
constexpr ULONGLONG kTicksPerMs = 10000;
constexpr ULONGLONG kAssociatedIdleMs = 1200000;  // 20 minutes
constexpr ULONGLONG kAuthenticatedIdleMs = 500;
// Leaving access-point mode waits 100 ms as a busy wait: the OID set that
// asks for it runs at dispatch level.
constexpr ULONG kLeaveApWaitUs = 100000;
// The relay's payload: an 802.3 length field up to this value is a length.
constexpr ULONG kLengthFieldLimit = 1514;
constexpr ULONG kEthernetHeader = 14;
constexpr ULONG kEthernetAddresses = 12;
constexpr UCHAR kRfc1042[6] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00};
// Held packets in all; beyond it a packet for a dozing station is sent.
constexpr ULONG kMaxHeldPackets = 64;

ULONGLONG Now() {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  return static_cast<ULONGLONG>(now.QuadPart);
}

bool SameAddress(const UCHAR* A, const UCHAR* B) { return MpEqualMemory(A, B, kMacLength) != FALSE; }

bool Authenticated(const StationEntry* e) {
  return (e->AuthAlgorithm == kAlgorithmOpen && e->AuthState == kStationAuthenticated) ||
         (e->AuthAlgorithm == kAlgorithmSharedKey && e->AuthState == kStationChallengePassed);
}

void AppendUshort(FrameBuffer* f, USHORT v) {
  MacWriteUshort(f->Data + f->Length, v);
  f->Length = static_cast<USHORT>(f->Length + 2);
}

// The next association ID that no associated station holds (1 to 2007).
USHORT TakeAid(AdapterContext* Adapter) {
  for (ULONG tries = 0; tries < kLastAssociationId; ++tries) {
    const USHORT aid = Adapter->NextAid;
    Adapter->NextAid = aid >= kLastAssociationId ? 1 : static_cast<USHORT>(aid + 1);
    bool used = false;
    for (const StationEntry& e : Adapter->StationTable) {
      if (e.InUse && e.Associated && e.Aid == aid) used = true;
    }
    if (!used) return aid;
  }
  return Adapter->NextAid;
}

// The authentication answer: algorithm, sequence, status and, for the
// challenge of a shared-key authentication, the challenge text.
BOOLEAN SendAuthAnswer(AdapterContext* Adapter, const UCHAR* Station, USHORT Algorithm, USHORT Sequence,
                       USHORT Status, BOOLEAN WithChallenge) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcAuthentication, Station, kMacLength, Adapter->CurrentBssid, kMacLength);
  AppendUshort(f, Algorithm);
  AppendUshort(f, Sequence);
  AppendUshort(f, Status);
  if (WithChallenge) {
    MacAppendInfoElement(Adapter, f, kEidChallengeText, Adapter->ChallengeText, kChallengeTextBytes);
  }
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}

// The third frame of a shared-key authentication carries the challenge
// text right: protected, a challenge element of exactly 128 bytes inside
// the frame, from the station challenged last.
bool ChallengeAnswered(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, ULONG Body) {
  if ((Frame[1] & kFcFlagProtected) == 0) return false;
  if (!SameAddress(Frame + kMgmtAddress2, Adapter->LastChallenged)) return false;
  const ULONG element = Body + 6;
  if (element + 2 + kChallengeTextBytes > Length) return false;
  if (Frame[element] != kEidChallengeText || Frame[element + 1] != kChallengeTextBytes) return false;
  return MpEqualMemory(Frame + element + 2, Adapter->ChallengeText, kChallengeTextBytes) != FALSE;
}

}  // namespace

void MacApNewChallenge(AdapterContext* Adapter) {
  std::mt19937_64 generator(kernel::SeedFor("access point challenge") + Adapter->ChallengeCounter);
  Adapter->ChallengeCounter += 1;
  for (ULONG i = 0; i < kChallengeTextBytes; i += 8) {
    const ULONGLONG word = generator();
    for (ULONG k = 0; k < 8; ++k) Adapter->ChallengeText[i + k] = static_cast<UCHAR>(word >> (8 * k));
  }
}

void MpFlushWaitingSendsLocked(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MpFlushWaitingSends(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void MacApSetMode(AdapterContext* Adapter, ULONG Mode) {
  if (Mode != 0 && Mode != 1) return;
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Mode == 1) {
    Adapter->ActingAsAp = 1;
    MacApStart(Adapter);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  MacApDisassociateAll(Adapter);
  MacApStart(Adapter);
  Adapter->ActingAsAp = 0;
  Adapter->LinkUp = 0;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  NdisStallExecution(kLeaveApWaitUs);
}

void MacApStart(AdapterContext* Adapter) {
  // The caller holds AdapterLock, which the flush lets go around each
  // completion.
  MpFlushWaitingSends(Adapter);
  MacApResetStationTable(Adapter);
  MacApStartNetwork(Adapter);
}

void MacApStartNetwork(AdapterContext* Adapter) {
  // The access point's channel is its home channel: its beacons and probe
  // responses name it.
  Adapter->HomeChannel = Adapter->ApHomeChannel;
  MacStartNetwork(Adapter, FALSE);
  HalSwitchChannel(Adapter, Adapter->ApHomeChannel);
}

void MacApConfigureNetwork(AdapterContext* Adapter) {
  if (!Adapter->ChannelAutoSel) Adapter->HomeChannel = Adapter->Channel;
  NdisMoveMemory(Adapter->CurrentBssid, Adapter->CurrentAddress, kMacLength);
  Adapter->CurrentBssidLength = kMacLength;
  USHORT capability = kCapabilityEss;
  if (Adapter->PreambleMode != kPreambleLong) capability |= kCapabilityShortPreamble;
  if (Adapter->DataEncAlg > kDataEncWep) capability |= kCapabilityPrivacy;
  Adapter->OwnCapability = capability;
  Adapter->BeaconInterval = Adapter->AH_BcnIntv;
  if (Adapter->SSID.Length != 0) {
    const ULONG length = Adapter->SSID.Length < sizeof Adapter->CurrentSsid.Bytes ? Adapter->SSID.Length
                                                                                  : sizeof Adapter->CurrentSsid.Bytes;
    NdisMoveMemory(Adapter->CurrentSsid.Bytes, Adapter->SSIDText, length);
    Adapter->CurrentSsid.Length = length;
  } else {
    NdisZeroMemory(Adapter->CurrentSsid.Bytes, sizeof Adapter->CurrentSsid.Bytes);
  }
  Adapter->ApDtimPeriod = Adapter->DtimPeriod;
  Adapter->ApDtimCount = Adapter->DtimPeriod != 0 ? Adapter->DtimPeriod - 1 : 0;
  // The network exists from now on: frames are taken and sent.
  Adapter->NoNetwork = 0;
  MpProgramBeaconTiming(Adapter);
  MpWriteBssid(Adapter, Adapter->CurrentBssid);
  MacBuildBeacon(Adapter);
  MacStartBeaconing(Adapter);
}

void MacApUpdateMediaState(AdapterContext* Adapter) {
  if (Adapter->MediaStatus != NDIS_STATUS_MEDIA_CONNECT && Adapter->MediaStatus != NDIS_STATUS_MEDIA_DISCONNECT) {
    Adapter->MediaStatus = NDIS_STATUS_MEDIA_DISCONNECT;
  }
  // The data path sends (and sends what waits) only with a link: the
  // access point has one while a station is associated.
  Adapter->LinkUp = MacAnyStationAssociated(Adapter) ? 1 : 0;
  if (Adapter->MediaStatus != NDIS_STATUS_MEDIA_CONNECT) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, FALSE, EventReasonAssociated);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  }
}

void MacApAgeStations(AdapterContext* Adapter) {
  const ULONGLONG now = Now();
  for (ULONG i = 0; i < kStationTableEntries; ++i) {
    StationEntry* e = &Adapter->StationTable[i];
    if (!e->InUse) continue;
    const ULONGLONG idleMs = (now - e->LastActivity) / kTicksPerMs;
    if (Adapter->IbssLinkUp || e->Associated) {
      if (idleMs <= kAssociatedIdleMs) continue;
      UCHAR station[kMacLength];
      NdisMoveMemory(station, e->Address, kMacLength);
      MacApSendDisassociation(Adapter, station, kMacLength, kReasonInactivity);
      MacSetStationPowerSave(Adapter, station, FALSE);
      if (StationEntry* still = MacFindStation(Adapter, station)) {
        still->Associated = 0;
        still->LastActivity = now;
      }
    } else if (idleMs > kAuthenticatedIdleMs) {
      UCHAR station[kMacLength];
      NdisMoveMemory(station, e->Address, kMacLength);
      MacApRemoveStation(Adapter, station);
      // The removal may have moved another entry into this slot.
      i = static_cast<ULONG>(-1);
    }
  }
  if (Adapter->ActingAsAp) MacApUpdateMediaState(Adapter);
}

BOOLEAN MacApSendDisassociation(AdapterContext* Adapter, const UCHAR* Station, ULONG, USHORT Reason) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcDisassociation, Station, kMacLength, Adapter->CurrentBssid, kMacLength);
  AppendUshort(f, Reason);
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}

void MacApDisassociateAll(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kStationTableEntries; ++i) {
    StationEntry* e = &Adapter->StationTable[i];
    if (!e->InUse || !e->Associated) continue;
    UCHAR station[kMacLength];
    NdisMoveMemory(station, e->Address, kMacLength);
    MacApSendDisassociation(Adapter, station, kMacLength, kReasonUnspecified);
    // No longer dozing; what is held for it stays on the hold queue until
    // the flush of the start or the halt completes it (this runs without
    // AdapterLock at the halt, so nothing is sent from here).
    if (e->Dozing) {
      e->Dozing = 0;
      Adapter->StationDozingCount -= 1;
    }
    e->Associated = 0;
  }
}

void MacApDisassociateStation(AdapterContext* Adapter, const UCHAR* Station) {
  UCHAR station[kMacLength];
  NdisMoveMemory(station, Station, kMacLength);
  MacSetStationPowerSave(Adapter, station, FALSE);
  StationEntry* e = MacFindStation(Adapter, station);
  if (e == nullptr || !e->Associated) return;
  e->Associated = 0;
  MacApUpdateMediaState(Adapter);
}

BOOLEAN MacApAnswerAuthentication(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  const ULONG body = kMgmtHeaderLength + ((Frame[1] & kFcFlagProtected) ? Adapter->IvLength : 0);
  if (Length < kMgmtHeaderLength || body + 4 > Length) return TRUE;
  UCHAR sender[kMacLength];
  NdisMoveMemory(sender, Frame + kMgmtAddress2, kMacLength);
  const USHORT algorithm = MacReadUshort(Frame + body);
  const USHORT sequence = MacReadUshort(Frame + body + 2);
  USHORT status = kStatusSuccess;
  BOOLEAN challenge = FALSE;
  if (sequence == 1) {
    if (algorithm != kAlgorithmOpen && algorithm != kAlgorithmSharedKey) {
      status = kStatusUnsupportedAlgorithm;
    } else {
      MacApRemoveStation(Adapter, sender);
      if (!MacApAddStation(Adapter, sender, algorithm)) {
        status = kStatusTableFull;
      } else if (algorithm == kAlgorithmOpen) {
        if (!Adapter->AuthAutoFallback && Adapter->AuthentAlg != 0) status = kStatusUnsupportedAlgorithm;
      } else if (Adapter->DataEncAlg <= kDataEncWep || (!Adapter->AuthAutoFallback && Adapter->AuthentAlg != 1)) {
        status = kStatusUnsupportedAlgorithm;
      } else {
        // Each shared-key authentication gets a text of its own, so that
        // a recorded answer does not pass a second time.
        MacApNewChallenge(Adapter);
        NdisMoveMemory(Adapter->LastChallenged, sender, kMacLength);
        challenge = TRUE;
      }
    }
  } else if (sequence == 3 && algorithm == kAlgorithmSharedKey) {
    StationEntry* e = MacFindStation(Adapter, sender);
    if (e == nullptr) {
      status = kStatusOutOfSequence;
    } else if (e->Associated || e->AuthAlgorithm != kAlgorithmSharedKey || e->AuthState != kStationAuthenticated) {
      status = kStatusUnspecified;
    } else if (ChallengeAnswered(Adapter, Frame, Length, body)) {
      e->AuthState = kStationChallengePassed;
      e->LastActivity = Now();
      // The text is used up.
      MacApNewChallenge(Adapter);
    } else {
      status = kStatusChallengeFailure;
    }
  } else {
    status = kStatusOutOfSequence;
  }
  if (status != kStatusSuccess) MacApRemoveStation(Adapter, sender);
  return SendAuthAnswer(Adapter, sender, algorithm, static_cast<USHORT>(sequence + 1), status, challenge);
}

BOOLEAN MacApAnswerAssociation(AdapterContext* Adapter, const UCHAR* Request, ULONG Length, ULONG) {
  if (!Adapter->ActingAsAp || Length < kMgmtHeaderLength) return FALSE;
  UCHAR station[kMacLength];
  NdisMoveMemory(station, Request + kMgmtAddress2, kMacLength);
  StationEntry* e = MacFindStation(Adapter, station);
  if (e == nullptr || !Authenticated(e)) return FALSE;
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return TRUE;
  e->Associated = 1;
  e->Aid = TakeAid(Adapter);
  MacTouchStation(Adapter, station);
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcAssocResponse, station, kMacLength, Adapter->CurrentAddress, kMacLength);
  AppendUshort(f, static_cast<USHORT>(Adapter->OwnCapability | kCapabilityEss));
  AppendUshort(f, kStatusSuccess);
  AppendUshort(f, static_cast<USHORT>(e->Aid | kAidBits));
  MacAppendInfoElement(Adapter, f, kEidSupportedRates, Adapter->BssRates, Adapter->BssRateCount);
  MpSendManagementFrame(Adapter, frame);
  MacApUpdateMediaState(Adapter);
  return TRUE;
}

BOOLEAN MacApAnswerReassociation(AdapterContext* Adapter, const UCHAR* Request, ULONG Length) {
  MacApAnswerAssociation(Adapter, Request, Length, 0);
  return FALSE;
}

BOOLEAN MacApRelayFrame(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* packet = Frame->Data;
  const ULONG length = Frame->DataLength;
  if (packet == nullptr || length < kEthernetHeader) return FALSE;
  const ULONG typeOrLength = static_cast<ULONG>(packet[12]) << 8 | packet[13];
  const bool isLength = typeOrLength <= kLengthFieldLimit;
  const ULONG payload = isLength ? length - kEthernetHeader : sizeof kRfc1042 + length - kEthernetAddresses;
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  if (kMgmtHeaderLength + payload > frame->Size) {
    MpReturnFrameBuffer(Adapter, frame);
    return FALSE;
  }
  FrameBuffer* f = &frame->View;
  // Address 1 the destination, 2 the BSSID (our address), 3 the source.
  MacBuildMgmtHeader(Adapter, f, kFcData, packet, kMacLength, packet + kMacLength, kMacLength);
  const bool wpaCipher = Adapter->EncAlgorithm == CipherTkip || Adapter->EncAlgorithm == CipherCcmp;
  f->Data[1] = Adapter->DataEncAlg > kDataEncWep || wpaCipher ? static_cast<UCHAR>(kFcFlagFromDs | kFcFlagProtected)
                                                              : kFcFlagFromDs;
  if (wpaCipher) {
    // Under TKIP and CCMP the frame is protected as the send path protects
    // a data frame (a station's protected frame must not go on in the
    // clear): the extended IV behind the header, TKIP's Michael MIC on the
    // body, encrypted by the driver or, after its IV, by the chip. Without
    // a usable key nothing is relayed.
    UCHAR header[kMgmtHeaderLength];
    NdisMoveMemory(header, f->Data, kMgmtHeaderLength);
    const UINT skip = isLength ? kEthernetHeader : kEthernetAddresses;
    const SecTxLayout layout{header, kMgmtHeaderLength + Adapter->IvLength, isLength ? nullptr : kRfc1042,
                             isLength ? 0u : static_cast<UINT>(sizeof kRfc1042), Frame->Packet, skip, length - skip,
                             packet, packet + kMacLength, 1, 0, Adapter->SwEncrypt ? TRUE : FALSE};
    if (SecCoalesceWithMic(Adapter, nullptr, frame, &layout) == 0) {
      MpReturnFrameBuffer(Adapter, frame);
      return FALSE;
    }
    MpSendManagementFrame(Adapter, frame);
    return TRUE;
  }
  if (isLength) {
    MpAppendToBuffer(f, packet + kEthernetHeader, length - kEthernetHeader);
  } else {
    MpAppendToBuffer(f, kRfc1042, sizeof kRfc1042);
    MpAppendToBuffer(f, packet + kEthernetAddresses, length - kEthernetAddresses);
  }
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}

BOOLEAN MacApHoldPacket(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  UCHAR destination[kMacLength];
  if (!MpCopyPacketBytes(Packet, 0, kMacLength, destination) || (destination[0] & 1) != 0) return FALSE;
  StationEntry* e = MacFindStation(Adapter, destination);
  if (e == nullptr || !e->Associated || !e->Dozing) return FALSE;
  if (Adapter->TxPath.PsHeldCount >= kMaxHeldPackets) return FALSE;
  MpHoldPacket(Adapter, Packet);
  e->BufferedFrames += 1;
  return TRUE;
}

BOOLEAN MacApStationReachable(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  UCHAR destination[kMacLength];
  if (!MpCopyPacketBytes(Packet, 0, kMacLength, destination)) return TRUE;
  return MacApStationAddressReachable(Adapter, destination);
}
