// The own IBSS: start, beaconing and the beacons of its peers, with the
// merge into an older IBSS of the same SSID.
#include "driver/mac/node/ibss.h"

#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/power/power_save_config.h"
#include "driver/miniport/tx/tx_ring.h"

namespace {

constexpr UCHAR kRfDualBand = 10;
constexpr UCHAR kRfType9 = 9;
constexpr UCHAR kBeaconQueue = 2;
constexpr ULONG kCipherCkip = 5;

constexpr ULONG kChannelCostRoom = 161;
// Starting cost of channels outside the plan or the mode. At 134,217,727 it outweighs realistic
// neighbour costs, yet leaves ample room in a ULONG for them to be added without wrapping to a
// small value.
constexpr ULONG kUnusableCost = 0x7FFFFFF;
// Cost added to channel c + d by a BSS on c, for d = 0..4.
constexpr ULONG kNeighbourCost[5] = {8, 6, 5, 2, 1};

void RestartBeacon(AdapterContext* Adapter) {
  MacBuildBeacon(Adapter);
  MacStartBeaconing(Adapter);
}

}  // namespace

// The first octet 0x02 marks an individual, locally administered address. The last four octets are
// the low 32 bits of the system time, high byte first: 0x12345678 gives 02:7A:12:34:56:78.
void MacMakeIbssBssid(UCHAR* Bssid) {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  const ULONG low = static_cast<ULONG>(now.QuadPart);
  Bssid[0] = 0x02;
  Bssid[1] = 0x7A;
  Bssid[2] = static_cast<UCHAR>(low >> 24);
  Bssid[3] = static_cast<UCHAR>(low >> 16);
  Bssid[4] = static_cast<UCHAR>(low >> 8);
  Bssid[5] = static_cast<UCHAR>(low);
}

// Call with AdapterLock held. It is released around the media report and taken again, so the
// caller must not rely on adapter state read before the call. With Start 0 nothing is changed and
// FALSE is returned.
BOOLEAN MacStartIbss(AdapterContext* Adapter, const IbssStartParameters* p) {
  if (p->Start == 0) return FALSE;
  Adapter->DozeRequested = 0;
  Adapter->IbssLinkUp = 1;
  Adapter->WepKeyMismatch = Adapter->DataEncAlg != 1 ? 1 : 0;
  // A restart while the current network is already an IBSS keeps its BSSID; a new one is made only
  // when coming from another kind of network.
  if (!Adapter->CurrentNetworkIsIbss) {
    MacMakeIbssBssid(Adapter->CurrentBssid);
    Adapter->CurrentBssidLength = kMacAddressLength;
  }
  // Clears the group bit and sets the local bit, also on a BSSID that was kept: 0x01 becomes 0x02,
  // 0x02 stays.
  Adapter->CurrentBssid[0] = static_cast<UCHAR>((Adapter->CurrentBssid[0] & 0xFE) | 0x02);
  if (Adapter->SSID.Buffer != nullptr && Adapter->SSID.Length != 0) {
    const ULONG length = Adapter->SSID.Length <= kSsidMaxLength ? Adapter->SSID.Length : kSsidMaxLength;
    NdisZeroMemory(Adapter->CurrentSsid.Bytes, sizeof Adapter->CurrentSsid.Bytes);
    NdisMoveMemory(Adapter->CurrentSsid.Bytes, Adapter->SSID.Buffer, length);
    Adapter->CurrentSsid.Length = length;
  } else {
    NdisZeroMemory(Adapter->CurrentSsid.Bytes, sizeof Adapter->CurrentSsid.Bytes);
  }
  Adapter->BeaconInterval = p->BeaconInterval;
  Adapter->JoinBeaconInterval = p->BeaconInterval;
  Adapter->DtimPeriodOfBss = p->DtimPeriod;
  Adapter->AtimWindow = p->AtimWindow;
  const ULONG count = p->RateCount <= kBssRateSetRoom ? p->RateCount : kBssRateSetRoom;
  if (count != 0) NdisMoveMemory(Adapter->BssRates, p->Rates, count);
  Adapter->BssRateCount = static_cast<UCHAR>(count);
  HalApplyRateSet(Adapter, Adapter->CurrentWirelessMode, Adapter->BssRates, Adapter->BssRateCount);
  Adapter->OwnCapability = p->Capability;
  HalSwitchChannel(Adapter, p->Channel);
  // Holds only until MacStartIbssBeaconing when the adapter is not acting as access point: there
  // HomeChannel is taken again from Channel after the mode is set.
  Adapter->HomeChannel = p->Channel;
  Adapter->NoNetwork = 0;
  Adapter->OwnIbssStarted = 1;
  if (Adapter->bRateAdaptive) {
    MacResetRateAdaptation(Adapter);
    MacRestartRateProbation(Adapter);
  }
  // Starts from the configured value, which decides whether an IBSS without peers is reported as
  // connected. MacIbssBeaconReceived can raise it later.
  Adapter->ConnectedOnIbssState = Adapter->ConnectedOnIBSS;
  MacStartIbssBeaconing(Adapter);
  Adapter->MlmeState = kMlmeStateIbssStarted;
  // The media report is made without the spin lock. The BSSID, rates and MlmeState are stored
  // before this point, so whoever takes the lock meanwhile finds the IBSS started.
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpSetMediaState(Adapter, Adapter->ConnectedOnIbssState ? NDIS_STATUS_MEDIA_CONNECT : NDIS_STATUS_MEDIA_DISCONNECT,
                  FALSE, EventReasonStartIbss);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  return TRUE;
}

// WEP (DataEncAlg 1) alone does not ask for privacy: with no key record of non-zero length the
// answer is FALSE.
BOOLEAN MacIbssPrivacyWanted(const AdapterContext* Adapter) {
  if (Adapter->DataEncAlg == 2 || Adapter->DataEncAlg == 3 || Adapter->EncAlgorithm == kCipherCkip) return TRUE;
  for (const KeyRecord& key : Adapter->KeyRecords) {
    if (key.Length != 0) return TRUE;
  }
  return FALSE;
}

void MacStartConfiguredIbss(AdapterContext* Adapter, USHORT Capability) {
  IbssStartParameters p{};
  p.Start = 1;
  p.BeaconInterval = Adapter->AH_BcnIntv;
  p.DtimPeriod = 0;
  p.AtimWindow = Adapter->AH_ATIMWnd;
  p.Capability = Capability;
  p.Rates = Adapter->SupportedRates;
  p.RateCount = Adapter->SupportedRateCount;
  // HomeChannel must have been chosen before the call, for example by MacPickLeastUsedChannel.
  p.Channel = Adapter->HomeChannel;
  MacStartIbss(Adapter, &p);
  // Set only after MacStartIbss, which reads the old value to decide whether to make a new BSSID.
  Adapter->CurrentNetworkIsIbss = 1;
  if (Adapter->ConnectedOnIbssState) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, FALSE, EventReasonConnectOnIbss);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  }
}

void MacStartIbssBeaconing(AdapterContext* Adapter) {
  if (Adapter->ActingAsAp) {
    if (Adapter->WirelessMode == kWirelessModeG && (Adapter->bWiFiAdhoc || Adapter->LedType == 4)) {
      HalSetWirelessMode(Adapter, kWirelessModeB, 1);
    }
  } else {
    UCHAR mode;
    if (Adapter->bWiFiAdhoc) {
      mode = kWirelessModeB;
    } else if (Adapter->RfChipType == kRfDualBand) {
      mode = Adapter->AdhocWirelessMode;
    } else {
      // A radio that is not dual-band cannot take every configured mode, so anything but B becomes
      // G, a 5 GHz setting included.
      mode = Adapter->AdhocWirelessMode == kWirelessModeB ? kWirelessModeB : kWirelessModeG;
    }
    HalSetWirelessMode(Adapter, mode, 1);
    Adapter->HomeChannel = Adapter->Channel;
  }
  MpKickTxQueue(Adapter, kBeaconQueue);
  MpProgramBeaconTiming(Adapter);
  MpWriteBssid(Adapter, Adapter->CurrentBssid);
  // Comes after the mode, channel and BSSID are settled, since the beacon is built from the
  // adapter's current state.
  RestartBeacon(Adapter);
  Adapter->DozeRequested = 0;
  MpProgramPowerSaveConfig(Adapter);
}

// FALSE means the beacon is not for this IBSS: too short, not from an IBSS, none running here, or
// another SSID. TRUE covers the rest, including a beacon with a foreign BSSID that led to no
// merge.
BOOLEAN MacIbssBeaconReceived(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, ULONGLONG ReceiveTsf,
                              Rfd* Record) {
  if (Length < kBeaconElements) return FALSE;
  const USHORT capability = MacReadUshort(Frame + kBeaconCapability);
  if (!(capability & kCapabilityIbss)) return FALSE;
  if (Adapter->MlmeState != kMlmeStateIbssStarted && Adapter->MlmeState != kMlmeStateIbssJoined) return FALSE;
  const InfoElement ssid = MacFindInfoElement(Frame, Length, kEidSsid, kVendorAny);
  if (!MpSsidEqual(ssid.Body, ssid.Length, Adapter->CurrentSsid.Bytes, Adapter->CurrentSsid.Length)) return FALSE;
  BssDescriptor peer{};
  MacRebaseBssHolders(&peer);
  MacParseBeacon(Adapter, Frame, Length, &peer, Record);
  if (MacBssUsesPbcc(&peer)) Adapter->ConnectedOnIbssState = 1;
  if (!(capability & kCapabilityShortPreamble)) {
    // One peer without short preamble is enough. The bit is not set again here; it returns when
    // MacStartIbss next loads OwnCapability.
    Adapter->OwnCapability &= static_cast<USHORT>(~kCapabilityShortPreamble);
    MpWriteBasicRates(Adapter);
  }
  const BOOLEAN disconnected = Adapter->MediaStatus != NDIS_STATUS_MEDIA_CONNECT;
  if (MpEqualMemory(Frame + kMgmtAddress3, Adapter->CurrentBssid, kMacAddressLength)) {
    Adapter->IbssBeaconCount += 1;
    Adapter->LinkActivityBeacons += 1;
    Adapter->LinkBeaconCount += 1;
    if (disconnected) {
      // While disconnected, each beacon of the own IBSS fills the next slot of a ring of 16 (index
      // 17 lands in slot 1) before the link state is evaluated, so the evaluation sees this
      // beacon.
      Adapter->LinkBeaconWindow[Adapter->LinkStateRingIndex % kLinkWindowRoom] = Adapter->IbssBeaconCount;
      Adapter->LinkStateRingIndex += 1;
      MpUpdateLinkState(Adapter);
    }
  } else if (disconnected && peer.Timestamp > ReceiveTsf) {
    // Same SSID, other BSSID: the network with the larger timer is the older one and wins. A peer
    // timestamp of 5,000,000 against a ReceiveTsf of 3,000,000 merges; equal values do not. Once
    // connected, the station no longer moves.
    BOOLEAN merge = TRUE;
    if (Adapter->CurrentWirelessMode != kWirelessMode5GHz ||
        MacFindInfoElement(Frame, Length, kEidDsParameterSet, kVendorAny).Body != nullptr) {
      const InfoElement ds = MacFindInfoElement(Frame, Length, kEidDsParameterSet, kVendorAny);
      if (ds.Body != nullptr && ds.Length >= 1) {
        const UCHAR channel = ds.Body[0];
        // A channel missing from the scan list vetoes the merge before anything is changed. A
        // beacon without a DS element merges on the present channel.
        if (MacFindScanChannel(Adapter, channel) < 0) {
          merge = FALSE;
        } else {
          Adapter->HomeChannel = channel;
          Adapter->Channel = channel;
          HalStartChannelSwitch(Adapter, channel);
        }
      }
    }
    if (merge) {
      // From here on, that network's beacons match CurrentBssid and take the counting branch
      // above. The own beacon is rebuilt last, after the new BSSID is in place.
      NdisMoveMemory(Adapter->CurrentBssid, Frame + kMgmtAddress3, kMacAddressLength);
      Adapter->CurrentBssidLength = kMacAddressLength;
      MpWriteBssid(Adapter, Adapter->CurrentBssid);
      RestartBeacon(Adapter);
    }
  }
  // Clearing the bit also makes this condition fail for later beacons, so the beacon is restarted
  // once and not at each reception.
  if ((Adapter->OwnCapability & kCapabilityShortPreamble) && (capability & kCapabilityShortSlot)) {
    Adapter->OwnCapability &= static_cast<USHORT>(~kCapabilityShortPreamble);
    MpWriteBasicRates(Adapter);
    RestartBeacon(Adapter);
  }
  if (Adapter->DisableAdaptiveMechanismInAdhoc && Adapter->RfChipType == kRfType9 && Adapter->IbssLinkUp &&
      MpEqualMemory(Frame + kMgmtAddress3, Adapter->CurrentBssid, kMacAddressLength)) {
    // Follows the latest beacon, so it can fall back to 0. A beacon that has just caused a merge
    // passes the BSSID test too.
    Adapter->PeerHasChipMakerElement =
        MacFindInfoElement(Frame, Length, kEidVendor, kVendorChipMaker2).Body != nullptr ? 1 : 0;
  }
  return TRUE;
}

void MacPickLeastUsedChannel(AdapterContext* Adapter, UCHAR Mode) {
  ULONG cost[kChannelCostRoom];
  for (ULONG& c : cost) c = kUnusableCost;
  const ChannelPlanEntry& plan = HalCurrentChannelPlan(Adapter);
  for (ULONG i = 0; i < plan.Count; ++i) {
    const UCHAR c = plan.Channels[i];
    if (c >= kChannelCostRoom) continue;
    // Auto accepts the whole plan; a mode not named here accepts nothing.
    const BOOLEAN suits = Mode == kWirelessMode5GHz ? c > 14
                          : (Mode == kWirelessModeB || Mode == kWirelessModeG) ? c <= 14
                          : Mode == kWirelessModeAuto;
    if (suits) cost[c] = 0;
  }
  for (ULONG i = 0; i < Adapter->ReportedBssListCount; ++i) {
    // Signed, so that channel 2 with d = -4 gives -2 and is dropped by the range test instead of
    // wrapping to a huge index.
    const LONG c = Adapter->ReportedBssList[i].Channel;
    for (LONG d = -4; d <= 4; ++d) {
      const LONG at = c + d;
      if (at < 1 || at > 160) continue;
      // A BSS on channel 6 adds 8 to 6, 6 to 5 and 7, 5 to 4 and 8, 2 to 3 and 9, 1 to 2 and 10.
      // Channels 1 and 11 stay at 0.
      cost[at] += kNeighbourCost[d < 0 ? -d : d];
    }
  }
  UCHAR best = 0;
  ULONG bestCost = 0;
  for (ULONG i = 0; i < plan.Count; ++i) {
    const UCHAR c = plan.Channels[i];
    if (c >= kChannelCostRoom) continue;
    // The strict comparison keeps the earlier of equal channels: in the example, with a plan of 1
    // to 11 in order, 1 wins over 11. An empty plan leaves best, and so HomeChannel, at 0.
    if (best == 0 || cost[c] < bestCost) {
      best = c;
      bestCost = cost[c];
    }
  }
  Adapter->HomeChannel = best;
}
