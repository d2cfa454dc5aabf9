// BSS selection and the connect to an SSID, the network start from the
// configuration, the first connection attempt at initialisation and the
// stop of all 802.11 activity at halt.
#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/scan/band_switch.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/node/ibss.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/security/security_ckip.h"
#include "driver/mac/security/security_countermeasures.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/core/timers.h"

namespace {

// Authentication modes from this value up make the selection demand a security element in the
// BSS's scan entry.
constexpr ULONG kWpaAuthModeFirst = 3;
// Larger than the signal differences it has to outweigh: the desired BSSID at signal 20 scores
// 1020 and beats any other entry at 90.
constexpr ULONG kDesiredBssidBonus = 1000;
constexpr ULONG kPairwiseCipherNone = 6;
constexpr ULONG kCipherTkip = 2;
constexpr ULONG kCipherCcmp = 4;
constexpr UCHAR kRfDualBand = 10;
// Both waits are in microseconds, as NdisMSleep takes them: 10 ms at the stop, 1.5 s after the
// first connect on a dual-band chip.
constexpr ULONG kStopWaitUs = 10000;
constexpr ULONG kDualBandSettleUs = 1500000;
// The join's gain and CCK carrier-sense level by the BSS's signal.
constexpr UCHAR kWeakSignal = 30;
constexpr UCHAR kWeakSignalGain = 3;
constexpr UCHAR kWeakSignalCckLevel = 1;
constexpr UCHAR kStrongSignalGain = 4;
constexpr UCHAR kStrongSignalCckLevel = 2;

// An empty SSID or "any" in whatever case is the wildcard. OR-ing 0x20 folds upper to lower case
// ('A' 0x41 becomes 0x61). With length 0 the pointer is not read, so it may be null.
BOOLEAN IsAny(const UCHAR* Ssid, ULONG Length) {
  if (Length == 0) return TRUE;
  if (Length != 3) return FALSE;
  return (Ssid[0] | 0x20) == 'a' && (Ssid[1] | 0x20) == 'n' && (Ssid[2] | 0x20) == 'y';
}

BOOLEAN SsidMatches(const UCHAR* Wanted, ULONG WantedLength, const BssDescriptor& Entry) {
  if (IsAny(Wanted, WantedLength)) return TRUE;
  // Unlike the wildcard, a real SSID is compared byte for byte and case counts. The lengths are
  // compared first, so a prefix does not match.
  return Entry.SsidHolder.Length == WantedLength && MpEqualMemory(Entry.Ssid, Wanted, WantedLength);
}

BOOLEAN CarriesSecurityElement(const BssDescriptor& Entry) {
  return Entry.SecurityElementValid != 0 && Entry.SecurityElementHolder.Length != 0;
}

// Security rule of the selection; FALSE refuses the entry.
BOOLEAN SecurityAcceptable(AdapterContext* Adapter, const BssDescriptor& Entry) {
  // With this set, none of the checks below apply, neither the one for a missing element nor the
  // privacy one.
  if (Adapter->ExtraVendorElementSet) return TRUE;
  if (Adapter->AuthenticationMode >= kWpaAuthModeFirst) {
    if (!CarriesSecurityElement(Entry)) return FALSE;
  } else if ((Entry.Capability & kCapabilityPrivacy) && Adapter->DataEncAlg == 1) {
    // An entry that asks for privacy while DataEncAlg is 1 (encryption off) is refused and the
    // reason recorded; the caller's walk then goes on to the next entry.
    Adapter->AuthStatusValue = kAuthStatusPrivacyRefused;
    return FALSE;
  }
  // This reads AuthentAlg, while the test above reads AuthenticationMode, so the two have to
  // agree: with mode 3 and AuthentAlg 0 an entry is refused whether it carries an element or not.
  if (Adapter->AuthentAlg < 3 && CarriesSecurityElement(Entry)) return FALSE;
  return TRUE;
}

BOOLEAN NetworkTypeAcceptable(const AdapterContext* Adapter, const BssDescriptor& Entry) {
  // Each type refuses the capability bit of the opposite kind instead of requiring its own, so an
  // entry with neither bit passes for both.
  if (Adapter->NetworkType == 0) return (Entry.Capability & kCapabilityEss) == 0;
  if (Adapter->NetworkType == 1) return (Entry.Capability & kCapabilityIbss) == 0;
  return TRUE;
}

UCHAR AdhocMode(const AdapterContext* Adapter) {
  if (Adapter->bWiFiAdhoc) return kWirelessModeB;
  if (Adapter->RfChipType == kRfDualBand) return Adapter->AdhocWirelessMode;
  // A chip without the second band gets only B or G: any configured mode other than B becomes G.
  return Adapter->AdhocWirelessMode == kWirelessModeB ? kWirelessModeB : kWirelessModeG;
}

// The wireless mode an access point runs in, from the configured one; 0
// leaves the mode as it is (automatic mode above channel 14 on a chip
// without the 5 GHz band).
UCHAR AccessPointMode(const AdapterContext* Adapter) {
  const BOOLEAN dualBand = Adapter->RfChipType == kRfDualBand;
  switch (Adapter->WirelessMode) {
    case kWirelessModeAuto:
      if (Adapter->Channel <= 14) return kWirelessModeG;
      // On channel 36, for example, a dual-band chip gets the 5 GHz mode; any other chip gets 0,
      // and MacStartNetwork then skips the mode change.
      return dualBand ? kWirelessMode5GHz : 0;
    case kWirelessMode5GHz:
      return dualBand ? kWirelessMode5GHz : kWirelessModeG;
    case kWirelessModeB:
      return kWirelessModeB;
    default:
      return kWirelessModeG;
  }
}

// Starts the own IBSS when no BSS of the SSID was found.
void StartOwnIbss(AdapterContext* Adapter) {
  if (Adapter->EncAlgorithm == kPairwiseCipherNone) {
    // A zero length marks the key record as empty. This comes before the return below, so the keys
    // are dropped even when the IBSS is already running.
    for (KeyRecord& key : Adapter->KeyRecords) key.Length = 0;
  }
  USHORT capability = kCapabilityIbss;
  if (MacIbssPrivacyWanted(Adapter) && Adapter->PrivacyAllowed) capability |= kCapabilityPrivacy;
  if (Adapter->OwnSecurityElementSet) capability |= kCapabilityPrivacy;
  // An IBSS that is already running is left as it is; the capability worked out above is then not
  // used.
  if (Adapter->CurrentNetworkIsIbss) return;
  Adapter->HomeChannel = Adapter->Channel;
  HalSetWirelessMode(Adapter, AdhocMode(Adapter), 1);
  // Set again after the mode change, so that MacStartNetwork begins from the configured channel
  // whatever the change did to HomeChannel.
  Adapter->HomeChannel = Adapter->Channel;
  MacStartNetwork(Adapter, FALSE);
  if (Adapter->PreambleMode == 2 || Adapter->PreambleMode == 3) capability |= kCapabilityShortPreamble;
  // Checked only after MacStartNetwork, which may itself have set a channel; 0 means there is
  // still none.
  if (Adapter->HomeChannel == 0) MacPickLeastUsedChannel(Adapter, Adapter->CurrentWirelessMode);
  MacStartConfiguredIbss(Adapter, capability);
}

}  // namespace

// Walks the scan list once and returns 1 with the chosen entry and HomeChannel set to its channel,
// 0 when nothing fits and the caller may start its own IBSS, or 2 when there is nothing to do. The
// entry points into ScanList itself, so it holds only as long as the list is not rewritten.
ULONG MacSelectBss(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength, BOOLEAN StopAtCurrent,
                   BssDescriptor** Entry) {
  if (Entry != nullptr) *Entry = nullptr;
  // Clamped before the printable check, which would otherwise be given more bytes than an SSID can
  // have.
  if (SsidLength > kSsidMaxLength) SsidLength = kSsidMaxLength;
  if (Ssid != nullptr && MacIsSsidUnprintable(Ssid, SsidLength) && Adapter->LastPrintableSsid.Length != 0) {
    Ssid = Adapter->LastPrintableSsid.Bytes;
    SsidLength = Adapter->LastPrintableSsid.Length;
  }
  // A null SSID becomes the wildcard, since IsAny accepts length 0 without reading the pointer.
  if (Ssid == nullptr) SsidLength = 0;
  BssDescriptor* best = nullptr;
  ULONG bestScore = 0;
  for (ULONG i = 0; i < Adapter->ScanListCount; ++i) {
    BssDescriptor& e = Adapter->ScanList[i];
    // Tested before every filter: reaching the current BSS ends the walk with 2, and a better
    // entry found earlier in the list is given up.
    if (StopAtCurrent && MpEqualMemory(e.Bssid, Adapter->CurrentBssid, kMacAddressLength)) return 2;
    if (!SsidMatches(Ssid, SsidLength, e)) continue;
    if (!SecurityAcceptable(Adapter, e)) continue;
    if (SecIsBssidBlocked(Adapter, e.Bssid)) continue;
    if (!NetworkTypeAcceptable(Adapter, e)) continue;
    ULONG score = e.SignalStrength;
    if (MpEqualMemory(e.Bssid, Adapter->DesiredBssid, kMacAddressLength)) score += kDesiredBssidBonus;
    // While a reconnect is armed, the first acceptable entry with the previous SSID wins at once,
    // whatever its signal. Other entries clear the found flag but still compete on score.
    if (Adapter->ReconnectTargetArmed) {
      if (MpSsidEqual(e.Ssid, e.SsidHolder.Length, Adapter->ReconnectPreviousSsid.Bytes,
                      Adapter->ReconnectPreviousSsid.Length)) {
        Adapter->ReconnectTargetFound = 1;
        Adapter->HomeChannel = e.Channel;
        if (Entry != nullptr) *Entry = &e;
        return 1;
      }
      Adapter->ReconnectTargetFound = 0;
    }
    // The null test lets an entry with score 0 be chosen. On equal scores the earlier entry stays.
    if (best == nullptr || score > bestScore) {
      best = &e;
      bestScore = score;
    }
  }
  // Only network types 0 and 2 may fall back to an own IBSS; for the others, finding nothing ends
  // the attempt.
  if (best == nullptr) return Adapter->NetworkType == 0 || Adapter->NetworkType == 2 ? 0 : 2;
  Adapter->HomeChannel = best->Channel;
  if (Entry != nullptr) *Entry = best;
  return 1;
}

// Selects a BSS and joins it, or starts an own IBSS when the selection returns 0. TRUE means the
// attempt went ahead, not that a link exists: a failed join and a queued band switch also return
// TRUE.
BOOLEAN MacConnectToSsid(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength) {
  if (Adapter->SurveyRunning || Adapter->ActingAsAp) return FALSE;
  BssDescriptor* entry = nullptr;
  const ULONG result = MacSelectBss(Adapter, Ssid, SsidLength, FALSE, &entry);
  // Cleared before the result is looked at, so the flag of an earlier BSS does not outlive a
  // failed selection or an own IBSS.
  Adapter->BssHasElement133 = 0;
  if (result == 2) {
    if (Adapter->HomeChannel == 0) Adapter->HomeChannel = HalDefaultChannel(Adapter);
    return FALSE;
  }
  if (result == 1) {
    Adapter->WepKeyMismatch = 1;
    Adapter->BssHasElement133 = entry->HasElement133;
  }
  SecSelectCkip(Adapter);
  if (result == 1) {
    if (CarriesSecurityElement(*entry)) {
      if (!MacCheckBssSecurity(Adapter, entry)) return FALSE;
      USHORT length = 0;
      if (SecBuildWpaIe(Adapter, Adapter->OwnSecurityElement, &length) == kSecElementOk) {
        Adapter->OwnSecurityElementLength = length;
        Adapter->OwnSecurityElementSet = 1;
        Adapter->OwnSecurityElementRsn = Adapter->Wpa2Enabled;
      }
    }
    // The entry is copied because the queued command runs on its own copy, not on the scan list.
    // This path returns before the gain, join and key steps below.
    if (Adapter->RfChipType == kRfDualBand) {
      // The band switch moves the radio to the BSS's band and joins it there.
      MacCopyBssList(&Adapter->BandSwitch.KeptBss, entry, 1);
      MacQueueBandCommand(Adapter, entry->Mode, 1, kBandCommandJoinBss);
      return TRUE;
    }
    // A configured B mode wins over the mode the BSS was found in.
    HalSetWirelessMode(Adapter, Adapter->WirelessMode == kWirelessModeB ? kWirelessModeB : entry->Mode, 1);
    if (Adapter->DIG && (Adapter->RfChipType == RfZpx6B01 || Adapter->RfChipType == RfZpx6B01v2)) {
      // Signal 29 gives gain 3 and carrier-sense level 1; signal 30 gives 4 and 2.
      const BOOLEAN weak = entry->SignalStrength < kWeakSignal;
      HalSetInitialGain(Adapter, weak ? kWeakSignalGain : kStrongSignalGain);
      HalSetCckCsThreshold(Adapter, weak ? kWeakSignalCckLevel : kStrongSignalCckLevel);
    }
    if (!MacJoinBss(Adapter, entry, Adapter->SupportedRates, Adapter->SupportedRateCount, Adapter->HomeChannel)) {
      Adapter->ReconnectTargetFound = 0;
    }
  } else {
    StartOwnIbss(Adapter);
  }
  if ((Adapter->IbssLinkUp || Adapter->ConnectedOnIbssState) &&
      (Adapter->EncAlgorithm == kCipherTkip || Adapter->EncAlgorithm == kCipherCcmp)) {
    Adapter->GroupSw = 1;
  }
  MpInstallDefaultKeys(Adapter);
  return TRUE;
}

// With IdleOnly it just resets the state and withdraws PrivacyAllowed. Otherwise the order
// matters: the wireless mode is settled first, because the channel list and the rate set are both
// derived from CurrentWirelessMode.
void MacStartNetwork(AdapterContext* Adapter, BOOLEAN IdleOnly) {
  Adapter->LinkBeaconCount = 0;
  if (Adapter->PowerSaveMode != 0) Adapter->PowerSaveOn = 1;
  Adapter->MlmeState = kMlmeStateIdle;
  Adapter->ServiceState = 2;
  Adapter->PrivacyAllowed = IdleOnly ? 0 : 1;
  if (IdleOnly) return;
  if (Adapter->ChannelPlan > 9) Adapter->ChannelPlan = 0;
  if (Adapter->ActingAsAp) {
    const UCHAR mode = AccessPointMode(Adapter);
    if (mode != 0) HalSetWirelessMode(Adapter, mode, 1);
  }
  if (Adapter->CurrentWirelessMode == kWirelessModeAuto) HalProgramWirelessMode(Adapter, Adapter->WirelessMode);
  const UCHAR channel = HalUpdateChannelList(Adapter, Adapter->CurrentWirelessMode);
  // Channel 0 means no move: the tuned and home channels stay as they are.
  if (channel != 0) {
    Adapter->TunedChannel = channel;
    Adapter->HomeChannel = channel;
    HalSwitchChannel(Adapter, channel);
  }
  MacBuildRateSet(Adapter, Adapter->CurrentWirelessMode, 1);
  // Last, because it builds the beacon and starts beaconing, for which mode, channel and rates
  // must be settled. It may set HomeChannel once more from the configured channel.
  if (Adapter->ActingAsAp) MacApConfigureNetwork(Adapter);
}

void MacInitialConnect(AdapterContext* Adapter) {
  Adapter->AuthStatusValue = kAuthStatusNone;
  if (Adapter->ActingAsAp && Adapter->ChannelAutoSel == 0) {
    MacApStartNetwork(Adapter);
  } else {
    // An access point that picks its channel waits for the survey: the
    // survey refuses to run in access-point mode, and its end starts the
    // access point on the channel it chose.
    if (Adapter->ActingAsAp) {
      Adapter->ActingAsAp = 0;
      Adapter->DeferredApStart = 1;
    }
    if (NdisVersionIs51 == 0) {
      MacStartSiteSurvey(Adapter, TRUE);
    } else {
      // The lock covers only the network start and is released before the survey begins.
      NdisAcquireSpinLock(&Adapter->AdapterLock);
      MacStartNetwork(Adapter, FALSE);
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      MacStartSiteSurvey(Adapter, FALSE);
    }
  }
  // NdisMSleep needs PASSIVE_LEVEL, so this function must not be called with a spin lock held.
  if (Adapter->RfChipType == kRfDualBand) NdisMSleep(kDualBandSettleUs);
  HalStartProtectionTimer(Adapter);
}

// The caller must not hold AdapterLock: the station branch acquires it, and the wait below sleeps.
void MacStop(AdapterContext* Adapter) {
  Adapter->RfPowerState = RfOn;
  if (Adapter->ActingAsAp) {
    MacApDisassociateAll(Adapter);
    Adapter->ActingAsAp = 0;
  } else {
    // Left as every other leaving is, under AdapterLock: the transmit
    // completion reads the link state under it.
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    if (Adapter->LinkUp) {
      UCHAR bssid[6];
      // A local copy keeps the address intact even if leaving the BSS changes CurrentBssid.
      NdisMoveMemory(bssid, Adapter->CurrentBssid, kMacAddressLength);
      MacSendDisassociation(Adapter, bssid, kReasonLeaving);
    }
    NdisReleaseSpinLock(&Adapter->AdapterLock);
  }
  NdisMSleep(kStopWaitUs);
  // A timer that must not fire after the stop has to be listed here; the loop below cancels
  // nothing else.
  static constexpr TimerId kStopped[] = {
      TimerId::ContentionWindow, TimerId::SoftwareBeacon, TimerId::RateProbation, TimerId::AuthenticationTimeout,
      TimerId::AssociationTimeout, TimerId::DeferredPeerState, TimerId::JoinTimeout, TimerId::LedBlink,
      TimerId::AntennaDiversity, TimerId::DeadZoneThreshold, TimerId::DeadZoneInspect,
      TimerId::TxPowerTrackingReset, TimerId::TxPowerTracking, TimerId::SignalRate, TimerId::Roaming,
      TimerId::PowerSave, TimerId::Countermeasure1, TimerId::Countermeasure2, TimerId::PreAuthentication,
      TimerId::Idle1, TimerId::Idle2, TimerId::Dfs, TimerId::ChannelSwitchApply, TimerId::MeasurementReport,
      TimerId::Protection, TimerId::Resume, TimerId::ChannelSwitch, TimerId::Scan, TimerId::BandSwitch,
      TimerId::BusyFlag, TimerId::PowerSaveRetry};
  MacResetRateAdaptation(Adapter);
  BOOLEAN cancelled = FALSE;
  // Cancelling does not wait for a callback that is already running, and the result is not read,
  // so a return from here does not prove that every callback has finished.
  for (TimerId id : kStopped) NdisMCancelTimer(MpTimer(Adapter, id), &cancelled);
  Adapter->PowerSaveMode = 0;
}
