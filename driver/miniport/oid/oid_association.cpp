// The association and configuration OIDs: the SSID that starts a connect,
// the preferred BSSID, the infrastructure mode, the disassociation, the
// network type, the configuration record, the power mode, the rates, the
// thresholds, the antennas, the TX power level and the RSSI; and the
// disconnect they share.
//
// Locks: the cases that change the connection hold AdapterLock while they
// do (the connect and the power-save register expect it); the media state
// is set with the lock let go (MpSetMediaState takes it itself and lets it
// go around the indication, as nothing is indicated to NDIS under a spin
// lock), and a survey is started after the lock is let go (the survey
// takes the lock itself).
#include "driver/miniport/oid/oid_association.h"

#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/node/ibss.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/mac/link/power_save.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/oid/bssid_list.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/power/power_save_config.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// Room the network-types query asks for: the count plus four types, five ULONGs. The answer itself
// is shorter, 16 bytes on a dual-band radio and 12 otherwise, but a buffer under 20 bytes is
// refused all the same.
constexpr ULONG kNetworkTypesBytes = 20;
constexpr UCHAR kRfDualBand = 10;
constexpr ULONG kIbssBackoffAfterSet = 5;
constexpr UCHAR kLinkTypeBits = 0x0C;  // bits 2-3 of RegNetworkType
constexpr ULONG kFhConfigLength = 16;
// Power modes (NDIS_802_11_POWER_MODE): CAM 0, MAX_PSP 1, Fast_PSP 2.
constexpr UCHAR kPowerModeFastPsp = 2;
// Network types (NDIS_802_11_NETWORK_TYPE).
constexpr ULONG kNetworkTypeFh = 0;
constexpr ULONG kNetworkTypeDs = 1;
constexpr ULONG kNetworkTypeOfdm5 = 2;
constexpr ULONG kNetworkTypeOfdm24 = 3;
constexpr ULONG kNetworkTypeAutomatic = 4;
// Infrastructure modes (NDIS_802_11_NETWORK_INFRASTRUCTURE).
constexpr ULONG kModeIbss = 0;
constexpr ULONG kModeInfrastructure = 1;
constexpr ULONG kModeAutoUnknown = 2;
// The rates the supported-rates query names: 1, 2, 5.5 and 11 Mb/s, basic.
constexpr UCHAR kSupportedRatesAnswer[8] = {0x82, 0x84, 0x8B, 0x96, 0, 0, 0, 0};

// Copies the four bytes instead of dereferencing a cast pointer, so a field at an unaligned
// address in a request buffer or a stored record can be read.
ULONG UlongAt(const void* p) {
  ULONG v;
  NdisMoveMemory(&v, p, sizeof v);
  return v;
}

// This is the media state last recorded for NDIS, not the link itself. LinkUp and IbssLinkUp are
// separate flags and can disagree with it, for instance while an own IBSS is up and the media is
// not connected.
BOOLEAN Connected(const AdapterContext* Adapter) { return Adapter->MediaStatus == NDIS_STATUS_MEDIA_CONNECT; }

// Whether the own IBSS's beacon says Privacy: WPA is on, or the network
// start allows privacy and encryption is configured.
BOOLEAN IbssPrivacy(const AdapterContext* Adapter) {
  return Adapter->WpaEnabled || (Adapter->PrivacyAllowed && MacIbssPrivacyWanted(Adapter));
}

// The whole array is zeroed first, so a shorter SSID leaves no tail of the previous one. Length
// must already fit Bytes, and Ssid must not point into the same record, since its bytes would be
// wiped before the copy.
void CopySsid(SsidRecord* To, const UCHAR* Ssid, ULONG Length) {
  NdisZeroMemory(To->Bytes, sizeof To->Bytes);
  if (Length != 0) NdisMoveMemory(To->Bytes, Ssid, Length);
  To->Length = Length;
}

// The desired SSID is the SSID setting's text, NUL-terminated.
void StoreDesiredSsid(AdapterContext* Adapter, const UCHAR* Ssid, ULONG Length) {
  // Ssid must not point at SSIDText, which is cleared before the copy. The clearing also supplies
  // the terminator for a text shorter than the array.
  NdisZeroMemory(Adapter->SSIDText, sizeof Adapter->SSIDText);
  if (Length != 0) NdisMoveMemory(Adapter->SSIDText, Ssid, Length);
  Adapter->SSID.Buffer = Adapter->SSIDText;
  Adapter->SSID.Length = static_cast<USHORT>(Length);
}

// Compares length first and then the exact bytes. Two empty SSIDs are equal without looking at
// Buffer, and a null Buffer with a non-zero length counts as different.
BOOLEAN SameAsDesired(const AdapterContext* Adapter, const UCHAR* Ssid, ULONG Length) {
  if (Adapter->SSID.Length != Length) return FALSE;
  return Length == 0 || (Adapter->SSID.Buffer != nullptr && MpEqualMemory(Adapter->SSID.Buffer, Ssid, Length));
}

// The own IBSS's Privacy bit follows the security settings; a change
// rebuilds the beacon and restarts beaconing.
void RefreshIbssPrivacy(AdapterContext* Adapter) {
  // The old value is kept so that a repeated set with unchanged security settings returns below,
  // without rebuilding the beacon or restarting an IBSS that is already running.
  const USHORT before = Adapter->OwnCapability;
  if (IbssPrivacy(Adapter)) {
    Adapter->OwnCapability |= kCapabilityPrivacy;
  } else {
    Adapter->OwnCapability &= static_cast<USHORT>(~kCapabilityPrivacy);
  }
  if (Adapter->OwnCapability == before) return;
  MacBuildBeacon(Adapter);
  MacStartBeaconing(Adapter);
}

// Takes a length already checked by SetSsid and must be entered without AdapterLock. The SSID is
// either adopted at once (sniffer or access point), found to be the one in use, or stored as the
// new target, after which a connect is started here or left to the survey already running.
void ApplySsid(AdapterContext* Adapter, const UCHAR* Ssid, ULONG Length) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  // Must be computed before StoreDesiredSsid overwrites the desired SSID; afterwards the
  // comparison would find the two equal whatever was asked for.
  const BOOLEAN same = SameAsDesired(Adapter, Ssid, Length);
  // Neither of these modes joins a network, so the SSID becomes the current one directly. An
  // access point also has to start its network again to use the new name.
  if (Adapter->SnifferMode || Adapter->ActingAsAp) {
    CopySsid(&Adapter->CurrentSsid, Ssid, Length);
    StoreDesiredSsid(Adapter, Ssid, Length);
    if (Adapter->ActingAsAp) MacApStartNetwork(Adapter);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  // Withdraws the mark SetDisassociate leaves: a new SSID request means the upper layer wants a
  // connection again.
  Adapter->DisassociatedByRequest = 0;
  if (Adapter->IbssLinkUp && same) RefreshIbssPrivacy(Adapter);
  if (Connected(Adapter)) {
    // Already linked to the requested network: the link is left alone and only the connected state
    // is indicated again.
    if (same && Adapter->LinkUp) {
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, TRUE, EventReasonSsidForceConnected);
      return;
    }
    // Media is connected but LinkUp is clear, which is the IBSS case. The same SSID keeps that
    // network when AdhocWirelessMode is 0 or NetworkType is 1; otherwise it is taken down and set
    // up again.
    if (same && (Adapter->AdhocWirelessMode == 0 || Adapter->NetworkType == 1)) {
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      return;
    }
    // MpDisconnect acquires AdapterLock itself, and a spin lock cannot be taken twice by its
    // holder, so it is released around the call and taken again for the rest.
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpDisconnect(Adapter, FALSE);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  } else {
    // MpDisconnect clears IbssChosen on the other branch, so both ways reach the connect with no
    // IBSS chosen.
    Adapter->IbssChosen = 0;
  }
  // From here on SSIDText holds the requested SSID in either case, which is why the steps below
  // read it and not the caller's buffer.
  if (!same) StoreDesiredSsid(Adapter, Ssid, Length);
  const BOOLEAN unprintable = MacIsSsidUnprintable(Adapter->SSIDText, Adapter->SSID.Length);
  // Judges the previous request, so it has to be read before LastRequestedSsid is overwritten
  // below.
  const BOOLEAN previousPrintable =
      !MacIsSsidUnprintable(Adapter->LastRequestedSsid.Bytes, Adapter->LastRequestedSsid.Length);
  if (!(unprintable && previousPrintable)) CopySsid(&Adapter->LastPrintableSsid, Adapter->SSIDText, Adapter->SSID.Length);
  CopySsid(&Adapter->LastRequestedSsid, Ssid, Length);
  Adapter->WepKeyMismatch = 1;
  // A running survey is cut short only when the aged BSS list has entries. With an empty list a
  // printable SSID goes straight to the connect calls, even though the survey is running.
  const BOOLEAN surveyWithList = Adapter->SurveyRunning && Adapter->AgedBssListCount != 0;
  if (unprintable) {
    // The operating system's placeholder: no connection attempt.
    if (surveyWithList) {
      // Set before the abort is requested, so the survey does not end by connecting on behalf of
      // an earlier request.
      Adapter->Survey.ConnectAfter = 0;
      MpSetFlag(Adapter->Survey.AbortRequest);
    }
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  // On the connected path MpDisconnect has already cleared IbssLinkUp for an IBSS, so this mainly
  // concerns an own IBSS that was up without the media being connected.
  if (Adapter->IbssLinkUp) Adapter->ReconnectBackoff = kIbssBackoffAfterSet;
  if (surveyWithList) {
    // The survey ends early and connects.
    Adapter->Survey.ConnectAfter = 1;
    MpSetFlag(Adapter->Survey.AbortRequest);
  } else if (!MacConnectToSsid(Adapter, Adapter->SSIDText, Adapter->SSID.Length)) {
    MacConnectSsidDualBand(Adapter, Adapter->SSIDText, Adapter->SSID.Length);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// The buffer holds a ULONG length followed by that many SSID bytes. The checks run from the
// outside in: a buffer at all, room for the length field, a legal length, then room for the bytes
// it announces.
void SetSsid(AdapterContext* Adapter, OidSet* Set) {
  if (Set->InformationBuffer == nullptr || Set->InformationBufferLength == 0) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = 1;
    return;
  }
  // The length field and the SSID bytes it announces must lie inside the
  // buffer: a shorter buffer is refused rather than read past its end.
  if (Set->InformationBufferLength < sizeof(ULONG)) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = sizeof(ULONG);
    return;
  }
  const auto* buffer = static_cast<const UCHAR*>(Set->InformationBuffer);
  const ULONG length = UlongAt(buffer);
  // This comes before the sum below, which it keeps from wrapping: with 32-bit arithmetic 4 +
  // 0xFFFFFFFE would give 2 and pass. BytesNeeded is not set, because a larger buffer would not
  // make the length legal.
  if (length > kSsidMaxLength) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    return;
  }
  // A length of 6 needs 10 bytes, so an 8-byte buffer is refused with BytesNeeded 10. Extra bytes
  // after the SSID are accepted, and so is a length of 0, the empty SSID.
  if (sizeof(ULONG) + length > Set->InformationBufferLength) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = sizeof(ULONG) + length;
    return;
  }
  *Set->BytesRead = Set->InformationBufferLength;
  ApplySsid(Adapter, buffer + sizeof(ULONG), length);
}

void SetInfrastructureMode(AdapterContext* Adapter, OidSet* Set) {
  if (!MpSetLengthPatternA(Set, sizeof(ULONG))) return;
  *Set->BytesRead = sizeof(ULONG);
  // An access point keeps its mode: the request is consumed, with BytesRead set, but nothing
  // changes.
  if (Adapter->ActingAsAp) return;
  const ULONG mode = MpSetBufferUlong(Set);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Adapter->RawInfrastructureMode = mode;
  Adapter->PeerHasChipMakerElement = 0;
  BOOLEAN leftIbss = FALSE;
  // NetworkType takes the same numbers as the three modes: 0 IBSS, 1 infrastructure, 2 automatic.
  // ApplySsid tests it against 1, so the values must stay in step. Any other mode leaves
  // NetworkType as it was.
  if (mode == kModeIbss) {
    Adapter->NetworkType = 0;
  } else if (mode == kModeInfrastructure) {
    // Has to be read before IbssChosen is cleared on the next line. The result is carried past the
    // release of the lock, where the disconnect can be indicated.
    leftIbss = Adapter->IbssChosen && Adapter->ConnectedOnIBSS;
    Adapter->IbssChosen = 0;
    MpClearDefaultKeys(Adapter);
    Adapter->NetworkType = 1;
  } else if (mode == kModeAutoUnknown) {
    Adapter->NetworkType = 2;
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  if (leftIbss) MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, TRUE, EventReasonInfrastructureModeChange);
}

void SetNetworkTypeInUse(AdapterContext* Adapter, OidSet* Set) {
  if (!MpSetLengthPatternA(Set, sizeof(ULONG))) return;
  *Set->BytesRead = sizeof(ULONG);
  UCHAR mode = 0;
  // Translates the NDIS type into the driver's wireless mode. A refused type returns from the
  // switch, before the mode, the link or a survey has been touched.
  switch (MpSetBufferUlong(Set)) {
    case kNetworkTypeFh: Set->Status = NDIS_STATUS_NOT_SUPPORTED; return;
    case kNetworkTypeDs: mode = kWirelessModeB; break;
    case kNetworkTypeOfdm5: mode = kWirelessMode5GHz; break;
    case kNetworkTypeOfdm24: mode = kWirelessModeG; break;
    case kNetworkTypeAutomatic: mode = kWirelessModeAuto; break;
    default: Set->Status = NDIS_STATUS_INVALID_DATA; return;
  }
  // Asking for the mode already set ends here, so it costs neither the connection nor a new
  // survey.
  if (mode == Adapter->WirelessMode) return;
  Adapter->WirelessMode = mode;
  // A survey under way was started for the old mode; it is told to stop before a new one is
  // requested at the end.
  if (Adapter->SurveyRunning) MpSetFlag(Adapter->Survey.AbortRequest);
  // Runs before the radio changes mode, so the disassociation frame is handed over while the old
  // mode is still set. It also has to precede the lock, which MpDisconnect takes itself.
  if (Connected(Adapter)) MpDisconnect(Adapter, FALSE);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  HalSetWirelessMode(Adapter, mode, 1);
  if (Adapter->IbssLinkUp) Adapter->ReconnectBackoff = kIbssBackoffAfterSet;
  Adapter->ReconnectCountdown = 0;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MacStartSiteSurvey(Adapter, FALSE);
}

void SetPowerMode(AdapterContext* Adapter, OidSet* Set) {
  if (!MpSetLengthPatternB(Set, sizeof(ULONG))) return;
  *Set->BytesRead = sizeof(ULONG);
  const UCHAR mode = static_cast<UCHAR>(MpSetBufferUlong(Set));
  // Only the three power modes: the mode becomes the RF power state of a
  // doze, and a larger value would switch the radio off or name no state.
  if (mode > kPowerModeFastPsp) {
    Set->Status = NDIS_STATUS_INVALID_DATA;
    return;
  }
  // While an IBSS is up the request is accepted but not stored, so a later query still returns the
  // old mode.
  if (mode == Adapter->PowerSaveMode || Adapter->IbssLinkUp) return;
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Adapter->PowerSaveMode = mode;
  // Modes 1 and 2 both switch power saving on; the difference between them is kept only in
  // PowerSaveMode, which must be set before the configuration is programmed.
  Adapter->PowerSaveOn = mode != 0 ? 1 : 0;
  Adapter->DozeRequested = 0;
  MpProgramPowerSaveConfig(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  // Only the step back to mode 0 has to leave power save, and it is done once the lock is
  // released.
  if (mode == 0) MacLeavePowerSave(Adapter);
}

// A rate list names a rate the settings know.
BOOLEAN NamesStandardRate(const UCHAR* Rates, ULONG Count) {
  for (ULONG i = 0; i < Count; ++i) {
    // Bit 7 marks a basic rate and is masked off before the lookup, so 0x82 and 0x02 name the same
    // rate. Zero entries are padding and are skipped.
    if (Rates[i] != 0 && HalIsStandardRate(static_cast<UCHAR>(Rates[i] & 0x7F))) return TRUE;
  }
  return FALSE;
}

void SetDesiredRates(AdapterContext* Adapter, OidSet* Set) {
  // The upper limit is what lets the list fit copy[] below. An empty list passes this test but
  // names no rate, so the next one refuses it with INVALID_DATA.
  if (Set->InformationBuffer == nullptr || Set->InformationBufferLength > kStandardRateCount) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    return;
  }
  const auto* rates = static_cast<const UCHAR*>(Set->InformationBuffer);
  // A list without any known rate would leave the card nothing to send at.
  if (!NamesStandardRate(rates, Set->InformationBufferLength)) {
    Set->Status = NDIS_STATUS_INVALID_DATA;
    return;
  }
  UCHAR copy[kStandardRateCount];
  NdisMoveMemory(copy, rates, Set->InformationBufferLength);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MpSetDesiredRates(Adapter, copy, Set->InformationBufferLength);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  *Set->BytesRead = Set->InformationBufferLength;
}

void SetConfiguration(AdapterContext* Adapter, OidSet* Set) {
  if (!MpSetLengthPatternA(Set, kConfigurationRecordBytes)) return;
  // MacSetConfiguration takes no record as a parameter; it reads StoredConfiguration, so the copy
  // must come first.
  NdisMoveMemory(Adapter->StoredConfiguration, Set->InformationBuffer, kConfigurationRecordBytes);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MacSetConfiguration(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  *Set->BytesRead = Set->InformationBufferLength;
}

void SetDisassociate(AdapterContext* Adapter) {
  if (Adapter->ActingAsAp) {
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    MacApDisassociateAll(Adapter);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  // Set even when there is no link to drop; it stays until the next SSID request clears it in
  // ApplySsid.
  Adapter->DisassociatedByRequest = 1;
  // TRUE also drops the default keys, though only where MpDisconnect leaves an infrastructure
  // link. The SSID and network-type changes pass FALSE and keep them.
  if (Adapter->IbssLinkUp || Adapter->LinkUp) MpDisconnect(Adapter, TRUE);
}

// One of the plain 32-bit sets (pattern B); a null Field keeps nothing.
void SetUlong(OidSet* Set, ULONG* Field) {
  // The length is checked and BytesRead reported even for a null Field, so the antenna selections
  // succeed and their value is dropped.
  if (!MpSetLengthPatternB(Set, sizeof(ULONG))) return;
  *Set->BytesRead = sizeof(ULONG);
  if (Field != nullptr) *Field = MpSetBufferUlong(Set);
}

void SetBssid(AdapterContext* Adapter, OidSet* Set) {
  if (Adapter->ActingAsAp) return;
  if (Set->InformationBuffer == nullptr || Set->InformationBufferLength < kMacAddressLength) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    *Set->BytesNeeded = kMacAddressLength;
    return;
  }
  // Only records the preference; no connect is started from here. Bytes beyond the first six are
  // ignored.
  NdisMoveMemory(Adapter->DesiredBssid, Set->InformationBuffer, kMacAddressLength);
  *Set->BytesRead = kMacAddressLength;
}

void QuerySsid(AdapterContext* Adapter, OidQuery* Query) {
  ULONG length = 0;
  if (Adapter->IbssLinkUp || Adapter->LinkUp || Adapter->ActingAsAp) {
    // Without a link or an access point the length stays 0 and the answer is just the four-byte
    // length field. The cap keeps the copy below within the SSID limit.
    length = Adapter->CurrentSsid.Length <= kSsidMaxLength ? Adapter->CurrentSsid.Length : kSsidMaxLength;
  }
  NdisZeroMemory(Adapter->QuerySsidAnswer, sizeof Adapter->QuerySsidAnswer);
  NdisMoveMemory(Adapter->QuerySsidAnswer, &length, sizeof length);
  if (length != 0) NdisMoveMemory(Adapter->QuerySsidAnswer + sizeof length, Adapter->CurrentSsid.Bytes, length);
  MpAnswerBytes(Query, Adapter->QuerySsidAnswer, sizeof(ULONG) + length);
}

void QueryConfiguration(AdapterContext* Adapter, OidQuery* Query) {
  // Length, BeaconPeriod, ATIMWindow, DSConfig (kHz), then the FH record
  // {Length 16, HopPattern, HopSet, DwellTime}.
  ULONG record[8] = {};
  static_assert(sizeof record == kConfigurationRecordBytes);
  record[0] = kConfigurationRecordBytes;
  // The interval is reported only while a link exists; an idle adapter answers 0.
  record[1] = Adapter->LinkUp || Adapter->IbssLinkUp ? Adapter->AH_BcnIntv : 0;
  record[2] = Adapter->AtimWindow;
  // NDIS wants kHz: a channel at 2437 MHz is reported as 2437000. MacSetConfiguration compares
  // with the same conversion, so a record read here and set again names the same channel.
  record[3] = MpChannelToMhz(Adapter, Adapter->HomeChannel) * 1000;
  record[4] = kFhConfigLength;
  NdisMoveMemory(Adapter->QueryConfigurationAnswer, record, sizeof record);
  MpAnswerBytes(Query, Adapter->QueryConfigurationAnswer, kConfigurationRecordBytes);
}

void QueryNetworkTypes(AdapterContext* Adapter, OidQuery* Query) {
  // The list is written straight into the caller's buffer below, so the common copy of an answer
  // is switched off, for the refusal too.
  Query->CopyOut = FALSE;
  if (Query->InformationBuffer == nullptr || Query->InformationBufferLength < kNetworkTypesBytes) {
    Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
    *Query->BytesNeeded = kNetworkTypesBytes;
    return;
  }
  ULONG list[4] = {};
  ULONG n = 0;
  // The index is raised before each store, which leaves list[0] free for the count. A dual-band
  // radio gives {3, 1, 2, 3}, others {2, 1, 3}.
  list[++n] = kNetworkTypeDs;
  if (Adapter->RfChipType == kRfDualBand) list[++n] = kNetworkTypeOfdm5;
  list[++n] = kNetworkTypeOfdm24;
  list[0] = n;
  NdisMoveMemory(Query->InformationBuffer, list, sizeof(ULONG) * (1 + n));
  *Query->BytesWritten = sizeof(ULONG) * (1 + n);
}

ULONG NetworkTypeInUse(const AdapterContext* Adapter) {
  switch (Adapter->WirelessMode) {
    case kWirelessMode5GHz: return kNetworkTypeOfdm5;
    case kWirelessModeB: return kNetworkTypeDs;
    case kWirelessModeG: return kNetworkTypeOfdm24;
    // Automatic mode has no case of its own, so it is reported as DS and not as the automatic type
    // that was set.
    default: return kNetworkTypeDs;
  }
}

// The working TX power of the home channel (or, during a survey, of the
// home channel the survey left) as a percentage of the EEPROM's.
ULONG TxPowerLevel(const AdapterContext* Adapter) {
  const UCHAR channel = Adapter->SurveyRunning ? Adapter->Survey.SavedHomeChannel : Adapter->HomeChannel;
  // Keeps the channel inside both power tables, which are indexed with it below; a channel beyond
  // them answers 0.
  if (channel >= kOfdmPowerTableSize) return 0;
  const ULONG eeprom = Adapter->EepromOfdmTxPower[channel];
  // Guards the division. With an EEPROM power of 40 and a working power of 30 the result is 30 *
  // 100 / 40 = 75.
  if (eeprom == 0) return 0;
  // The percentage: the working power scaled before the division (the
  // quotient of the two powers first would only ever say 0 or 100).
  return ((Adapter->OfdmTxPower[channel] * 100) / eeprom) & 0xFF;
}

ULONG Rssi(AdapterContext* Adapter) {
  // A negative strength counts as 0. The halved signal is turned into a percentage and lowered by
  // 95, so 40 percent becomes -55, which travels in the ULONG as 0xFFFFFFC9.
  const ULONG signal = Adapter->SignalStrength < 0 ? 0 : static_cast<ULONG>(Adapter->SignalStrength);
  return static_cast<ULONG>(static_cast<LONG>(MpSignalToRssiPercent(Adapter, signal >> 1)) - 95);
}

}  // namespace

// Rewrites all twelve rate settings from the list and then rebuilds what is derived from them.
// SetDesiredRates calls it with AdapterLock held and a list already known to name a rate; an empty
// list would leave every setting at 0.
void MpSetDesiredRates(AdapterContext* Adapter, const UCHAR* Rates, ULONG Count) {
  // The order must match kStandardRates, because the loop below uses one index for both. The
  // assertion checks the count only, not the order.
  UCHAR* settings[] = {&Adapter->RateSetting1,  &Adapter->RateSetting2,  &Adapter->RateSetting5_5,
                       &Adapter->RateSetting11, &Adapter->RateSetting6,  &Adapter->RateSetting9,
                       &Adapter->RateSetting12, &Adapter->RateSetting18, &Adapter->RateSetting24,
                       &Adapter->RateSetting36, &Adapter->RateSetting48, &Adapter->RateSetting54};
  static_assert(sizeof settings / sizeof settings[0] == kStandardRateCount);
  for (UCHAR* setting : settings) *setting = 0;
  for (ULONG i = 0; i < Count; ++i) {
    if (Rates[i] == 0) continue;
    const UCHAR value = static_cast<UCHAR>(Rates[i] & 0x7F);
    for (ULONG r = 0; r < kStandardRateCount; ++r) {
      // A setting is 0 for off, 1 for on and 2 for basic. Entry 0x96 matches rate 0x16 and stores
      // 2, while plain 0x16 stores 1. If a rate is listed twice the later entry wins, and an
      // unknown one changes nothing.
      if (kStandardRates[r] == value) *settings[r] = (Rates[i] & 0x80) ? 2 : 1;
    }
  }
  // These run after the settings are complete, since they work from them. With an infrastructure
  // link up, the BSS's rates are then adopted again under the new settings.
  HalBuildSupportedRates(Adapter, Adapter->CurrentWirelessMode);
  MacBuildRateSet(Adapter, Adapter->CurrentWirelessMode, 1);
  if (Adapter->LinkUp) MacAdoptBssRates(Adapter, FALSE);
}

// Applies the stored record: BeaconPeriod at byte 4 and DSConfig at byte 12. SetConfiguration
// holds AdapterLock around the call.
void MacSetConfiguration(AdapterContext* Adapter) {
  const UCHAR* record = Adapter->StoredConfiguration;
  // A beacon period of 0 names none: the own IBSS keeps its interval
  // rather than beaconing without pause.
  const ULONG period = UlongAt(record + 4);
  if (period != 0) Adapter->AH_BcnIntv = static_cast<USHORT>(period);
  const ULONG khz = UlongAt(record + 12);
  // The channel list of the wireless mode, when no survey has built it yet.
  if (Adapter->ScanChannelCount == 0) HalBuildScanChannelList(Adapter, Adapter->CurrentWirelessMode);
  for (ULONG i = 0; i < Adapter->ScanChannelCount; ++i) {
    const UCHAR channel = Adapter->ScanChannelList[i];
    // The frequency must match a listed channel exactly: 2437000 finds the one at 2437 MHz, 2437
    // finds none. Without a match the channel and the beacon stay as they are, though a non-zero
    // period has already been stored.
    if (MpChannelToMhz(Adapter, channel) * 1000 != khz) continue;
    Adapter->Channel = channel;
    Adapter->HomeChannel = channel;
    MacBuildBeacon(Adapter);
    HalSwitchChannel(Adapter, channel);
    return;
  }
}

// Enter without AdapterLock: it is taken here, and released again before the media state is set.
// An infrastructure link is left with a disassociation frame, while an own IBSS is taken down
// locally.
void MpDisconnect(AdapterContext* Adapter, BOOLEAN ClearKeys) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  // Cleared before the link test, so the choice is dropped even when there is nothing to
  // disconnect. In that case no media event follows either.
  Adapter->IbssChosen = 0;
  if (!Adapter->LinkUp && !Adapter->IbssLinkUp) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  if (Adapter->LinkUp) {
    UCHAR bssid[kMacAddressLength];
    // A local copy keeps the address valid whatever the send does to CurrentBssid.
    NdisMoveMemory(bssid, Adapter->CurrentBssid, kMacAddressLength);
    MacSendDisassociation(Adapter, bssid, kReasonLeaving);
    if (ClearKeys) MpClearDefaultKeys(Adapter);
  } else {
    Adapter->IbssLinkUp = 0;
    Adapter->LinkUp = 0;
    MacResetRateAdaptation(Adapter);
    Adapter->CurrentBssidLength = 0;
    // Zeroed first because the next call writes this same field to the chip, which must receive
    // the cleared BSSID.
    NdisZeroMemory(Adapter->CurrentBssid, kMacAddressLength);
    MpWriteBssid(Adapter, Adapter->CurrentBssid);
    const UCHAR type = HalRead8(Adapter, RegNetworkType);
    // Clears only the link type and keeps the register's other bits: 0x0F would become 0x03.
    HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>(type & ~kLinkTypeBits));
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(MpTimer(Adapter, TimerId::SoftwareBeacon), &cancelled);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonDisconnectByUpperLayer);
}

// TRUE means that the OID belongs to this family, not that it succeeded; a refusal is carried in
// Query->Status. FALSE is kept for OIDs not listed here.
BOOLEAN MpQueryAssociationOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_802_11_BSSID:
      // Without a link there is no BSSID to report, so the query fails and the copy of an answer
      // is switched off.
      if (!Adapter->LinkUp && !Adapter->IbssLinkUp) {
        Query->Status = NDIS_STATUS_ADAPTER_NOT_READY;
        Query->CopyOut = FALSE;
        return TRUE;
      }
      MpAnswerBytes(Query, Adapter->CurrentBssid, kMacAddressLength);
      return TRUE;
    case OID_802_11_SSID:
      QuerySsid(Adapter, Query);
      return TRUE;
    case OID_802_11_INFRASTRUCTURE_MODE:
      // Reports the link that exists, not the mode that was requested: after a set to
      // infrastructure the answer remains automatic until LinkUp is set. An IBSS takes precedence
      // if both flags are up.
      MpAnswerUlong(Query, Adapter->IbssLinkUp ? kModeIbss : Adapter->LinkUp ? kModeInfrastructure : kModeAutoUnknown);
      return TRUE;
    case OID_802_11_NETWORK_TYPES_SUPPORTED:
      QueryNetworkTypes(Adapter, Query);
      return TRUE;
    case OID_802_11_NETWORK_TYPE_IN_USE:
      MpAnswerUlong(Query, NetworkTypeInUse(Adapter));
      return TRUE;
    case OID_802_11_TX_POWER_LEVEL:
      Query->Value = TxPowerLevel(Adapter);
      // The level is a single byte, the low byte of Value on this little-endian platform, which is
      // why TxPowerLevel cuts its result to eight bits.
      MpAnswerBytes(Query, &Query->Value, 1);
      return TRUE;
    case OID_802_11_RSSI:
      MpAnswerUlong(Query, Rssi(Adapter));
      return TRUE;
    case OID_802_11_RSSI_TRIGGER:
      MpAnswerUlong(Query, Adapter->RssiTrigger);
      return TRUE;
    case OID_802_11_FRAGMENTATION_THRESHOLD:
      MpAnswerUlong(Query, Adapter->FragThresh);
      return TRUE;
    case OID_802_11_RTS_THRESHOLD:
      MpAnswerUlong(Query, Adapter->RTSThresh);
      return TRUE;
    case OID_802_11_NUMBER_OF_ANTENNAS:
    case OID_802_11_RX_ANTENNA_SELECTED:
    case OID_802_11_TX_ANTENNA_SELECTED:
    case OID_802_11_DISASSOCIATE:
    case OID_802_11_ADD_WEP:
    case OID_802_11_REMOVE_WEP:
    case OID_802_11_BSSID_LIST_SCAN:
    case OID_802_11_RELOAD_DEFAULTS:
      MpAnswerUlong(Query, 1);
      return TRUE;
    case OID_802_11_SUPPORTED_RATES:
      MpAnswerBytes(Query, kSupportedRatesAnswer, sizeof kSupportedRatesAnswer);
      return TRUE;
    case OID_802_11_DESIRED_RATES:
      // These are the rates in BssRates, not an echo of the list last set. A count larger than the
      // array's room yields an empty answer and no read past its end.
      MpAnswerBytes(Query, Adapter->BssRates, Adapter->BssRateCount <= kBssRateSetRoom ? Adapter->BssRateCount : 0);
      return TRUE;
    case OID_802_11_CONFIGURATION:
      QueryConfiguration(Adapter, Query);
      return TRUE;
    case OID_802_11_POWER_MODE:
      MpAnswerUlong(Query, Adapter->PowerSaveMode);
      return TRUE;
    default:
      return FALSE;
  }
}

// As with the queries, TRUE only says the OID was recognised. The handlers take AdapterLock
// themselves where they need it, so the caller must not hold it.
BOOLEAN MpSetAssociationOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_802_11_SSID:
      SetSsid(Adapter, Set);
      return TRUE;
    case OID_802_11_BSSID:
      SetBssid(Adapter, Set);
      return TRUE;
    case OID_802_11_INFRASTRUCTURE_MODE:
      SetInfrastructureMode(Adapter, Set);
      return TRUE;
    case OID_802_11_DISASSOCIATE:
      SetDisassociate(Adapter);
      return TRUE;
    case OID_802_11_NETWORK_TYPE_IN_USE:
      SetNetworkTypeInUse(Adapter, Set);
      return TRUE;
    case OID_802_11_CONFIGURATION:
      SetConfiguration(Adapter, Set);
      return TRUE;
    case OID_802_11_POWER_MODE:
      SetPowerMode(Adapter, Set);
      return TRUE;
    case OID_802_11_DESIRED_RATES:
      SetDesiredRates(Adapter, Set);
      return TRUE;
    case OID_802_11_FRAGMENTATION_THRESHOLD:
      SetUlong(Set, &Adapter->FragThresh);
      return TRUE;
    case OID_802_11_RTS_THRESHOLD:
      SetUlong(Set, &Adapter->RTSThresh);
      return TRUE;
    case OID_802_11_TX_POWER_LEVEL:
      // The value is stored separately from the power tables; the matching query computes its
      // percentage from those tables and does not read this back.
      SetUlong(Set, &Adapter->TxPowerLevelSet);
      return TRUE;
    case OID_802_11_RSSI_TRIGGER:
      SetUlong(Set, &Adapter->RssiTrigger);
      return TRUE;
    case OID_802_11_RX_ANTENNA_SELECTED:
    case OID_802_11_TX_ANTENNA_SELECTED:
      SetUlong(Set, nullptr);
      return TRUE;
    default:
      return FALSE;
  }
}
