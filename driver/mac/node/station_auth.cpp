// The station's side of the exchange with the BSS it joined: the beacons
// by connection state, authentication (open system and shared key) with
// its time-out and retries, association with its time-out and retries, the
// adoption of the BSS's rates, and the deauthentication and disassociation
// the BSS sends.
#include "driver/hal/signal/antenna.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/signal/signal_stats.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/node/ibss.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/link/power_save.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/power/power_save_config.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"

// The radio layer's ERP calls (driver/hal/rate/erp.h, whose capability-bit names
// repeat those of mgmt_frame.h).
void HalApplyErpInformation(AdapterContext* Adapter, const UCHAR* Beacon, ULONG Length);
void HalSetShortSlotCapability(AdapterContext* Adapter, USHORT* Capability);

namespace {

// Where the body starts in an unprotected frame; a protected one has the IV in between.
constexpr ULONG kAuthBody = kMgmtHeaderLength;
constexpr UCHAR kEidChallengeText = 16;
constexpr UCHAR kLinkTypeIbssBit = 0x04;
constexpr UCHAR kLinkTypeInfrastructureBit = 0x08;
constexpr ULONG kRegBeaconInterval = 0x70;
constexpr USHORT kCapabilityCfPollable = 0x0004;
constexpr USHORT kCapabilitySpectrumManagement = 0x0100;
// The two top bits of the AID field are set on the air and are not part of the number: 0xC001
// gives 1.
constexpr USHORT kAidMask = 0x3FFF;
constexpr USHORT kReasonClass3FromNonAssociated = 7;
// From this AuthenticationMode upwards a retry uses open system, even when AuthentAlg selects
// shared key.
constexpr ULONG kWpaAuthModeFirst = 3;
// The elements follow six fixed bytes: capability, status and AID, two bytes each.
constexpr ULONG kAssocResponseElements = kMgmtHeaderLength + 6;
// 1 Mbit/s is 2 in units of 500 kbit/s; 0x80 marks it as basic.
constexpr UCHAR kRateOneMbpsBasic = 0x82;

// Does no length check: the callers have made sure before that the frame covers the header.
BOOLEAN FromTarget(const UCHAR* Frame, const UCHAR* Target) {
  return MpEqualMemory(Frame + kMgmtAddress2, Target, kMacAddressLength);
}

// The result is dropped because a callback that has already begun cannot be called back. The
// authentication and association time-outs therefore test their state again under AdapterLock.
void CancelTimer(AdapterContext* Adapter, TimerId Id) {
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(MpTimer(Adapter, Id), &cancelled);
}

// The BSS rate set from a frame's supported then extended rates.
void RatesFromFrame(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  ULONG n = 0;
  for (UCHAR id : {kEidSupportedRates, kEidExtendedRates}) {
    const InfoElement e = MacFindInfoElement(Frame, Length, id, kVendorAny);
    // Both elements share one counter, so the limit holds for their sum, and a missing element
    // adds nothing. A frame with neither leaves a count of 0, which MacAdoptBssRates can handle.
    for (ULONG i = 0; e.Body != nullptr && i < e.Length && n < kBssRateSetRoom; ++i) {
      Adapter->BssRates[n++] = e.Body[i];
    }
  }
  Adapter->BssRateCount = static_cast<UCHAR>(n);
}

// Clearing comes before setting, so a bit named in both ends up set. The other bits of the
// register are kept.
void SetLinkTypeBits(AdapterContext* Adapter, UCHAR Set, UCHAR Clear) {
  const UCHAR type = HalRead8(Adapter, RegNetworkType);
  HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>((type & ~Clear) | Set));
}

// Authentication sequence 3 of shared key: the challenge of sequence 2
// back, marked Protected, and the time-out armed again. The body follows
// the header directly: the management send encrypts a Protected frame and
// writes its IV (from the WEP IV counter) in front of the body, so writing
// one here too would encrypt the frame with a second IV inside it. FALSE
// when the frame holds no challenge or no frame is free: nothing is sent
// and the time-out of sequence 1 is left to retry.
BOOLEAN AnswerChallenge(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  const InfoElement challenge = MacFindInfoElement(Frame, Length, kEidChallengeText, kVendorAny);
  if (challenge.Body == nullptr || challenge.Length == 0) return FALSE;
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  CancelTimer(Adapter, TimerId::AuthenticationTimeout);
  Adapter->AuthState = kAuthStateNone;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcAuthentication, Adapter->AuthTarget, kMacAddressLength, Adapter->CurrentBssid,
                     kMacAddressLength);
  UCHAR* p = f->Data + f->Length;
  MacWriteUshort(p, kAuthAlgorithmSharedKey);
  MacWriteUshort(p + 2, 3);
  MacWriteUshort(p + 4, 0);
  // The fixed fields are counted before the challenge is appended, so that it goes behind them.
  f->Length = static_cast<USHORT>(f->Length + 6);
  MacAppendInfoElement(Adapter, f, kEidChallengeText, challenge.Body, challenge.Length);
  f->Data[1] |= kFcFlagProtected;
  NdisMSetTimer(MpTimer(Adapter, TimerId::AuthenticationTimeout), Adapter->AuthTimeoutMs);
  // The state is set before the frame is sent, so that the answer finds MacReceiveAuthentication
  // waiting for sequence 4.
  Adapter->AuthState = kAuthStateWaitSeq4;
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}

// The RateSetting value of a rate (0 excluded, 1 supported, 2 basic);
// rates without a setting are excluded.
UCHAR RateSetting(const AdapterContext* Adapter, UCHAR Rate) {
  // Expects the rate without its basic flag, in units of 500 kbit/s (11 is 5.5 Mbit/s). With the
  // flag left on, 0x82 would match no case and count as excluded.
  switch (Rate) {
    case 2: return Adapter->RateSetting1;
    case 4: return Adapter->RateSetting2;
    case 11: return Adapter->RateSetting5_5;
    case 22: return Adapter->RateSetting11;
    case 12: return Adapter->RateSetting6;
    case 18: return Adapter->RateSetting9;
    case 24: return Adapter->RateSetting12;
    case 36: return Adapter->RateSetting18;
    case 48: return Adapter->RateSetting24;
    case 72: return Adapter->RateSetting36;
    case 96: return Adapter->RateSetting48;
    case 108: return Adapter->RateSetting54;
    case 144: return Adapter->RateSetting72;
    default: return 0;
  }
}

// Clearing the BSSID makes later beacons of the former BSS fail the address comparison in
// MacInfraBeaconReceived. The media state is not reported from here.
void LinkDownAfterDeauthentication(AdapterContext* Adapter) {
  Adapter->LinkUp = 0;
  MacResetRateAdaptation(Adapter);
  NdisZeroMemory(Adapter->CurrentBssid, kMacAddressLength);
  MpLogEvent(Adapter, kEventCategoryDeauthOrRescan, EventReasonDeauthenticationReceived, 0, 0);
}

}  // namespace

// MlmeState alone decides who gets a beacon; in states not listed, such as idle, it is dropped.
// The caller must hold AdapterLock, because the join handler releases it for a while and takes it
// again.
void MacDispatchBeacon(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, ULONGLONG ReceiveTsf,
                       Rfd* Record) {
  switch (Adapter->MlmeState) {
    case kMlmeStateInfrastructure:
      MacInfraBeaconReceived(Adapter, Frame, Length, Record);
      break;
    case kMlmeStateIbssStarted:
    case kMlmeStateIbssJoined:
      MacIbssBeaconReceived(Adapter, Frame, Length, ReceiveTsf, Record);
      break;
    case kMlmeStateScan:
    case kMlmeStatePassiveScan:
    case kMlmeStateActiveScan:
      // The channel-switch test comes first, so that a beacon it turns down does not enter the
      // scan list.
      if (MacBeaconAfterChannelSwitch(Adapter, Record)) MacUpdateScanList(Adapter, Frame, Length, Record);
      break;
    case kMlmeStateJoinWait:
      MacJoinBeaconReceived(Adapter, Frame, Length, Record);
      break;
    default:
      break;
  }
}

// Ends the wait begun by MacJoinBss. FALSE leaves the state and the join timer untouched, so the
// wait goes on with the next beacon. Must be called with AdapterLock held; in the IBSS case the
// lock is given up for the media report.
BOOLEAN MacJoinBeaconReceived(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record) {
  // The fixed fields must be complete before the capability is read from them below.
  if (Length < kBeaconElements) return FALSE;
  const InfoElement ssid = MacFindInfoElement(Frame, Length, kEidSsid, kVendorAny);
  // Either match is enough: the beacon is turned away if both its BSSID and its SSID differ from
  // those of the chosen BSS.
  if (!MpEqualMemory(Frame + kMgmtAddress3, Adapter->CurrentBssid, kMacAddressLength) &&
      !MpSsidEqual(ssid.Body, ssid.Length, Adapter->CurrentSsid.Bytes, Adapter->CurrentSsid.Length)) {
    return FALSE;
  }
  // The IBSS branch releases AdapterLock further down, and MacJoinTimeout, which waits for that
  // lock, could otherwise start an own IBSS in the gap. For an infrastructure BSS,
  // MacAuthenticateAfterJoin cancels the timer.
  if (Adapter->OwnCapability & kCapabilityIbss) CancelTimer(Adapter, TimerId::JoinTimeout);
  BssDescriptor scratch{};
  MacRebaseBssHolders(&scratch);
  MacParseBeacon(Adapter, Frame, Length, &scratch, Record);
  // Replaces the rates taken from the scan entry with those of the beacon just heard, before they
  // are filtered for the mode.
  RatesFromFrame(Adapter, Frame, Length);
  HalFilterBssRatesForMode(Adapter);
  const USHORT capability = MacReadUshort(Frame + kBeaconCapability);
  // OwnCapability still holds the capability of the chosen entry here; the branch overwrites it
  // afterwards with that of the beacon.
  if (Adapter->OwnCapability & kCapabilityIbss) {
    Adapter->IbssLinkUp = 1;
    if (Adapter->bRateAdaptive) MacRestartRateProbation(Adapter);
    Adapter->CurrentNetworkIsIbss = 1;
    Adapter->OwnCapability = capability;
    if (Adapter->PreambleMode == 1) {
      Adapter->OwnCapability &= static_cast<USHORT>(~kCapabilityShortPreamble);
      MpWriteBasicRates(Adapter);
    }
    // With FALSE the function does not restart the connection and returns TRUE, so its result
    // needs no check.
    MacAdoptBssRates(Adapter, FALSE);
    MacStartIbssBeaconing(Adapter);
    Adapter->MlmeState = kMlmeStateIbssJoined;
    MpInstallDefaultKeys(Adapter);
    // The media state is reported without the lock. MlmeState, rates and keys are set before this
    // point, because other processors can see and change the adapter while the lock is free.
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, FALSE, EventReasonAdhocBeacon);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  } else {
    Adapter->ShortPreambleAllowed = (capability & kCapabilityShortPreamble) ? 1 : 0;
    Adapter->CurrentNetworkIsIbss = 0;
    Adapter->IbssLinkUp = 0;
    SetLinkTypeBits(Adapter, 0, kLinkTypeIbssBit);
    CancelTimer(Adapter, TimerId::SoftwareBeacon);
    Adapter->MlmeState = kMlmeStateInfrastructure;
  }
  // The network is there: from now on the receive path hands on every
  // frame, not only beacons and probe responses (the authentication and
  // association answers first of all).
  Adapter->NoNetwork = 0;
  // Stored before the next call, which authenticates with this station when the network is an
  // IBSS.
  NdisMoveMemory(Adapter->PeerAddress, Frame + kMgmtAddress2, kMacAddressLength);
  MacAuthenticateAfterJoin(Adapter);
  return TRUE;
}

// Keeps watch over the joined BSS. TRUE means the beacon went through all steps; FALSE comes from
// a foreign or unfit beacon and also from a refusal by the TIM handling, after the beacon has been
// counted.
BOOLEAN MacInfraBeaconReceived(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record) {
  if (Adapter->MlmeState != kMlmeStateInfrastructure || Length < kBeaconElements) return FALSE;
  const BOOLEAN ours = MpEqualMemory(Frame + kMgmtAddress3, Adapter->CurrentBssid, kMacAddressLength);
  const InfoElement ssid = MacFindInfoElement(Frame, Length, kEidSsid, kVendorAny);
  const BOOLEAN sameSsid = MpSsidEqual(ssid.Body, ssid.Length, Adapter->CurrentSsid.Bytes, Adapter->CurrentSsid.Length);
  if (!ours) return FALSE;
  if (Adapter->LinkUp) {
    const InfoElement ds = MacFindInfoElement(Frame, Length, kEidDsParameterSet, kVendorAny);
    // A strong beacon can be heard on a neighbouring channel: with HomeChannel 6, one that names
    // channel 7 is not counted. Once the link is up, a beacon of the own BSSID with a different
    // SSID is still accepted.
    if (sameSsid && ds.Body != nullptr && ds.Length >= 1 && ds.Body[0] != Adapter->HomeChannel) return FALSE;
  } else if (!sameSsid) {
    // Before the association the SSID has to match as well as the BSSID.
    return FALSE;
  }
  // Counted before the power-save step, which may leave early, so that the link activity does not
  // depend on it.
  Adapter->LinkBeaconCount += 1;
  Adapter->LinkActivityBeacons += 1;
  // The chip maker's own access point (its vendor element of type 2 in the
  // beacons of the BSS joined or being joined) turns the antenna diversity off and changes the dead-zone
  // and signal limits.
  Adapter->ChipMakerAp = MacFindInfoElement(Frame, Length, kEidVendor, kVendorChipMaker2).Body != nullptr ? 1 : 0;
  HalApplyErpInformation(Adapter, Frame, Length);
  BssDescriptor scratch{};
  MacRebaseBssHolders(&scratch);
  MacParseBeacon(Adapter, Frame, Length, &scratch, Record);
  if (Adapter->PowerSaveOn && Adapter->LinkUp) {
    // A FALSE result also skips the turbo update below, and TurboState keeps its last value.
    if (!MacFollowBeaconTim(Adapter, Frame, Length)) return FALSE;
  }
  if (Adapter->TurboMode > 0) {
    UCHAR turbo = 0;
    if (Adapter->LinkUp) {
      const InfoElement e = MacFindInfoElement(Frame, Length, kEidVendor, kVendorChipMaker1);
      // With turbo configured, the value is 0 without a link, 0x10 with one and 0x11 when the
      // vendor element and the current rate allow it. In Body[5] bit 0 must be set and bit 1
      // clear: 0x01 qualifies, 0x03 does not. The length test of 6 covers that byte.
      turbo = 0x10;
      if (e.Body != nullptr && e.Length >= 6 && (e.Body[3] & 1) && (e.Body[5] & 1) && !(e.Body[5] & 2) &&
          Adapter->DataRateHwIndex >= 11) {
        turbo = 0x11;
      }
    }
    Adapter->TurboState = turbo;
  }
  return TRUE;
}

// Common next step after the beacon of either network type. An IBSS that needs no authentication
// is treated as if it had succeeded, so the later steps are the same.
void MacAuthenticateAfterJoin(AdapterContext* Adapter) {
  CancelTimer(Adapter, TimerId::JoinTimeout);
  const USHORT algorithm = (Adapter->OwnCapability & kCapabilityPrivacy) && Adapter->AuthentAlg == 1
                               ? kAuthAlgorithmSharedKey
                               : kAuthAlgorithmOpen;
  if (Adapter->CurrentNetworkIsIbss && !Adapter->DoAuthWithIBSS) {
    MacAuthenticationDone(Adapter, 0);
    return;
  }
  Adapter->AuthRetryCount = 0;
  // The BSSID of an IBSS is not the address of a station, so the request goes to the sender of the
  // beacon; in an infrastructure BSS it goes to the BSSID.
  const UCHAR* target = Adapter->CurrentNetworkIsIbss ? Adapter->PeerAddress : Adapter->CurrentBssid;
  BOOLEAN refused = FALSE;
  MacSendAuthentication(Adapter, target, algorithm, kRequestTimeoutMs, &refused);
}

// Handles answers to the own requests: AuthState tells which sequence number is due. Frames from
// another station or with another number are ignored and leave the time-out running, so they
// cannot end the exchange.
void MacReceiveAuthentication(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  ULONG at = kAuthBody;
  // A protected frame carries the IV between header and body: an IvLength of 4 moves all three
  // fields by four bytes.
  if (Frame[1] & kFcFlagProtected) at += Adapter->IvLength;
  // The body begins with algorithm, sequence and status, two bytes each, and all six must be
  // there.
  if (at + 6 > Length) return;
  const USHORT sequence = MacReadUshort(Frame + at + 2);
  const USHORT status = MacReadUshort(Frame + at + 4);
  if (Adapter->AuthState == kAuthStateWaitSeq2) {
    if (!FromTarget(Frame, Adapter->AuthTarget) || sequence != 2) return;
    // With shared key a status of 0 in sequence 2 is not yet success; it brings the challenge. If
    // that cannot be answered, the running time-out leads to the retry.
    if (status == 0 && Adapter->AuthAlgorithm == kAuthAlgorithmSharedKey) {
      AnswerChallenge(Adapter, Frame, Length);
      return;
    }
    CancelTimer(Adapter, TimerId::AuthenticationTimeout);
    if (status != 0) {
      MpSetPeerState(Adapter, Adapter->AuthTarget, 0);
      // Cleared before MacAuthenticationDone, which may send a new request and so begin a new
      // wait.
      Adapter->AuthState = kAuthStateNone;
      // Toggled first, because the retry in MacAuthenticationDone chooses its algorithm by
      // AuthentAlg.
      MacToggleSharedKey(Adapter);
      MacAuthenticationDone(Adapter, 3);
    } else {
      // Peer state 1 marks success by open system; shared key sets 2 after sequence 4.
      MpSetPeerState(Adapter, Adapter->AuthTarget, 1);
      Adapter->AuthState = kAuthStateNone;
      MacAuthenticationDone(Adapter, 0);
    }
    return;
  }
  if (Adapter->AuthState == kAuthStateWaitSeq4) {
    if (!FromTarget(Frame, Adapter->AuthTarget) || sequence != 4) return;
    CancelTimer(Adapter, TimerId::AuthenticationTimeout);
    if (status == 0) {
      Adapter->WepKeyMismatch = 0;
      MpSetPeerState(Adapter, Adapter->AuthTarget, 2);
      Adapter->AuthState = kAuthStateNone;
      MacAuthenticationDone(Adapter, 0);
    } else {
      // A refusal in sequence 4 means that the challenge did not come back as the access point
      // expected, which points to different WEP keys.
      Adapter->WepKeyMismatch = 1;
      MpSetPeerState(Adapter, Adapter->AuthTarget, 0);
      Adapter->AuthState = kAuthStateNone;
      MacToggleSharedKey(Adapter);
      MacAuthenticationDone(Adapter, 3);
    }
  }
}

// The answer may have been handled while this callback waited for the lock, so the state is tested
// again and a finished exchange is left alone. Takes AdapterLock itself and must not be called
// with it held.
void MacAuthenticationTimeout(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->AuthState == kAuthStateWaitSeq2 || Adapter->AuthState == kAuthStateWaitSeq4) {
    MpSetPeerState(Adapter, Adapter->AuthTarget, 0);
    Adapter->AuthState = kAuthStateNone;
    MacAuthenticationDone(Adapter, 2);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// From open system to shared key only the setting changes, and the retry picks it up. The way back
// starts the connection anew. Nothing happens without AuthAutoFallback or when DataEncAlg is 1.
void MacToggleSharedKey(AdapterContext* Adapter) {
  if (!Adapter->AuthAutoFallback || Adapter->DataEncAlg == 1) return;
  if (Adapter->AuthentAlg == 0) {
    Adapter->AuthentAlg = 1;
  } else {
    Adapter->AuthentAlg = 0;
    MacConnectToSsid(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length);
  }
}

// Every outcome of the authentication ends here. A status other than 0 leads to the next
// candidate, a retry or giving up and returns FALSE; 0 goes on to beaconing in an IBSS or to the
// association request and returns TRUE. Called with AdapterLock held, which is released around the
// media reports.
BOOLEAN MacAuthenticationDone(AdapterContext* Adapter, ULONG Status) {
  if (Status != 0) {
    CancelTimer(Adapter, TimerId::DeferredPeerState);
    if (Adapter->DualBandWalkActive && Adapter->RfChipType == 10) {
      if (MacTryNextDualBandCandidate(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length)) return FALSE;
      // No candidate is left, so the count is raised to the limit and the next test gives up at
      // once.
      Adapter->AuthRetryCount = kRetryLimit;
    }
    // The first request is not counted: a limit of N allows N retries, so N + 1 requests in all.
    if (Adapter->AuthRetryCount >= kRetryLimit) {
      Adapter->LinkUp = 0;
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonAuthRetryLimit);
      NdisAcquireSpinLock(&Adapter->AdapterLock);
      Adapter->AuthState = kAuthStateNone;
      Adapter->AuthStatusValue = kAuthStatusGaveUp;
      return FALSE;
    }
    Adapter->AuthRetryCount += 1;
    // A retry asks for shared key under an extra condition: the authentication mode must lie below
    // the WPA modes.
    const USHORT algorithm = (Adapter->OwnCapability & kCapabilityPrivacy) && Adapter->AuthentAlg != 0 &&
                                     Adapter->AuthenticationMode < kWpaAuthModeFirst
                                 ? kAuthAlgorithmSharedKey
                                 : kAuthAlgorithmOpen;
    BOOLEAN refused = FALSE;
    MacSendAuthentication(Adapter, Adapter->AuthTarget, algorithm, kRequestTimeoutMs, &refused);
    return FALSE;
  }
  Adapter->AuthStatusValue = kAuthStatusSucceeded;
  // An IBSS has no association, so the connection is complete here.
  if (Adapter->IbssLinkUp) {
    MacStartIbssBeaconing(Adapter);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, FALSE, EventReasonAdhocAuthenticated);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    return TRUE;
  }
  // The capability of the request is built anew, not copied from the BSS: privacy and spectrum
  // management follow OwnCapability, the preamble bit follows the configured mode, and short slot
  // is considered in mode G.
  USHORT capability = kCapabilityEss;
  if (Adapter->OwnCapability & kCapabilityPrivacy) capability |= kCapabilityPrivacy;
  if (Adapter->PreambleMode == 2 || Adapter->PreambleMode == 3) capability |= kCapabilityShortPreamble;
  capability |= Adapter->OwnCapability & kCapabilitySpectrumManagement;
  if (Adapter->CurrentWirelessMode == kWirelessModeG) HalSetShortSlotCapability(Adapter, &capability);
  Adapter->AssocRetryCount = 0;
  MacSendAssociationRequest(Adapter, Adapter->CurrentBssid, kRequestTimeoutMs, capability,
                            Adapter->ListenInterval, Adapter->ReconnectTargetFound ? TRUE : FALSE);
  // The flag holds for one request; cleared here, it does not affect a later connection.
  Adapter->ReconnectTargetFound = 0;
  return TRUE;
}

// Completes the connection. State and sender are checked before anything is stored or any timer is
// stopped, so a stray response changes nothing. AdapterLock must be held on entry and is held
// again on return.
void MacReceiveAssociationResponse(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  if (Length < kAssocResponseElements) return;
  const UCHAR* body = Frame + kMgmtHeaderLength;
  const USHORT capability = MacReadUshort(body);
  const USHORT status = MacReadUshort(body + 2);
  const USHORT aid = static_cast<USHORT>(MacReadUshort(body + 4) & kAidMask);
  const ULONG state = Adapter->AssocState;
  if (state != kAssocStateAssociating && state != kAssocStateReassociating) return;
  if (!FromTarget(Frame, Adapter->AssocTarget)) return;
  // The association information reports the answer of the access point
  // asked, not whatever response was heard last.
  Adapter->AssocInfoCapability = capability;
  Adapter->AssocInfoStatus = status;
  Adapter->AssocInfoAid = aid;
  const InfoElement rates = MacFindInfoElement(Frame, Length, kEidSupportedRates, kVendorAny);
  // Set to 0 first, so that a response without rates does not report those of an earlier one.
  Adapter->AssocInfoRateCount = 0;
  if (rates.Body != nullptr) {
    const ULONG n = rates.Length <= kConnectionRateRoom ? rates.Length : kConnectionRateRoom;
    NdisMoveMemory(Adapter->AssocInfoRates, rates.Body, n);
    Adapter->AssocInfoRateCount = static_cast<USHORT>(n);
  }
  CancelTimer(Adapter, TimerId::AssociationTimeout);
  // A refusal is not repeated to the same access point; during a dual-band walk the next candidate
  // is tried.
  if (status != 0) {
    Adapter->AssocState = kAssocStateNone;
    if (Adapter->DualBandWalkActive && Adapter->RfChipType == 10) {
      MacTryNextDualBandCandidate(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length);
    }
    return;
  }
  const UCHAR* sender = Frame + kMgmtAddress2;
  // A reassociation passes through peer state 4, the one used after a disassociation, before it
  // reaches 3 like a first association.
  if (state == kAssocStateReassociating) MpSetPeerState(Adapter, sender, 4);
  MpSetPeerState(Adapter, sender, 3);
  Adapter->OwnCapability = capability;
  Adapter->CfPollable = (capability & kCapabilityCfPollable) ? 1 : 0;
  Adapter->EssCapable = (capability & kCapabilityEss) ? 1 : 0;
  Adapter->AssociationId = aid;
  // A new association starts with the access point taking the station as
  // awake.
  Adapter->PowerSave.Announced = 0;
  RatesFromFrame(Adapter, Frame, Length);
  if (Adapter->bRateAdaptive) {
    MacResetRateAdaptation(Adapter);
    MacRestartRateProbation(Adapter);
  }
  // FALSE means that a new connection has been started with long preamble. Going on would mark the
  // link as up for an association that has been given up.
  if (!MacAdoptBssRates(Adapter, TRUE)) return;
  NdisMoveMemory(Adapter->CurrentBssid, sender, kMacAddressLength);
  Adapter->CurrentBssidLength = kMacAddressLength;
  // The chip gets the BSSID before LinkUp is set.
  MpWriteBssid(Adapter, Adapter->CurrentBssid);
  Adapter->LinkUp = 1;
  MacInitStationEntry(Adapter, sender);
  HalRestartAntennaDiversity(Adapter);
  HalRestoreSignalRfSetting(Adapter);
  SetLinkTypeBits(Adapter, kLinkTypeInfrastructureBit, 0);
  HalWrite16(Adapter, kRegBeaconInterval, Adapter->BeaconInterval);
  MpWriteBasicRates(Adapter);
  MpProgramPowerSaveConfig(Adapter);
  Adapter->AssocState = kAssocStateNone;
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  // System time in units of 100 nanoseconds.
  Adapter->LastAssociationTime = now.QuadPart;
  // The walk ends with success, so later failures are retried at this access point instead of
  // moving on.
  Adapter->DualBandWalkActive = 0;
  // The link state is complete before the lock is given up for the report, as other processors may
  // read it from here on.
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, TRUE, EventReasonAssociated);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
}

// An unanswered reassociation is dropped without a retry, while a first association goes to
// MacRetryAssociation. As with authentication, the state is tested under the lock, and an answer
// that came first leaves nothing to do.
void MacAssociationTimeout(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->AssocState == kAssocStateReassociating) {
    Adapter->AssocState = kAssocStateNone;
  } else if (Adapter->AssocState == kAssocStateAssociating) {
    Adapter->AssocState = kAssocStateNone;
    MacRetryAssociation(Adapter, 2);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// TRUE is returned for status 0 alone, where nothing is to be done; a repeated request and giving
// up both return FALSE. AdapterLock must be held, since it is released around the disconnect
// report.
BOOLEAN MacRetryAssociation(AdapterContext* Adapter, ULONG Status) {
  if (Status == 0) return TRUE;
  CancelTimer(Adapter, TimerId::AssociationTimeout);
  if (Adapter->DualBandWalkActive && Adapter->RfChipType == 10) {
    if (MacTryNextDualBandCandidate(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length)) return FALSE;
    // As in the authentication, a walk without a further candidate goes straight to giving up.
    Adapter->AssocRetryCount = kRetryLimit;
  }
  if (Adapter->AssocRetryCount >= kRetryLimit) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonAssocRetryLimit);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    Adapter->AuthState = kAuthStateNone;
    return FALSE;
  }
  Adapter->AssocRetryCount += 1;
  // Repeats the last request from the stored target, capability and listen interval, but without
  // the short-slot bit and not as a reassociation.
  MacSendAssociationRequest(Adapter, Adapter->AssocTarget, kRequestTimeoutMs,
                            static_cast<USHORT>(Adapter->AssocCapability & ~kCapabilityShortSlot),
                            Adapter->AssocListenInterval, FALSE);
  Adapter->AuthState = kAuthStateNone;
  return FALSE;
}

// Builds the current rate set from BssRates and makes sure that it holds at least one basic rate.
// With FromJoin it may instead start the connection anew, the one case in which it returns FALSE
// and leaves the current set unchanged.
BOOLEAN MacAdoptBssRates(AdapterContext* Adapter, BOOLEAN FromJoin) {
  UCHAR current[kConnectionRateRoom];
  ULONG count = 0;
  ULONG basicCount = 0;  // the BSS's basic rates the card can use
  for (ULONG i = 0; i < Adapter->BssRateCount; ++i) {
    const UCHAR rate = Adapter->BssRates[i];
    const UCHAR value = static_cast<UCHAR>(rate & 0x7F);
    const UCHAR setting = RateSetting(Adapter, value);
    if (setting == 0) continue;
    current[count++] = rate;
    // A rate counts as usable basic if the BSS marks it, its setting is 2 and the mode has it;
    // otherwise it stays in the list uncounted. For {0x82, 0x84, 0x0B} with settings 2, 1 and 0
    // the list becomes {0x82, 0x84}, with one basic rate if the mode has 1 Mbit/s.
    if ((rate & kRateBasicFlag) && setting == 2 &&
        HalIsRateValidForMode(Adapter, Adapter->CurrentWirelessMode, value)) {
      ++basicCount;
    }
  }
  if (basicCount == 0) {
    // The filtered list is thrown away and the BSS's own set is taken whole; now its basic flags
    // count without regard to the settings.
    count = 0;
    for (ULONG i = 0; i < Adapter->BssRateCount; ++i) {
      current[count++] = Adapter->BssRates[i];
      if (Adapter->BssRates[i] & kRateBasicFlag) ++basicCount;
    }
    if (FromJoin) {
      // The restart with long preamble is made once: the rate settings
      // that excluded the basic rates stay as they are, so a second
      // association to such a BSS would restart again for ever; it keeps
      // the BSS's own rates instead.
      const BOOLEAN restartedBefore = Adapter->ForceLongPreamble != 0;
      Adapter->ForceLongPreamble = 1;
      if (Adapter->PreambleMode != 1 && !restartedBefore) {
        // The association is given up before the new connection begins, so no response to the old
        // request is accepted.
        Adapter->AssocState = kAssocStateNone;
        Adapter->PreambleState = 1;
        MacConnectToSsid(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length);
        return FALSE;
      }
    }
  } else if (FromJoin) {
    // An association with a usable basic rate allows the long-preamble restart again for a later
    // BSS.
    Adapter->ForceLongPreamble = 0;
  }
  // Reached with 0 when the BSS marks no rate as basic. The first rate is then made basic, so
  // {0x0C, 0x12} becomes {0x8C, 0x12}; an empty set becomes 1 Mbit/s alone.
  if (basicCount == 0) {
    if (count != 0) {
      current[0] |= kRateBasicFlag;
    } else {
      current[0] = kRateOneMbpsBasic;
      count = 1;
    }
  }
  NdisMoveMemory(Adapter->CurrentRateSet, current, count);
  Adapter->CurrentRateSetCount = static_cast<USHORT>(count);
  HalApplyRateSet(Adapter, Adapter->CurrentWirelessMode, Adapter->CurrentRateSet, Adapter->CurrentRateSetCount);
  return TRUE;
}

void MacReceiveDeauthentication(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  if (Adapter->ActingAsAp) {
    MacApRemoveStation(Adapter, Frame + kMgmtAddress2);
    return;
  }
  const UCHAR* sender = Frame + kMgmtAddress2;
  // The peer state is reset for any sender, but the link is touched only if the sender is the
  // current BSS.
  MpSetPeerState(Adapter, sender, 0);
  if (!MpEqualMemory(sender, Adapter->CurrentBssid, kMacAddressLength)) return;
  // With both direction bits set the header has a fourth address and is 30 bytes long.
  const ULONG at = (Frame[1] & 0x03) == 0x03 ? 30 : kMgmtHeaderLength;
  if (at + 1 > Length) return;
  // Compares the low byte of the reason, which comes first on the air. The access point does not
  // regard the station as associated, so a new connection is tried before the link is declared
  // down.
  if (Frame[at] == kReasonClass3FromNonAssociated) {
    if (MacConnectToSsid(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length)) return;
    if (Adapter->SurveyRunning) {
      // The connection could not start because a survey is running; it is left to the end of the
      // survey, and the link is not taken down here.
      Adapter->Survey.ConnectAfter = 1;
      return;
    }
  }
  LinkDownAfterDeauthentication(Adapter);
}

// In station mode it acts on the current BSS and only while the link is up. Unlike a
// deauthentication, it starts the reconnect survey at once, whatever the reason code.
void MacReceiveDisassociation(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  if (Adapter->ActingAsAp) {
    MacApDisassociateStation(Adapter, Frame + kMgmtAddress2);
    return;
  }
  if (!Adapter->LinkUp || Length < kMgmtHeaderLength) return;
  if (!MpEqualMemory(Frame + kMgmtAddress2, Adapter->CurrentBssid, kMacAddressLength)) return;
  MpSetPeerState(Adapter, Frame + kMgmtAddress2, 4);
  Adapter->LinkUp = 0;
  MacResetRateAdaptation(Adapter);
  Adapter->CurrentBssidLength = 0;
  NdisZeroMemory(Adapter->CurrentBssid, kMacAddressLength);
  // Starts the survey through the variant for callers that hold AdapterLock, so the lock must be
  // held here.
  MacReconnectAfterLinkLoss(Adapter);
  MpLogEvent(Adapter, kEventCategoryDeauthOrRescan, EventReasonDisassociationReceived, 0, 0);
}
