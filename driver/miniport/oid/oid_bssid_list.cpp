// The scan and BSSID-list OIDs: when a scan request starts a survey and
// when it is quietly dropped, the list answer in the 104-byte and the
// extended entry format, the vendor scan OIDs and the signal scale.
#include "driver/miniport/oid/bssid_list.h"

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// Answers the BSSID-list and scan OIDs for the dispatcher, which learns from a FALSE return that
// the OID belongs to another family. A list query works on a snapshot of the scan list, drops
// entries by the hidden-network and wireless-mode settings, and writes the rest straight into the
// caller's buffer in one of two formats. Set requests start a site survey, and the operating
// system's own scan request passes several checks first. State lives in AdapterContext, except the
// signal-average ring, which is global to the driver.
constexpr ULONG kEventRescanByOid = 32;
constexpr LONGLONG kOneSecond = 10000000;  // 100 ns units
constexpr ULONG kBusyTxFrames = 300;
constexpr ULONG kBusyRxFrames = 20;
constexpr ULONG kRssiRingSize = 25;
constexpr ULONG kRssiCountWrap = 0xFFFFFFFC;
constexpr NDIS_STATUS kMediaDisconnected = 0x4001000C;
constexpr USHORT kCapabilityPrivacyBit = 0x0010;

// The driver-wide signal-average ring (shared by every adapter).
LONG g_rssiSamples[kRssiRingSize];
// Counts samples taken, not slots filled, so it runs on past 25: it gives both the fill level
// (capped at the ring size) and, modulo the ring size, the slot to overwrite. 0 means the next
// sample starts a new average.
ULONG g_rssiCount;

// Indexed by channel number; slot 0 is a filler so that channel 1 lands on 2412.
constexpr USHORT kChannelMhz[15] = {0,    2412, 2417, 2422, 2427, 2432, 2437, 2442,
                                    2447, 2452, 2457, 2462, 2467, 2472, 2484};

LONGLONG Now() {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  return now.QuadPart;
}

// The values are the NDIS network modes: 1 infrastructure, 0 IBSS, 2 unknown. ESS is tested first,
// so it wins when a capability field carries both bits.
ULONG InfrastructureMode(USHORT Capability) {
  if (Capability & kCapabilityEss) return 1;
  if (Capability & kCapabilityIbss) return 0;
  return 2;
}

// The fields both entry formats share, up to InfrastructureMode.
template <typename Entry>
void FillCommon(AdapterContext* Adapter, Entry* e, const BssDescriptor* d) {
  NdisMoveMemory(e->MacAddress, d->Bssid, kMacAddressLength);
  // A visible SSID is cut to kSsidMaxLength before the copy, because the length comes from the
  // descriptor and the entry's array is fixed.
  if (!d->HiddenSsid) {
    const ULONG length = d->SsidHolder.Length > kSsidMaxLength ? kSsidMaxLength : d->SsidHolder.Length;
    e->Ssid.SsidLength = length;
    NdisMoveMemory(e->Ssid.Ssid, d->Ssid, length);
  } else if (Adapter->LinkUp && Adapter->LastPrintableSsid.Length != 0 &&
             MpSsidEqual(d->Ssid, Adapter->LastPrintableSsid.Length, Adapter->LastPrintableSsid.Bytes,
                         Adapter->LastPrintableSsid.Length)) {
    e->Ssid.SsidLength = Adapter->LastPrintableSsid.Length;
    NdisMoveMemory(e->Ssid.Ssid, Adapter->LastPrintableSsid.Bytes, Adapter->LastPrintableSsid.Length);
  } else {
    // A hidden network whose name is not known from the present link is shown as a one-byte SSID
    // holding zero, not as an empty one.
    e->Ssid.SsidLength = 1;
    e->Ssid.Ssid[0] = 0;
  }
  e->Privacy = (d->Capability & kCapabilityPrivacyBit) ? 1 : 0;
  // The signal is halved, mapped to a percentage and shifted down by 95. A SignalStrength of 120
  // gives 60, then (60 - 50) / 3 + 70 = 73, and the entry reports -22.
  e->Rssi = static_cast<LONG>(MpSignalToRssiPercent(Adapter, d->SignalStrength >> 1)) - 95;
  e->Configuration.Length = sizeof(NdisConfiguration);
  e->Configuration.BeaconPeriod = d->BeaconInterval;
  e->Configuration.ATIMWindow = d->AtimWindow;
  // DSConfig is in kHz: channel 6 gives 2437 MHz and so 2437000.
  e->Configuration.DSConfig = MpChannelToMhz(Adapter, d->Channel) * 1000;
  e->InfrastructureMode = InfrastructureMode(d->Capability);
}

// Each early return drops the request without an error, since the caller sets success whatever
// happens here. The order matters: some of these steps leave state behind even when no survey
// follows.
void ScanRequest(AdapterContext* Adapter) {
  if (Adapter->ActingAsAp) return;
  // The periodic check must stay the first operand, because it also records the time of this
  // request. Behind LinkUp it would miss requests made without a link, and later ones could not be
  // matched against them.
  if (MpIsPeriodicScanRequest(Adapter) && Adapter->LinkUp && Adapter->TxFramesLastPeriod > 0) return;
  MpLogEvent(Adapter, 0, kEventRescanByOid, 0, 0);
  if (Adapter->LinkUp) {
    const LONGLONG since = Now() - Adapter->LastAssociationTime;
    if (since < kOneSecond) return;  // also a clock that reads earlier
  }
  // Cleared before the traffic test, so a request dropped for a busy link still cancels the
  // countdown, while one dropped by the earlier tests leaves it running.
  Adapter->ReconnectCountdown = 0;
  // The limits are exclusive: 300 sent or 20 received frames still allow a scan, 301 or 21 do not.
  // Received frames are checked over two periods, so a short pause in traffic is not enough.
  if (Adapter->TxFramesLastPeriod > kBusyTxFrames || Adapter->RxFramesLastPeriod > kBusyRxFrames ||
      Adapter->PreviousRxFramesLastPeriod > kBusyRxFrames) {
    return;
  }
  if (Adapter->SnifferMode || Adapter->SurveyRunning) return;
  MacStartSiteSurvey(Adapter, FALSE);
}

// Tells the caller why an entry was dropped: HiddenLeftOut is TRUE for the hidden-network rule and
// FALSE for the mode mask. The fixed-size format shrinks its byte count for the first reason
// alone.
BOOLEAN Listed(AdapterContext* Adapter, const BssDescriptor* d, BOOLEAN* HiddenLeftOut) {
  *HiddenLeftOut = FALSE;
  if (Adapter->IndicateHiddenAP == 0 && d->HiddenSsid) {
    *HiddenLeftOut = TRUE;
    return FALSE;
  }
  return MpScanListModeFilter(Adapter, d);
}

// Writes the caller's buffer itself, so CopyOut is cleared and the status and both byte counts are
// its own duty. The buffer is checked against the unfiltered list before anything is written.
void QueryList(AdapterContext* Adapter, OidQuery* Query) {
  Query->CopyOut = FALSE;
  *Query->BytesWritten = 0;
  // The snapshot is taken only when the reported count is 0; otherwise the query reuses the list
  // already held, even if the scan list has changed since.
  if (Adapter->ReportedBssListCount == 0) {
    Adapter->ReportedBssListCount = static_cast<UCHAR>(
        MacCopyBssList(Adapter->ReportedBssList, Adapter->ScanList, Adapter->ScanListCount));
  }
  const ULONG count = Adapter->ReportedBssListCount;
  const ULONG room = Query->InformationBuffer == nullptr ? 0 : Query->InformationBufferLength;
  auto* out = static_cast<UCHAR*>(Query->InformationBuffer);
  ULONG items = count;
  ULONG written = 0;
  if (!Adapter->BssidListExFormat) {
    // Four bytes for the count, then one entry more than the snapshot holds, which leaves a place
    // for the station's own IBSS. Three networks need 4 + 104 * 4 = 420 bytes.
    ULONG needed = 4 + kBssidEntryBytes * (count + 1);
    if (room < needed) {
      *Query->BytesNeeded = needed;
      Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
      return;
    }
    // Zeroing first matters because entries are filled field by field and the spare slot may stay
    // unused; the caller would otherwise receive its own old bytes there.
    NdisZeroMemory(out, needed);
    ULONG slot = 0;
    BOOLEAN ownListed = FALSE;
    for (ULONG i = 0; i < count; ++i) {
      const BssDescriptor* d = &Adapter->ReportedBssList[i];
      BOOLEAN hidden = FALSE;
      if (!Listed(Adapter, d, &hidden)) {
        --items;
        if (hidden) needed -= kBssidEntryBytes;
        continue;
      }
      // slot advances only for listed entries, so dropped ones leave no gap in the array.
      auto* e = reinterpret_cast<NdisWlanBssid*>(out + 4 + kBssidEntryBytes * slot++);
      MpBuildBssidEntry(Adapter, e, d);
      ownListed = ownListed || MpEqualMemory(d->Bssid, Adapter->CurrentBssid, kMacAddressLength);
    }
    // The station's own IBSS is added when no listed entry carries its BSSID. It takes the next
    // free slot, at most the spare one counted in needed.
    if (Adapter->IbssLinkUp && !Adapter->RFOff && !ownListed) {
      MpBuildOwnIbssEntry(Adapter, reinterpret_cast<NdisWlanBssid*>(out + 4 + kBssidEntryBytes * slot));
      ++items;
    }
    written = needed;
  } else {
    ULONG needed = 4 + kBssidExReserveBytes * (count + 1);
    // The information elements vary in length, so each snapshot entry adds its own frame body to
    // the fixed reserve.
    for (ULONG i = 0; i < count; ++i) needed += Adapter->ReportedBssList[i].FrameBodyHolder.Length;
    if (room < needed) {
      *Query->BytesNeeded = needed;
      Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
      return;
    }
    NdisZeroMemory(out, needed);
    written = 4;
    for (ULONG i = 0; i < count; ++i) {
      const BssDescriptor* d = &Adapter->ReportedBssList[i];
      BOOLEAN hidden = FALSE;
      if (!Listed(Adapter, d, &hidden)) {
        --items;
        continue;
      }
      // An entry's Length can pass its reserve by two bytes: end the list
      // rather than write past the caller's buffer.
      const ULONG length = (sizeof(NdisWlanBssidEx) + d->FrameBodyHolder.Length + 6) & ~3u;
      if (written + length > room) {
        items = 0;
        // items still counts entries the loop never reached, so it is recounted by walking the
        // Length fields of the entries already written. This relies on Length being the first
        // field of an entry.
        for (ULONG at = 4; at < written;) {
          ++items;
          ULONG l = 0;
          NdisMoveMemory(&l, out + at, sizeof l);
          at += l;
        }
        break;
      }
      MpBuildBssidExEntry(Adapter, out + written, d);
      written += length;
    }
  }
  // After a requested disassociation the caller sees an empty list: a zero count and four bytes,
  // whatever was built above. The buffer still had to be large enough for the full list.
  if (Adapter->DisassociatedByRequest) {
    items = 0;
    written = 4;
  }
  NdisMoveMemory(out, &items, sizeof items);
  *Query->BytesWritten = written;
  Query->Status = NDIS_STATUS_SUCCESS;
}

}  // namespace

// Compares this request with every remembered one and calls it periodic when one lies about 63 or
// 65 seconds back, within 200 ms exclusive. A gap of 63.1 s is 63100 ms and matches; 64 s does
// not. The current time then replaces the oldest slot, so each call changes the history and should
// be made once per request.
BOOLEAN MpIsPeriodicScanRequest(AdapterContext* Adapter) {
  const LONGLONG now = Now();
  BOOLEAN periodic = FALSE;
  for (ULONG i = 0; i < kPeriodicScanSlots; ++i) {
    const LONGLONG ms = (now - Adapter->PeriodicScanTimes[i]) / 10000;
    if ((ms > 62800 && ms < 63200) || (ms > 64800 && ms < 65200)) periodic = TRUE;
  }
  Adapter->PeriodicScanTimes[Adapter->PeriodicScanNext] = now;
  Adapter->PeriodicScanNext = static_cast<USHORT>((Adapter->PeriodicScanNext + 1) % kPeriodicScanSlots);
  return periodic;
}

void MpBuildBssidEntry(AdapterContext* Adapter, NdisWlanBssid* e, const BssDescriptor* d) {
  e->Length = kBssidEntryBytes;
  FillCommon(Adapter, e, d);
  e->NetworkTypeInUse = 1;
  const ULONG rates = d->RatesHolder.Length < sizeof e->SupportedRates ? d->RatesHolder.Length
                                                                        : sizeof e->SupportedRates;
  NdisMoveMemory(e->SupportedRates, d->Rates, rates);
}

// Builds the fixed part in a zeroed local record and copies it out as bytes, with the information
// elements directly behind it. The caller must have room for the rounded Length, not just for the
// bytes copied.
void MpBuildBssidExEntry(AdapterContext* Adapter, UCHAR* Entry, const BssDescriptor* d) {
  NdisWlanBssidEx e{};
  FillCommon(Adapter, &e, d);
  // NDIS network types: 2 for OFDM at 5 GHz, 3 for OFDM at 2.4 GHz, 1 for direct sequence, which
  // also serves any other mode.
  e.NetworkTypeInUse = d->Mode == kBssMode5GHz ? 2 : d->Mode == kBssModeG ? 3 : 1;
  const ULONG rates = d->RatesHolder.Length < sizeof e.SupportedRates ? d->RatesHolder.Length
                                                                       : sizeof e.SupportedRates;
  NdisMoveMemory(e.SupportedRates, d->Rates, rates);
  e.IELength = d->FrameBodyHolder.Length;
  // Rounded down to a multiple of 4 after adding slack, so the next entry starts aligned relative
  // to this one: 10 element bytes give 132, and 5 give 127 cut to 124.
  e.Length = (e.IELength + 122) & ~3u;
  NdisMoveMemory(Entry, &e, sizeof e);
  if (e.IELength != 0) NdisMoveMemory(Entry + sizeof e, d->FrameBody, e.IELength);
}

// Describes the station's own IBSS from adapter state, as there is no descriptor for it in the
// list; the signal is therefore a fixed 100 and the mode a fixed 0 (IBSS).
void MpBuildOwnIbssEntry(AdapterContext* Adapter, NdisWlanBssid* e) {
  e->Length = kBssidEntryBytes;
  NdisMoveMemory(e->MacAddress, Adapter->CurrentBssid, kMacAddressLength);
  e->Ssid.SsidLength = Adapter->CurrentSsid.Length;
  NdisMoveMemory(e->Ssid.Ssid, Adapter->CurrentSsid.Bytes, Adapter->CurrentSsid.Length);
  e->Privacy = (Adapter->OwnCapability & kCapabilityPrivacyBit) ? 1 : 0;
  e->Rssi = 100;
  e->NetworkTypeInUse = 1;
  e->Configuration.Length = sizeof(NdisConfiguration);
  e->Configuration.BeaconPeriod = Adapter->BeaconInterval;
  e->Configuration.ATIMWindow = Adapter->AtimWindow;
  e->Configuration.DSConfig = MpChannelToMhz(Adapter, Adapter->HomeChannel) * 1000;
  e->InfrastructureMode = 0;
  const ULONG rates = Adapter->SupportedRateCount < 8 ? Adapter->SupportedRateCount : 8;
  NdisMoveMemory(e->SupportedRates, Adapter->SupportedRates, rates);
}

// Mask bits: 1 for 5 GHz networks, 2 for B and 4 for G on channels up to 14. Masks 0 and 7 let
// everything through and larger ones nothing. With mask 6 a G network on channel 6 is listed and a
// 5 GHz one on channel 36 is not. A channel and mode that do not fit together get no bit and are
// left out.
BOOLEAN MpScanListModeFilter(AdapterContext* Adapter, const BssDescriptor* d) {
  const UCHAR mask = Adapter->WirelessMode4ScanList;
  if (mask == 0 || mask == 7) return TRUE;
  if (mask > 7) return FALSE;
  UCHAR bit = 0;
  if (d->Channel >= 15 && d->Channel <= 184 && d->Mode == kBssMode5GHz) bit = 1;
  if (d->Channel <= 14 && d->Mode == kBssModeB) bit = 2;
  if (d->Channel <= 14 && d->Mode == kBssModeG) bit = 4;
  return (mask & bit) != 0;
}

ULONG MpChannelToMhz(AdapterContext*, ULONG Channel) {
  if (Channel <= 14) return kChannelMhz[Channel];
  if (Channel < 184) return 5000 + 5 * Channel;
  // Channels from 184 up count from 4000 MHz: 184 is 4920, while channel 36 above is 5180.
  return 4000 + 5 * Channel;
}

// A stepwise scale over the low 16 bits; each division drops the remainder, so 80 gives 10 / 3 +
// 86 = 89. In engineer view the raw value is returned, and callers then no longer get a
// percentage.
ULONG MpSignalToRssiPercent(AdapterContext* Adapter, ULONG Signal) {
  const ULONG s = Signal & 0xFFFF;
  if (Adapter->EngineerView) return s;
  if (s >= 94) return 100;
  if (s >= 71) return (s - 70) / 3 + 86;
  if (s >= 51) return (s - 50) / 3 + 70;
  if (s >= 31) return (s - 30) / 3 + 59;
  if (s >= 21) return (s - 20) / 3 + 46;
  if (s >= 10) return (s - 10) / 3 + 30;
  if (s >= 5) return (s - 5) / 3 + 20;
  if (s >= 3) return 6 * s;
  return 15;
}

// Returns the mean of the samples stored before this one, then stores the new one, so a change
// shows up one call later. Samples 60, 70 and 80 return 60, 60 and 65. A disconnected adapter
// returns -1 and restarts the average.
LONG MpAverageRssi(AdapterContext* Adapter, LONG Sample) {
  if (Adapter->EngineerView) return Sample;
  if (Adapter->MediaStatus == kMediaDisconnected) {
    g_rssiCount = 0;
    return -1;
  }
  if (g_rssiCount == 0) {
    g_rssiSamples[0] = Sample;
    g_rssiCount = 1;
    return Sample;
  }
  const ULONG n = g_rssiCount < kRssiRingSize ? g_rssiCount : kRssiRingSize;
  LONGLONG sum = 0;
  for (ULONG i = 0; i < n; ++i) sum += g_rssiSamples[i];
  const LONG mean = static_cast<LONG>(sum / static_cast<LONGLONG>(n));
  g_rssiSamples[g_rssiCount % kRssiRingSize] = Sample;
  g_rssiCount = g_rssiCount + 1 == kRssiCountWrap ? 0 : g_rssiCount + 1;
  return mean;
}

BOOLEAN MpQueryBssidListOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_802_11_BSSID_LIST:
      QueryList(Adapter, Query);
      return TRUE;
    case OID_ZX_SCAN_STATE:
      MpAnswerUlong(Query, Adapter->SurveyRunning ? kScanStateRunning : kScanStateIdle);
      return TRUE;
    case OID_ZX_SCAN_PENDING:
      MpAnswerUlong(Query, Adapter->ReconnectCountdown != 0 ? 1 : 0);
      return TRUE;
    case OID_ZX_AVERAGE_RSSI:
      // Each query feeds a sample into the average, so reading this OID changes later answers.
      // Without a link the -1 goes out as 0xFFFFFFFF.
      MpAnswerUlong(Query, static_cast<ULONG>(MpAverageRssi(Adapter, static_cast<LONG>(Adapter->LastSignalQuality))));
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN MpSetBssidListOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_802_11_BSSID_LIST_SCAN:
      ScanRequest(Adapter);
      Set->Status = NDIS_STATUS_SUCCESS;
      return TRUE;
    case OID_ZX_SCAN:
    case OID_ZX_RESCAN:
      // Unlike the operating system's scan request, these two skip the traffic and
      // recent-association tests. Returning TRUE here means handled, and Status keeps the success
      // it was given by the dispatcher.
      if (Adapter->ActingAsAp) return TRUE;
      Adapter->ReconnectCountdown = 0;
      if (Adapter->SnifferMode || Adapter->SurveyRunning) return TRUE;
      MacStartSiteSurvey(Adapter, Set->Oid == OID_ZX_RESCAN);
      return TRUE;
    case OID_ZX_SCAN_SSID: {
      ULONG length = 0;
      if (Set->InformationBuffer != nullptr && Set->InformationBufferLength >= 4) {
        NdisMoveMemory(&length, Set->InformationBuffer, sizeof length);
      }
      // The SSID must lie inside the buffer as well.
      if (Set->InformationBuffer == nullptr || Set->InformationBufferLength < 4 || length > kSsidMaxLength ||
          4 + length > Set->InformationBufferLength) {
        Set->Status = NDIS_STATUS_INVALID_LENGTH;
        return TRUE;
      }
      Adapter->DirectedScanSaved = 1;
      Adapter->Survey.DirectedByOid = 1;
      // The current SSID is saved before SSIDText is cleared, because SSID.Buffer may already
      // point at SSIDText from an earlier directed scan; the other order would save zeros.
      const ULONG saved = Adapter->SSID.Length > kSsidMaxLength ? kSsidMaxLength : Adapter->SSID.Length;
      Adapter->DirectedScanSavedSsid.Length = saved;
      if (saved != 0) NdisMoveMemory(Adapter->DirectedScanSavedSsid.Bytes, Adapter->SSID.Buffer, saved);
      NdisZeroMemory(Adapter->SSIDText, sizeof Adapter->SSIDText);
      if (length != 0) NdisMoveMemory(Adapter->SSIDText, static_cast<UCHAR*>(Set->InformationBuffer) + 4, length);
      Adapter->SSID.Buffer = Adapter->SSIDText;
      Adapter->SSID.Length = static_cast<USHORT>(length);
      MacStartSiteSurvey(Adapter, TRUE);
      *Set->BytesRead = Set->InformationBufferLength;
      return TRUE;
    }
    case OID_ZX_SCAN_MODE_MASK:
      // Four bytes are demanded although just the first is used as the mask.
      if (!MpSetLengthPatternA(Set, 4)) return TRUE;
      Adapter->WirelessMode4ScanList = *static_cast<UCHAR*>(Set->InformationBuffer);
      return TRUE;
    case OID_ZX_INDICATE_HIDDEN_AP:
      if (Set->InformationBuffer != nullptr && Set->InformationBufferLength != 0) {
        Adapter->IndicateHiddenAP = *static_cast<UCHAR*>(Set->InformationBuffer);
      }
      return TRUE;
    default:
      return FALSE;
  }
}
