// The site survey as its timer state machine: start, set-up, one scan-timer
// run per step (switch to the next channel, then probe and dwell), the
// frames heard into the ScanList, and the finish that returns to the home
// channel, merges the lists and connects when asked to.
//
// Locks: the scan timer runs its work under AdapterLock (the receive path
// fills the ScanList under the same lock); the merge and the copies at the
// finish also take BssListLock.
#include "driver/mac/scan/survey.h"

#include "driver/miniport/init/initialize_seams.h"

#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/rate/protection.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/signal/signal_stats.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/ap_mode.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/mac/link/power_save.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/oid/oid_association.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_seams.h"

namespace {

constexpr ULONG kRegLinkType = 0x58;  // 8 bits; bits 2-3 the link type
constexpr UCHAR kLinkTypeBits = 0x0C;
constexpr UCHAR kPlaceholderBlank = 0x20;
constexpr UCHAR kSignalInvalidMark = 0x80;
constexpr ULONG kPhilipsRegister5Value = 0xC9DFB;
constexpr ULONG kProbesPerChannel = 2;
constexpr UCHAR kChannelPlanJapan = 6;

void ArmScanTimer(AdapterContext* Adapter, ULONG Ms) { NdisMSetTimer(MpTimer(Adapter, TimerId::Scan), Ms); }

BOOLEAN IsScanningState(UCHAR State) {
  return State == kMlmeStateScan || State == kMlmeStatePassiveScan || State == kMlmeStateActiveScan;
}

BOOLEAN IsTwoPassRf(UCHAR Rf) { return Rf == RfZpx6B01 || Rf == RfZpx6B01v2; }

UCHAR StateForScanType(UCHAR ScanType) { return ScanType != 0 ? kMlmeStatePassiveScan : kMlmeStateActiveScan; }

// A single blank or a first byte of 0; an empty SSID counts as one too, so
// that a BSS first heard through a beacon with an empty SSID element learns
// its name from a later probe response.
BOOLEAN IsPlaceholderSsid(const UCHAR* Ssid, ULONG Length) {
  if (Length == 0) return TRUE;
  if (Length == 1 && Ssid[0] == kPlaceholderBlank) return TRUE;
  return Ssid[0] == 0;
}

// Starts the other band or a restart of the same survey after a mode change.
void ScanAnotherBand(AdapterContext* Adapter, UCHAR Band) {
  if (Adapter->DualBandInUse) {
    MacQueueBandCommand(Adapter, Band, 1, kBandCommandScanStep);
    return;
  }
  HalSetWirelessMode(Adapter, Band, 1);
  Adapter->Survey.VisitIndex = 0;
  Adapter->MlmeState = StateForScanType(Adapter->Survey.ScanType);
  if (MacPrepareScanChannels(Adapter, FALSE)) {
    Adapter->Survey.Step = 0;
    ArmScanTimer(Adapter, 0);
  }
}

void EndHighPowerReduction(AdapterContext* Adapter) {
  if (!Adapter->HighPowerOn) return;
  HalWrite16(Adapter, RegRfPinsOutput, 0x84);
  HalWrite16(Adapter, RegRfPinsSelect, 0x88);
  Adapter->HighPowerOn = 0;
}

// Up to two probe requests on the tuned channel.
void SendProbes(AdapterContext* Adapter) {
  SurveyState& s = Adapter->Survey;
  const BOOLEAN directed = !MacIsWildcardSsid(s.DesiredSsid.Bytes, s.DesiredSsid.Length) &&
                           !MacIsSsidUnprintable(s.DesiredSsid.Bytes, s.DesiredSsid.Length);
  const BOOLEAN onHome = Adapter->TunedChannel == s.SavedHomeChannel;
  for (ULONG i = 0; i < kProbesPerChannel; ++i) {
    if (i == 1 && directed && s.DirectedByOid) break;
    CoalesceBuffer* frame = MacAllocMgmtFrame(Adapter);
    if (frame == nullptr) break;
    frame->View.Data = frame->Virtual;
    frame->View.Length = 0;
    const UCHAR* bssid = s.BssidFilterLength != 0 ? s.BssidFilter : nullptr;
    if (i == 0 && directed) {
      MacBuildProbeRequest(Adapter, &frame->View, s.DesiredSsid.Bytes, s.DesiredSsid.Length, bssid,
                           s.BssidFilterLength, Adapter->LinkUp);
    } else {
      MacBuildProbeRequest(Adapter, &frame->View, nullptr, 0, bssid, s.BssidFilterLength,
                           Adapter->LinkUp && onHome);
    }
    MpSendManagementFrame(Adapter, frame);
  }
}

// The access point that waited for the survey to pick its channel starts
// on the least used one.
void StartDeferredAccessPoint(AdapterContext* Adapter) {
  Adapter->DeferredApStart = 0;
  Adapter->ActingAsAp = 1;
  MacPickLeastUsedChannel(Adapter, Adapter->CurrentWirelessMode);
  Adapter->ApHomeChannel = Adapter->HomeChannel;
  MacApStartNetwork(Adapter);
}

// A wireless-mode change asked for during the survey: leave the network
// (an own or joined IBSS as well), apply the mode and connect again. The
// ad hoc mode applies when the card was in an IBSS, the infrastructure
// mode otherwise. Caller holds AdapterLock, which the disconnect's media
// indication needs let go.
void ApplyDeferredModeChange(AdapterContext* Adapter) {
  Adapter->SurveyModeChangePending = 0;
  const BOOLEAN wasIbss = Adapter->IbssLinkUp || Adapter->CurrentNetworkIsIbss;
  if (!Adapter->LinkUp && wasIbss) Adapter->IbssLinkUp = 1;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpDisconnect(Adapter, FALSE);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MacApplyWirelessMode(Adapter, wasIbss ? Adapter->AdhocWirelessMode : Adapter->WirelessMode);
  MacConnectToSsid(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length);
}

// Step 0 once every channel was visited.
void AllChannelsVisited(AdapterContext* Adapter) {
  SurveyState& s = Adapter->Survey;
  const BOOLEAN firstOfTwoPasses = s.TwoPass && s.Pass == 0;
  if (Adapter->WirelessMode == kWirelessModeAuto && s.BandProgress != 2) {
    const UCHAR next = s.BandProgress == 0 ? kWirelessModeB : kWirelessMode5GHz;
    s.BandProgress = 2;
    if (firstOfTwoPasses) {
      MacFinishSiteSurvey(Adapter, FALSE);
      return;
    }
    s.Pass = 0;
    EndHighPowerReduction(Adapter);
    ScanAnotherBand(Adapter, next);
    return;
  }
  if (Adapter->WirelessMode == kWirelessModeAuto || Adapter->WirelessMode == kWirelessModeG) {
    if (firstOfTwoPasses) {
      MacFinishSiteSurvey(Adapter, FALSE);
      return;
    }
    // A reconnect connects only to what its countdown's selection found.
    if (Adapter->ReconnectTargetArmed && !s.ReconnectSelected) s.ConnectAfter = 0;
    HalRestoreLinkParameters(Adapter, kBandCommandSetChannel);
    if (!Adapter->DualBandInUse) MacFinishSiteSurvey(Adapter, FALSE);
    return;
  }
  MacFinishSiteSurvey(Adapter, FALSE);
}

void ScanTimerWork(AdapterContext* Adapter) {
  SurveyState& s = Adapter->Survey;
  if (!Adapter->SurveyRunning || MpFlagSet(Adapter->Halting)) return;
  if (Adapter->RFOff || Adapter->ResetActive) {
    MacFinishSiteSurvey(Adapter, TRUE);
    return;
  }
  // Asked for on any processor, without AdapterLock (the halt, a request).
  if (MpFlagSet(s.AbortRequest)) {
    s.VisitIndex = s.ChannelCount;
    if (Adapter->WirelessMode == kWirelessModeAuto) s.BandProgress = 2;
    s.Pass = 1;
    MpClearFlag(s.AbortRequest);
  }
  if (s.SecondPassMarker) {
    s.SecondPassMarker = 0;
    if (s.Pass == 0) {
      EndHighPowerReduction(Adapter);
    } else if (Adapter->DIG) {
      if (Adapter->RfChipType == RfZpx6B02) {
        Adapter->InitialGainIndex = 1;
      } else {
        Adapter->InitialGainIndex = 3;
        Adapter->CckCsLevel = 1;
      }
    }
  }
  if (Adapter->ReconnectCountdown != 0) {
    const UCHAR* ssid = Adapter->SSID.Buffer;
    // Only a BSS found ends the walk (2 is nothing found, or the current
    // BSS met by a roaming survey: the walk goes on).
    s.ReconnectSelected = MacSelectBss(Adapter, ssid, Adapter->SSID.Length, Adapter->StopAtCurrent) == 1 ? 1 : 0;
    if (s.ReconnectSelected) {
      s.VisitIndex = s.ChannelCount;
      if (Adapter->WirelessMode == kWirelessModeAuto) s.BandProgress = 2;
    }
  }
  if (s.Step == 0) {
    if (IsTwoPassRf(Adapter->RfChipType) && Adapter->WirelessMode == kWirelessModeAuto &&
        Adapter->CurrentWirelessMode == kWirelessMode5GHz) {
      ScanAnotherBand(Adapter, kWirelessModeB);
      return;
    }
    if (s.VisitIndex < s.ChannelCount) {
      const UCHAR channel = s.VisitOrder[s.VisitIndex++];
      HalStartChannelSwitch(Adapter, channel);
      s.Step = 1;
      ArmScanTimer(Adapter, 1);
      return;
    }
    AllChannelsVisited(Adapter);
    return;
  }
  if (Adapter->SwitchInProgress) {
    ArmScanTimer(Adapter, 1);
    return;
  }
  if (Adapter->SpectrumManagement) MacIsChannelBlocked(Adapter, Adapter->TunedChannel);
  const BOOLEAN active = s.ScanType == 0;
  if (active) SendProbes(Adapter);
  s.Step = 0;
  ArmScanTimer(Adapter, active ? s.MinDwell : s.MaxDwell);
}

}  // namespace

void MacStartSiteSurvey(AdapterContext* Adapter, BOOLEAN ConnectAfter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MacStartSiteSurveyLocked(Adapter, ConnectAfter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// The site-survey work item: nothing schedules it; when run it starts a
// survey as a scan request does.
void MacSiteSurveyWorkItem(AdapterContext* Adapter) { MacStartSiteSurvey(Adapter, FALSE); }

void MacStartSiteSurveyLocked(AdapterContext* Adapter, BOOLEAN ConnectAfter) {
  if (Adapter->SurveyRunning || Adapter->ActingAsAp || MacIsJoinInProgress(Adapter) ||
      Adapter->RfPowerState == RfOff) {
    return;
  }
  SurveyState& s = Adapter->Survey;
  Adapter->SurveyRunning = 1;
  Adapter->ServiceState = 2;
  HalClearStationRxRates(Adapter);
  s.ConnectAfter = ConnectAfter ? 1 : 0;
  s.ReconnectSelected = 0;
  s.SavedMlmeState = Adapter->MlmeState;
  if (ConnectAfter) {
    Adapter->PreambleState = Adapter->PreambleMode;
    if (!Adapter->IbssLinkUp) {
      const UCHAR before = HalRead8(Adapter, kRegLinkType);
      HalWrite8(Adapter, kRegLinkType, static_cast<UCHAR>(before & ~kLinkTypeBits));
      BOOLEAN cancelled = FALSE;
      NdisMCancelTimer(MpTimer(Adapter, TimerId::SoftwareBeacon), &cancelled);
      if (Adapter->ReconnectTargetArmed) HalWrite8(Adapter, kRegLinkType, before);
    }
    const BOOLEAN idleOnly = Adapter->ReconnectTargetArmed || Adapter->LinkUp || Adapter->IbssLinkUp;
    MacStartNetwork(Adapter, idleOnly);
    if (Adapter->AuthAutoFallback && Adapter->DataEncAlg != 1) Adapter->AuthentAlg = 1;
  }
  // The configured SSID, or the last printable one when it is not printable.
  SsidRecord ssid{};
  const UCHAR* configured = Adapter->SSID.Buffer;
  ULONG configuredLength = Adapter->SSID.Length > kSsidMaxLength ? kSsidMaxLength : Adapter->SSID.Length;
  if (configured != nullptr && MacIsSsidUnprintable(configured, configuredLength)) {
    ssid = Adapter->LastPrintableSsid;
  } else if (configured != nullptr) {
    if (configuredLength != 0) NdisMoveMemory(ssid.Bytes, configured, configuredLength);
    ssid.Length = configuredLength;
  }
  // The channel list of the wireless mode, when nothing has built it yet.
  if (Adapter->ScanChannelCount == 0) HalBuildScanChannelList(Adapter, Adapter->CurrentWirelessMode);
  HalApplyBaseTxPower(Adapter);
  s.TwoPass = IsTwoPassRf(Adapter->RfChipType) ? 1 : 0;
  s.Pass = 0;
  HalSaveLinkParameters(Adapter);
  if (Adapter->WirelessMode == kWirelessModeAuto) {
    UCHAR first = kWirelessMode5GHz;
    if (Adapter->CurrentWirelessMode == kWirelessMode5GHz) {
      s.BandProgress = 1;
      first = kWirelessModeB;
    } else {
      s.BandProgress = 0;
    }
    if (Adapter->DualBandInUse) {
      NdisMoveMemory(&s.DesiredSsid, &ssid, sizeof ssid);
      MacQueueBandCommand(Adapter, first, 1, kBandCommandSiteSurvey);
      return;
    }
    HalSetWirelessMode(Adapter, first, 1);
  }
  MacSetupSiteSurvey(Adapter, 0, nullptr, 0, ssid.Bytes, ssid.Length, Adapter->RegScanType, 1,
                     Adapter->ScanChannelList, Adapter->ScanChannelCount, Adapter->ScanMinChTime,
                     Adapter->ScanMaxChTime);
}

BOOLEAN MacSetupSiteSurvey(AdapterContext* Adapter, ULONG, const UCHAR* BssidFilter, ULONG BssidLength,
                           const UCHAR* Ssid, ULONG SsidLength, UCHAR ScanType, ULONG, const UCHAR*,
                           ULONG ChannelCount, ULONG MinDwell, ULONG MaxDwell) {
  SurveyState& s = Adapter->Survey;
  NdisZeroMemory(&s.DesiredSsid, sizeof s.DesiredSsid);
  if (Ssid != nullptr && SsidLength != 0) {
    s.DesiredSsid.Length = SsidLength > kSsidMaxLength ? kSsidMaxLength : SsidLength;
    NdisMoveMemory(s.DesiredSsid.Bytes, Ssid, s.DesiredSsid.Length);
  }
  s.BssidFilterLength = BssidFilter != nullptr && BssidLength == kMacAddressLength ? BssidLength : 0;
  if (s.BssidFilterLength != 0) NdisMoveMemory(s.BssidFilter, BssidFilter, kMacAddressLength);
  s.ScanType = ScanType;
  s.ChannelCount = static_cast<UCHAR>(ChannelCount);
  s.MinDwell = MinDwell;
  s.MaxDwell = MaxDwell;
  Adapter->MlmeState = StateForScanType(ScanType);
  Adapter->ScanListCount = 0;
  if (Adapter->Halting) return TRUE;
  // The carrier-sense counter counts other channels' traffic while the
  // survey visits them: the threshold's next step restarts it.
  Adapter->DcstRestart = 1;
  // A dozing radio would hear nothing on the channels it visits.
  MacWakeRadioForSurvey(Adapter);
  if (Adapter->DIG) {
    if (IsTwoPassRf(Adapter->RfChipType)) Adapter->InitialGainIndex = Adapter->InitialGain;
    if (Adapter->RfChipType == RfZpx6B02) Adapter->InitialGainIndex = 1;
  }
  if (MacPrepareScanChannels(Adapter, FALSE)) {
    s.VisitIndex = 0;
    s.Step = 0;
    ArmScanTimer(Adapter, 0);
  }
  return TRUE;
}

void MacApplyWirelessMode(AdapterContext* Adapter, UCHAR Mode) {
  Adapter->ScanListCount = 0;
  Adapter->AgedBssListCount = 0;
  HalSetWirelessMode(Adapter, Mode, 1);
  Adapter->ReconnectCountdown = 0;
}

void MacRequestSurveyStop(AdapterContext* Adapter) {
  // The survey's next step takes no channel more and ends it, as when
  // every channel has been visited (the survey has no continue flag of its
  // own: its timer steps while SurveyRunning is set).
  MpSetFlag(Adapter->Survey.AbortRequest);
}

void MacScanTimer(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  ScanTimerWork(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

BOOLEAN MacUpdateScanList(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record) {
  if (!IsScanningState(Adapter->MlmeState)) return TRUE;
  // Fixed fields of a beacon or probe response are needed for an entry.
  if (Length < kBeaconElements) return FALSE;
  if (Adapter->FilterHiddenAP && MacIsHiddenSsidFrame(Frame, Length)) return FALSE;
  BssDescriptor* entry = MacFindScanEntry(Adapter, Frame, Length);
  const InfoElement ssid = MacFindInfoElement(Frame, Length, kEidSsid, kVendorAny);
  const ULONG ssidLength = ssid.Length > kSsidMaxLength ? kSsidMaxLength : ssid.Length;
  const BOOLEAN probeResponse = (Frame[0] & ~kFcVersionBits) == kFcProbeResponse;
  if (entry == nullptr) {
    if (Adapter->ScanListCount >= kBssListEntries) return FALSE;
    BssDescriptor* next = &Adapter->ScanList[Adapter->ScanListCount];
    NdisZeroMemory(next, sizeof *next);
    MacRebaseBssHolders(next);
    MacParseBeacon(Adapter, Frame, Length, next, Record);
    const UCHAR c = next->Channel;
    if (Adapter->ChannelPlan == kChannelPlanJapan && (next->Capability & kCapabilityIbss) &&
        (c == 52 || c == 56 || c == 60 || c == 64)) {
      return FALSE;
    }
    BOOLEAN inList = FALSE;
    for (ULONG i = 0; i < Adapter->Survey.ChannelCount; ++i) inList = inList || Adapter->Survey.VisitOrder[i] == c;
    if (!inList) return FALSE;
    Adapter->ScanListCount++;
    return TRUE;
  }
  // Known BSS: learn a real SSID over a placeholder; a hidden entry takes a
  // probe response whole.
  if (IsPlaceholderSsid(entry->Ssid, entry->SsidHolder.Length) && ssid.Body != nullptr &&
      !IsPlaceholderSsid(ssid.Body, ssidLength)) {
    NdisZeroMemory(entry->Ssid, sizeof entry->Ssid);
    NdisMoveMemory(entry->Ssid, ssid.Body, ssidLength);
    entry->SsidHolder.Length = static_cast<USHORT>(ssidLength);
  }
  // The parse below takes a new reading; keep the previous one for the mean.
  const UCHAR oldStrength = entry->SignalStrength;
  const UCHAR oldInvalid = entry->InvalidSignal;
  if ((entry->HiddenSsid || entry->SsidHolder.Length == 0) && probeResponse) MacParseBeacon(Adapter, Frame, Length, entry, Record);
  entry->HiddenSsid = !probeResponse && (ssid.Body == nullptr || IsPlaceholderSsid(ssid.Body, ssidLength)) ? 1 : 0;
  entry->SignalStrength = oldStrength;
  entry->InvalidSignal = oldInvalid;
  if (Record != nullptr) {
    RxFrameRecord record = HalFrameRecord(Record);
    if (record.Rssi < kSignalInvalidMark) {
      const ULONG strength = HalComputeSignalStrength(Adapter, &record);
      if (entry->InvalidSignal) {
        entry->SignalStrength = static_cast<UCHAR>(strength > entry->SignalStrength ? strength : entry->SignalStrength);
        entry->InvalidSignal = 0;
      } else {
        entry->SignalStrength = static_cast<UCHAR>((entry->SignalStrength + strength) / 2);
      }
    }
  }
  return TRUE;
}

void MacFinishSiteSurvey(AdapterContext* Adapter, BOOLEAN Forced) {
  SurveyState& s = Adapter->Survey;
  if (!Forced && s.TwoPass) {
    s.Pass++;
    if (s.Pass == 1) {
      s.SecondPassMarker = 1;
      s.VisitIndex = 0;
      s.Step = 0;
      ArmScanTimer(Adapter, 0);
      return;
    }
  }
  s.Pass = 0;
  HalSwitchChannel(Adapter, s.SavedHomeChannel);
  if (Adapter->LinkUp) MacSendPowerSaveNulls(Adapter, FALSE);
  Adapter->SurveyRunning = 0;
  NdisAcquireSpinLock(&Adapter->BssListLock);
  MacMergeAgedBssList(Adapter, Adapter->ScanList, Adapter->ScanListCount);
  Adapter->ReportedBssListCount =
      static_cast<UCHAR>(MacCopyBssList(Adapter->ReportedBssList, Adapter->AgedBssList, Adapter->AgedBssListCount));
  Adapter->ScanListCount =
      static_cast<UCHAR>(MacCopyBssList(Adapter->ScanList, Adapter->AgedBssList, Adapter->AgedBssListCount));
  NdisReleaseSpinLock(&Adapter->BssListLock);
  Adapter->ReconnectCountdown = 0;
  Adapter->MlmeState = s.SavedMlmeState;
  if (Adapter->RfChipType == RfPhilips) {
    HalWriteRfRegister(Adapter, 5, kPhilipsRegister5Value);
    NdisStallExecution(10);
  }
  HalReapplyRateTxPower(Adapter);
  // A directed scan asked for by OID sends one probe per channel for that
  // survey only, however the survey ended.
  s.DirectedByOid = 0;
  // What was asked for while the survey ran is done now. Both come before
  // the connect-after step: the mode change sets connect-after itself and
  // connects in the new mode, and an access point waiting for its channel
  // must not be connected as a station. A halting adapter starts nothing.
  if (!Adapter->Halting && (Adapter->DeferredApStart || Adapter->SurveyModeChangePending)) {
    if (Adapter->DeferredApStart) {
      StartDeferredAccessPoint(Adapter);
    } else {
      ApplyDeferredModeChange(Adapter);
    }
    Adapter->ReconnectTargetArmed = 0;
    NdisSetEvent(&Adapter->SurveyDoneEvent);
    return;
  }
  if (s.ConnectAfter) {
    BOOLEAN connect = TRUE;
    const UCHAR* ssid = Adapter->SSID.Buffer;
    const ULONG ssidLength = Adapter->SSID.Length;
    if (Adapter->ReconnectTargetArmed && !Adapter->StopAtCurrent) {
      connect = MacSelectBss(Adapter, ssid, ssidLength, TRUE) == 1;
    }
    if (connect && !MacConnectToSsid(Adapter, ssid, ssidLength)) MacConnectSsidDualBand(Adapter, ssid, ssidLength);
  } else if (Adapter->StopAtCurrent) {
    MacFinishRoamingSurvey(Adapter);
  } else if (!Adapter->DualBandInUse && !Forced) {
    // The packets that waited during the survey go out now (AdapterLock is
    // held by the scan timer). A forced end comes from radio-off, a reset
    // or the shutdown, whose own paths deal with the waiting packets.
    MpCompleteTransmits(Adapter);
  }
  Adapter->ReconnectTargetArmed = 0;
  NdisSetEvent(&Adapter->SurveyDoneEvent);
}
