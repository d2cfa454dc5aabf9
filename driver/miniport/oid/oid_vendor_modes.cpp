// The vendor OIDs of the driver's modes and of the state the adapter
// library reads: the sniffer, the radio switched by software, the wireless
// modes of infrastructure and ad hoc networks, the access-point mode, the
// priority window, the extra vendor element with its scan, the channel
// switch announcement, the desired rates; the access point's address, time
// and stations, the hardware radio switch, the Privacy bit, the channel
// list, the TX power level and the authentication progress.
//
// The mode sets take effect at once and reconnect by themselves; like the
// configuration sets, a set shorter than its value is refused with
// NDIS_STATUS_INVALID_LENGTH and the bytes needed, and a wireless mode the
// driver has no code for is refused with NDIS_STATUS_INVALID_DATA.
#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/rf/rf_chip_types.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/hang_check_seams.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/init/nic_seams.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/oid/bssid_list.h"
#include "driver/miniport/oid/oid_association.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/oid/vendor_seams.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// The receive configuration of the sniffer: every frame, control and
// errored ones included.
constexpr ULONG kSnifferRxConfig = 0xB01CF72F;
// Bits 2-3 of RegNetworkType: the link type.
constexpr UCHAR kLinkTypeBits = 0x0C;
// The sniffer's pretended link: no cipher.
constexpr UCHAR kDataEncNone = 1;
constexpr ULONG kCipherSniffer = 6;
constexpr ULONG kIbssBackoffAfterModeChange = 5;
constexpr UINT kPriorityWindowMs = 20000;
// The extra vendor element's length range.
constexpr UCHAR kVendorElementShortest = 35;
constexpr UCHAR kVendorElementLongest = 100;
constexpr UCHAR kBoardWithRadioSwitch = 1;
constexpr ULONG kDesiredRatesBytes = 12;
constexpr UCHAR kHighestBandGChannel = 14;

// The driver's wireless-mode codes: 5 GHz, 802.11b, 802.11b/g, automatic.
bool KnownWirelessMode(UCHAR mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 8; }

BOOLEAN Connected(const AdapterContext* Adapter) { return Adapter->MediaStatus == NDIS_STATUS_MEDIA_CONNECT; }

UCHAR SetByte(const OidSet* Set) { return *static_cast<const UCHAR*>(Set->InformationBuffer); }

// During a survey the change runs when the survey ends, which then
// connects.
void DeferModeChangeToSurveyEnd(AdapterContext* Adapter) {
  Adapter->Survey.ConnectAfter = 1;
  Adapter->SurveyModeChangePending = 1;
  MpSetFlag(Adapter->Survey.AbortRequest);
}

void ApplyModeNow(AdapterContext* Adapter, UCHAR mode) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MacApplyWirelessMode(Adapter, mode);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void SetWirelessMode(AdapterContext* Adapter, OidSet* Set) {
  const UCHAR mode = SetByte(Set);
  if (mode == Adapter->WirelessMode) return;
  if (!KnownWirelessMode(mode)) {
    Set->Status = NDIS_STATUS_INVALID_DATA;
    return;
  }
  Adapter->WirelessMode = mode;
  if (Adapter->SurveyRunning) {
    DeferModeChangeToSurveyEnd(Adapter);
  } else {
    if (Connected(Adapter)) MpDisconnect(Adapter, FALSE);
    ApplyModeNow(Adapter, mode);
  }
  if (Adapter->IbssLinkUp) Adapter->ReconnectBackoff = kIbssBackoffAfterModeChange;
}

void SetAdhocWirelessMode(AdapterContext* Adapter, OidSet* Set) {
  const UCHAR mode = SetByte(Set);
  if (mode == Adapter->AdhocWirelessMode) return;
  if (!KnownWirelessMode(mode)) {
    Set->Status = NDIS_STATUS_INVALID_DATA;
    return;
  }
  Adapter->AdhocWirelessMode = mode;
  if (Adapter->SurveyRunning) {
    DeferModeChangeToSurveyEnd(Adapter);
  } else if (Adapter->IbssLinkUp) {
    // Only an ad hoc network runs in the ad hoc mode.
    Adapter->ReconnectBackoff = kIbssBackoffAfterModeChange;
    MpDisconnect(Adapter, FALSE);
    ApplyModeNow(Adapter, mode);
  }
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MacConnectToSsid(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// The sniffer pretends a link so that the protocol sends and receives,
// with no cipher and every frame received.
void SetMonitorMode(AdapterContext* Adapter, OidSet* Set) {
  if (Adapter->ActingAsAp) return;
  const ULONG on = MpSetBufferUlong(Set);
  if (on != 0) {
    if (Adapter->SnifferMode) return;
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    Adapter->IbssLinkUp = 0;
    Adapter->LinkUp = 1;
    Adapter->DataEncAlg = kDataEncNone;
    Adapter->EncAlgorithm = kCipherSniffer;
    MpInstallDefaultKeys(Adapter);
    MacResetRateAdaptation(Adapter);
    HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>(HalRead8(Adapter, RegNetworkType) & ~kLinkTypeBits));
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(MpTimer(Adapter, TimerId::SoftwareBeacon), &cancelled);
    Adapter->SnifferSavedRxConfig = HalRead32(Adapter, RegRxConfig);
    HalWrite32(Adapter, RegRxConfig, kSnifferRxConfig);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, FALSE, EventReasonSnifferOn);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    Adapter->SnifferMode = 1;
    Adapter->SurveyRunning = 0;
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  if (!Adapter->SnifferMode) return;
  HalWrite32(Adapter, RegRxConfig, Adapter->SnifferSavedRxConfig);
  Adapter->SnifferMode = 0;
  MacStartSiteSurvey(Adapter, TRUE);
}

void SetRadioOff(AdapterContext* Adapter, OidSet* Set) {
  const UCHAR off = SetByte(Set);
  // RadioOff follows in MpSetRadioOff: set before it, the disassociation
  // that leaves the BSS would be dropped by the send path as sent with the
  // radio off.
  Adapter->RFOff = off;
  Adapter->RadioOffRequest = off;
  if (Adapter->BoardType == kBoardWithRadioSwitch) {
    // The hardware switch decides, with the software request beside it.
    MpPollRadioSwitch(Adapter, TRUE);
    return;
  }
  if (off != 0) {
    Adapter->NoAutoRescan = 1;
    Adapter->SnifferMode = 1;  // no scans while the radio is off
    MpSetRadioOff(Adapter, TRUE);
    MpDisconnect(Adapter, FALSE);
  } else {
    Adapter->NoAutoRescan = 0;
    Adapter->SnifferMode = 0;
    MpSetRadioOff(Adapter, FALSE);
    MacStartSiteSurvey(Adapter, TRUE);
  }
}

// {enable, length, data}: the element probe and association requests
// carry, then a scan that carries it.
void SetVendorElement(AdapterContext* Adapter, OidSet* Set) {
  if (!MpSetLengthPatternA(Set, 1)) return;
  const auto* buffer = static_cast<const UCHAR*>(Set->InformationBuffer);
  if (buffer[0] == 0) {
    Adapter->ExtraVendorElementSet = 0;
    return;
  }
  // A refused element leaves the one in use as it was: the requests never
  // carry a length their data does not have.
  if (!MpSetLengthPatternA(Set, 2)) return;
  const UCHAR length = buffer[1];
  if (length < kVendorElementShortest || length > kVendorElementLongest) {
    Set->Status = NDIS_STATUS_INVALID_LENGTH;
    return;
  }
  if (!MpSetLengthPatternA(Set, 2u + length)) return;
  Adapter->ExtraVendorElementSet = buffer[0];
  Adapter->ExtraVendorElementLength = length;
  NdisMoveMemory(Adapter->ExtraVendorElement, buffer + 2, length);
  OidSet scan = *Set;
  scan.Oid = OID_802_11_BSSID_LIST_SCAN;
  MpSetBssidListOid(Adapter, &scan);
  Set->Status = scan.Status;
}

void SetDesiredRates(AdapterContext* Adapter, OidSet* Set) {
  // Twelve rate bytes, all inside the buffer.
  if (!MpSetLengthPatternA(Set, kDesiredRatesBytes)) return;
  UCHAR rates[kDesiredRatesBytes];
  NdisMoveMemory(rates, Set->InformationBuffer, kDesiredRatesBytes);
  *Set->BytesRead = kDesiredRatesBytes;
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MpSetDesiredRates(Adapter, rates, kDesiredRatesBytes);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// The channels of the current plan in the bands of the mode: bit 0 5 GHz,
// bits 1 and 2 the 2.4 GHz band; the automatic mode means every mode the
// card supports.
ULONG BuildChannelList(AdapterContext* Adapter) {
  const UCHAR mode = Adapter->WirelessMode == 8 ? HalGetSupportedWirelessModes(Adapter) : Adapter->WirelessMode;
  const ChannelPlanEntry& plan = HalCurrentChannelPlan(Adapter);
  UCHAR* answer = Adapter->ChannelListAnswer;
  UCHAR count = 0;
  for (UCHAR i = 0; i < plan.Count && i < kChannelListBytes; ++i) {
    const UCHAR channel = plan.Channels[i];
    const bool low = channel <= kHighestBandGChannel;
    if ((low && (mode & 6) != 0) || (!low && (mode & 1) != 0)) answer[2 + count++] = channel;
  }
  answer[0] = kVendorReplyMarker;
  answer[1] = count;
  return 2u + count;
}

// As the standard OID of the same meaning.
BOOLEAN AskAsStandard(AdapterContext* Adapter, OidQuery* Query, NDIS_OID Standard) {
  Query->Oid = Standard;
  return MpQueryAssociationOid(Adapter, Query);
}

}  // namespace

void MacResetBusyFlagTimer(AdapterContext* Adapter) { Adapter->VendorPriorityFlag = 0; }

BOOLEAN MpQueryVendorModeOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_ZX_AP_IP_ADDRESS:
      // Unknown, or no longer the associated access point's: all ones.
      if (!Adapter->ApIpKnown || !Adapter->LinkUp) NdisFillMemory(Adapter->ApIpAddress, 4, 0xFF);
      MpAnswerBytes(Query, Adapter->ApIpAddress, 4);
      return TRUE;
    case OID_ZX_HW_RADIO_OFF:
      MpAnswerUlong(Query, MpReadRadioSwitch(Adapter) == Adapter->GEPRFOffState ? 1 : 0);
      return TRUE;
    case OID_ZX_CAPABILITY_BIT:
      MpAnswerUlong(Query, (Adapter->OwnCapability & kCapabilityPrivacy) != 0 ? 1 : 0);
      return TRUE;
    case OID_ZX_CHANNEL_LIST:
      MpAnswerBytes(Query, Adapter->ChannelListAnswer, BuildChannelList(Adapter));
      return TRUE;
    case OID_ZX_TX_POWER_LEVEL:
      return AskAsStandard(Adapter, Query, OID_802_11_TX_POWER_LEVEL);
    case OID_ZX_DESIRED_RATES:
      return AskAsStandard(Adapter, Query, OID_802_11_DESIRED_RATES);
    case OID_ZX_AP_TIME:
      if (!Adapter->ActingAsAp) {
        MpAnswerUlong(Query, 0);
        return TRUE;
      }
      NdisGetCurrentSystemTime(&Adapter->ApTimeAnswer);
      MpAnswerBytes(Query, &Adapter->ApTimeAnswer, sizeof Adapter->ApTimeAnswer);
      return TRUE;
    case OID_ZX_AUTH_STATUS:
      MpAnswerUlong(Query, Adapter->AuthStatusValue);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN MpSetVendorModeOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_ZX_MONITOR_MODE:
      if (MpSetLengthPatternA(Set, sizeof(ULONG))) SetMonitorMode(Adapter, Set);
      return TRUE;
    case OID_ZX_NO_AUTO_RESCAN:
      if (!MpSetLengthPatternA(Set, sizeof(ULONG))) return TRUE;
      if (!Adapter->ActingAsAp) Adapter->NoAutoRescan = MpSetBufferUlong(Set) != 0 ? 1 : 0;
      return TRUE;
    case OID_ZX_RADIO_OFF:
      if (MpSetLengthPatternA(Set, 1)) SetRadioOff(Adapter, Set);
      return TRUE;
    case OID_ZX_WIRELESS_MODE:
      if (MpSetLengthPatternA(Set, 1)) SetWirelessMode(Adapter, Set);
      return TRUE;
    case OID_ZX_ADHOC_WIRELESS_MODE:
      if (MpSetLengthPatternA(Set, 1)) SetAdhocWirelessMode(Adapter, Set);
      return TRUE;
    case OID_ZX_DESIRED_RATES:
      SetDesiredRates(Adapter, Set);
      return TRUE;
    case OID_ZX_TIMED_FLAG_ON:
      Adapter->VendorPriorityFlag = 1;
      NdisMSetTimer(MpTimer(Adapter, TimerId::BusyFlag), kPriorityWindowMs);
      return TRUE;
    case OID_ZX_TIMED_FLAG_OFF:
      Adapter->VendorPriorityFlag = 0;
      return TRUE;
    case OID_ZX_VENDOR_IE:
      SetVendorElement(Adapter, Set);
      return TRUE;
    case OID_ZX_CHANNEL_SWITCH: {
      if (!MpSetLengthPatternA(Set, 2)) return TRUE;
      const auto* buffer = static_cast<const UCHAR*>(Set->InformationBuffer);
      Adapter->ChannelSwitchNewChannel = buffer[0];
      Adapter->ChannelSwitchCount = buffer[1];
      MacGenerateSpectrumFrame(Adapter, 37, 1, 1, 3);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
