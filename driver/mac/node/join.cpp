// The join of a chosen BSS (its parameters into the adapter, the radio on
// its channel, the wait for its beacon), the join time-out that starts an
// own IBSS in place of one that never beaconed, and the join in progress.
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/node/ibss.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/nic_start.h"

namespace {

// Bit 6 of the capability field. MacBssUsesPbcc takes it as one of its two signs of PBCC, the
// other being a rate of 22 Mbit/s.
constexpr USHORT kCapabilityPbcc = 0x0040;
constexpr USHORT kCapabilitySpectrumManagement = 0x0100;
// Rates are counted in units of 500 kbit/s, so 44 stands for 22 Mbit/s.
constexpr UCHAR kRate22Mbps = 44;
constexpr UCHAR kLinkTypeIbssBit = 0x04;

// Steps 2-6 of the join: the BSS's parameters and rates.
void CopyBssParameters(AdapterContext* Adapter, const BssDescriptor* Entry, const UCHAR* Rates, ULONG RateCount) {
  NdisMoveMemory(Adapter->CurrentBssid, Entry->Bssid, kMacAddressLength);
  Adapter->CurrentBssidLength = kMacAddressLength;
  // The length is cut to the size of the SSID field before it is used for the copy and stored.
  const ULONG ssidLength = Entry->SsidHolder.Length <= kSsidMaxLength ? Entry->SsidHolder.Length : kSsidMaxLength;
  // The whole buffer is cleared first, so that a shorter SSID leaves no tail of the previous one
  // behind it.
  NdisZeroMemory(Adapter->CurrentSsid.Bytes, sizeof Adapter->CurrentSsid.Bytes);
  if (ssidLength != 0) NdisMoveMemory(Adapter->CurrentSsid.Bytes, Entry->Ssid, ssidLength);
  Adapter->CurrentSsid.Length = ssidLength;
  NdisMoveMemory(Adapter->PeerAddress, Entry->Transmitter, kMacAddressLength);
  Adapter->BeaconInterval = Entry->BeaconInterval;
  Adapter->JoinBeaconInterval = Entry->BeaconInterval;
  Adapter->DtimPeriodOfBss = Entry->DtimPeriod;
  Adapter->AtimWindow = Entry->AtimWindow;
  // The association's security element: the key installation reads its
  // group cipher.
  const USHORT element = Entry->SecurityElementValid ? Entry->SecurityElementHolder.Length : 0;
  const USHORT kept = element <= kAssocSecurityElementBytes ? element : USHORT(kAssocSecurityElementBytes);
  if (kept != 0) NdisMoveMemory(Adapter->AssocSecurityElement, Entry->SecurityElement, kept);
  // Without an element the old bytes stay in the buffer and the length becomes 0, so readers must
  // go by the length.
  Adapter->AssocSecurityElementLength = kept;
  Adapter->OwnCapability = Entry->Capability;
  if (Entry->Capability & kCapabilityShortPreamble) {
    Adapter->ShortPreambleAllowed = 1;
    // PreambleMode 1 takes the bit out of OwnCapability alone; ShortPreambleAllowed still records
    // what the BSS advertises.
    if (Adapter->PreambleMode == 1) Adapter->OwnCapability &= static_cast<USHORT>(~kCapabilityShortPreamble);
  } else {
    Adapter->ShortPreambleAllowed = 0;
  }
  // The bit is dropped and then taken back from the BSS if the adapter is configured for it. A BSS
  // capability of 0x0111 gives 0x0011 with SpectrumManagement 0 and stays 0x0111 otherwise.
  Adapter->OwnCapability &= static_cast<USHORT>(~kCapabilitySpectrumManagement);
  if (Adapter->SpectrumManagement) Adapter->OwnCapability |= Entry->Capability & kCapabilitySpectrumManagement;
  const ULONG basic = Entry->RatesHolder.Length <= kConnectionRateRoom ? Entry->RatesHolder.Length : kConnectionRateRoom;
  MacExtractBasicRates(Adapter->BssBasicRates, &Adapter->BssBasicRateCount, Entry->Rates, basic);
  // The limit comes before the copy and before the count is narrowed to a UCHAR.
  if (RateCount > kBssRateSetRoom) RateCount = kBssRateSetRoom;
  if (RateCount != 0) NdisMoveMemory(Adapter->BssRates, Rates, RateCount);
  Adapter->BssRateCount = static_cast<UCHAR>(RateCount);
  HalApplyRateSet(Adapter, Adapter->CurrentWirelessMode, Adapter->BssRates, Adapter->BssRateCount);
}

// A join cannot share the radio with a running survey. The survey is asked to abort and to connect
// afterwards, and the caller must leave the adapter's BSS parameters as they are.
BOOLEAN RefuseDuringSurvey(AdapterContext* Adapter) {
  if (!Adapter->SurveyRunning) return FALSE;
  MpSetFlag(Adapter->Survey.AbortRequest);
  Adapter->Survey.ConnectAfter = 1;
  return TRUE;
}

}  // namespace

BOOLEAN MacBssUsesPbcc(const BssDescriptor* Entry) {
  for (ULONG i = 0; i < Entry->RatesHolder.Length && i < kBssRatesRoom; ++i) {
    // The mask removes the basic-rate flag, so 0x2C and 0xAC both count as 44.
    if ((Entry->Rates[i] & 0x7F) == kRate22Mbps) return TRUE;
  }
  return (Entry->Capability & kCapabilityPbcc) != 0;
}

// Starts the join that waits for a beacon: MacDispatchBeacon hands the next beacons to
// MacJoinBeaconReceived, and MacJoinTimeout runs if none fits. TRUE is also returned when a
// running survey puts the join off; then nothing was copied, no channel was switched and no timer
// was armed.
BOOLEAN MacJoinBss(AdapterContext* Adapter, const BssDescriptor* Entry, const UCHAR* Rates, ULONG RateCount,
                   UCHAR Channel) {
  if (RefuseDuringSurvey(Adapter)) return TRUE;
  CopyBssParameters(Adapter, Entry, Rates, RateCount);
  Adapter->TunedChannel = Channel;
  HalSwitchChannel(Adapter, Channel);
  Adapter->MlmeState = kMlmeStateJoinWait;
  Adapter->OwnIbssStarted = 0;
  Adapter->ConnectedOnIbssState = Adapter->ConnectedOnIBSS;
  // An IBSS that uses PBCC counts as connected whatever ConnectedOnIBSS says.
  if ((Entry->Capability & kCapabilityIbss) && MacBssUsesPbcc(Entry)) Adapter->ConnectedOnIbssState = 1;
  NdisMSetTimer(MpTimer(Adapter, TimerId::JoinTimeout), kJoinTimeoutMs);
  return TRUE;
}

// Stores the parameters without tuning the radio, changing MlmeState or arming the join timer.
// MacStartAuthentication relies on the CurrentBssid and OwnCapability set here, so it must follow
// a TRUE result; after FALSE they still describe the former network.
BOOLEAN MacPrepareInfraJoin(AdapterContext* Adapter, const BssDescriptor* Entry, const UCHAR* Rates,
                            ULONG RateCount) {
  if (RefuseDuringSurvey(Adapter)) return FALSE;
  CopyBssParameters(Adapter, Entry, Rates, RateCount);
  return TRUE;
}

// The infrastructure join without the wait for a beacon: it sets the state that
// MacJoinBeaconReceived would set and sends the first authentication frame at once.
BOOLEAN MacStartAuthentication(AdapterContext* Adapter, const BssDescriptor* Entry) {
  Adapter->OwnIbssStarted = 0;
  Adapter->ShortPreambleAllowed = (Entry->Capability & kCapabilityShortPreamble) ? 1 : 0;
  Adapter->CurrentNetworkIsIbss = 0;
  Adapter->IbssLinkUp = 0;
  const UCHAR type = HalRead8(Adapter, RegNetworkType);
  HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>(type & ~kLinkTypeIbssBit));
  // Cleared before the request goes out, since the receive path otherwise passes on just beacons
  // and probe responses and the answer would be lost.
  Adapter->NoNetwork = 0;
  ULONG n = 0;
  for (ULONG i = 0; i < Entry->RatesHolder.Length && i < kBssRatesRoom && n < kConnectionRateRoom; ++i) {
    Adapter->JoinRates[n++] = Entry->Rates[i];
  }
  for (ULONG i = 0; i < Entry->ExtendedRatesHolder.Length && i < kBssExtendedRatesRoom && n < kConnectionRateRoom; ++i) {
    Adapter->JoinRates[n++] = Entry->ExtendedRates[i];
  }
  Adapter->JoinRateCount = static_cast<USHORT>(n);
  // Only the rates of the current mode are offered.
  USHORT kept = 0;
  // The list is compacted in place: kept never runs ahead of i, so no unread rate is overwritten.
  // If the mode takes 12 and 24 but not 2, {0x82, 0x8C, 0x98} becomes {0x8C, 0x98}, with the basic
  // flags kept.
  for (USHORT i = 0; i < Adapter->JoinRateCount; ++i) {
    const UCHAR rate = Adapter->JoinRates[i];
    if (HalIsRateValidForMode(Adapter, Adapter->CurrentWirelessMode, static_cast<UCHAR>(rate & 0x7F))) {
      Adapter->JoinRates[kept++] = rate;
    }
  }
  Adapter->JoinRateCount = kept;
  Adapter->MlmeState = kMlmeStateInfrastructure;
  const USHORT algorithm = (Adapter->OwnCapability & kCapabilityPrivacy) && Adapter->AuthentAlg == 1
                               ? kAuthAlgorithmSharedKey
                               : kAuthAlgorithmOpen;
  // MacAuthenticationDone counts the retries up from here to kRetryLimit.
  Adapter->AuthRetryCount = 0;
  BOOLEAN refused = FALSE;
  MacSendAuthentication(Adapter, Adapter->CurrentBssid, algorithm, kRequestTimeoutMs, &refused);
  return TRUE;
}

// Takes AdapterLock itself, so it must not be called with the lock held. For an infrastructure BSS
// the join just ends in the idle state; for an IBSS an own one is started under the lock, as
// MacStartConfiguredIbss requires.
void MacJoinTimeout(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Adapter->MlmeState = kMlmeStateIdle;
  if (Adapter->OwnCapability & kCapabilityIbss) {
    USHORT capability = kCapabilityIbss;
    if (MacIbssPrivacyWanted(Adapter) && Adapter->PrivacyAllowed) capability |= kCapabilityPrivacy;
    if (Adapter->PreambleMode == 2 || Adapter->PreambleMode == 3) capability |= kCapabilityShortPreamble;
    if (Adapter->WirelessMode == kWirelessModeAuto) {
      // Channels above 14 belong to the 5 GHz band: channel 36 selects the 5 GHz mode, channel 6
      // mode G.
      HalSetWirelessMode(Adapter, Adapter->Channel > 14 ? kWirelessMode5GHz : kWirelessModeG, 1);
      Adapter->HomeChannel = Adapter->Channel;
    }
    // Comes after the automatic mode choice, which may have set both HomeChannel and the mode that
    // is passed here.
    if (Adapter->HomeChannel == 0) MacPickLeastUsedChannel(Adapter, Adapter->CurrentWirelessMode);
    MacStartConfiguredIbss(Adapter, capability);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

UCHAR MacGetHomeChannel(AdapterContext* Adapter) {
  return Adapter->HomeChannel != 0 ? Adapter->HomeChannel : Adapter->Channel;
}

// A join moves from MlmeState to AuthState and then to AssocState, so all three are looked at.
BOOLEAN MacIsJoinInProgress(AdapterContext* Adapter) {
  return Adapter->MlmeState == kMlmeStateJoinWait || Adapter->AuthState == kAuthStateWaitSeq2 ||
         Adapter->AuthState == kAuthStateWaitSeq4 || Adapter->AssocState == kAssocStateAssociating;
}
