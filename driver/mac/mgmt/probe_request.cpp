// The scan preparation (scan state and the channel visiting order) and the
// probe request the survey sends on each channel.
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/tx/tx_ring.h"

namespace {

constexpr UCHAR kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Each wait sleeps 1000 microseconds, so the transmit queue gets about 100 ms to drain.
constexpr ULONG kTransmitWaits = 100;

// The scanning states are accepted too, so a preparation may follow another without a return to
// idle. In any other state the scan is turned down.
BOOLEAN MayPrepare(UCHAR State) {
  return State == kMlmeStateIdle || State == kMlmeStateScan || State == kMlmeStatePassiveScan ||
         State == kMlmeStateActiveScan;
}

// Every failed preparation ends here, so whoever waits on the event is released. It returns FALSE
// for the caller to pass straight on.
BOOLEAN GiveUp(AdapterContext* Adapter) {
  Adapter->SurveyRunning = 0;
  NdisSetEvent(&Adapter->SurveyDoneEvent);
  return FALSE;
}

}  // namespace

// With WaitForTransmits set the caller must run at PASSIVE_LEVEL, because NdisMSleep blocks.
BOOLEAN MacPrepareScanChannels(AdapterContext* Adapter, BOOLEAN WaitForTransmits) {
  if (!MayPrepare(Adapter->MlmeState)) return GiveUp(Adapter);
  Adapter->MlmeState = Adapter->RegScanType == 1 ? kMlmeStatePassiveScan : kMlmeStateActiveScan;
  if (WaitForTransmits) {
    // A queue still busy after the last wait does not stop the scan; only a reset or a halt does,
    // and that is tested after each sleep.
    for (ULONG waits = 0; Adapter->TxLowQueue.TcbsInUse > 0 && waits < kTransmitWaits; ++waits) {
      NdisMSleep(1000);
      if (Adapter->ResetActive || Adapter->Halting) return GiveUp(Adapter);
    }
  }
  SurveyState& s = Adapter->Survey;
  // The smaller count wins, so no entry beyond the adapter's channel list is read.
  const ULONG count = s.ChannelCount <= Adapter->ScanChannelCount ? s.ChannelCount : Adapter->ScanChannelCount;
  s.ChannelCount = static_cast<UCHAR>(count);
  // 1-based odd positions first, then the even ones.
  ULONG n = 0;
  // Channels 1, 2, 3, 4, 5 are ordered 1, 3, 5, 2, 4, so neighbours in the list are not visited
  // back to back when there are more than two.
  for (ULONG i = 0; i < count; i += 2) s.VisitOrder[n++] = Adapter->ScanChannelList[i];
  for (ULONG i = 1; i < count; i += 2) s.VisitOrder[n++] = Adapter->ScanChannelList[i];
  // The home channel is visited last.
  for (ULONG i = 0; i + 1 < n; ++i) {
    // Swaps with the last entry: with home channel 3 the order 1, 3, 5, 2, 4 becomes 1, 4, 5, 2,
    // 3. If home is already last or not in the list, nothing moves.
    if (s.VisitOrder[i] == s.SavedHomeChannel) {
      s.VisitOrder[i] = s.VisitOrder[n - 1];
      s.VisitOrder[n - 1] = s.SavedHomeChannel;
      break;
    }
  }
  if (Adapter->HighPowerOn) {
    HalWrite16(Adapter, RegRfPinsOutput, 0x84);
    HalWrite16(Adapter, RegRfPinsSelect, 0x88);
    Adapter->HighPowerOn = 0;
  }
  return TRUE;
}

// A failed preparation has already signalled the end of the survey, so returning is enough. Index
// and step are reset before the timer is set, since its delay is 0 and it may fire at once.
void MacStartScanTimer(AdapterContext* Adapter) {
  if (!MacPrepareScanChannels(Adapter, FALSE)) return;
  Adapter->Survey.VisitIndex = 0;
  Adapter->Survey.Step = 0;
  NdisMSetTimer(MpTimer(Adapter, TimerId::Scan), 0);
}

// Fills the caller's frame but does not send it. The BSSID is broadcast unless both a pointer and
// a length are given.
void MacBuildProbeRequest(AdapterContext* Adapter, FrameBuffer* Frame, const UCHAR* Ssid, ULONG SsidLength,
                          const UCHAR* Bssid, ULONG BssidLength, BOOLEAN PowerManagement) {
  MacBuildMgmtHeader(Adapter, Frame, kFcProbeRequest, kBroadcast, kMacAddressLength,
                     BssidLength != 0 && Bssid != nullptr ? Bssid : kBroadcast, kMacAddressLength);
  UCHAR* f = Frame->Data;
  // The header writer leaves duration and sequence control alone, so bytes from the buffer's
  // earlier use would remain without this.
  f[2] = f[3] = 0;
  f[kMgmtSequence] = f[kMgmtSequence + 1] = 0;
  if (Adapter->SequenceNumbering) {
    // The sequence number sits above the four fragment bits: 0x123 is stored as 0x1230, bytes 30
    // 12.
    MacWriteUshort(f + kMgmtSequence, static_cast<USHORT>(MpNextSequenceNumber(Adapter) << 4));
  }
  if (SsidLength > kSsidMaxLength) SsidLength = kSsidMaxLength;
  // Length 0 still writes the element, with an empty body, which is the wildcard SSID.
  MacAppendInfoElement(Adapter, Frame, kEidSsid, SsidLength != 0 ? Ssid : nullptr, SsidLength);
  // The own rates: with 802.11b/g the CCK rates in Supported Rates and
  // the others in Extended Supported Rates, else all in Supported Rates.
  // Before the own rate set is built, the standard rates of the mode
  // stand in for it (a probe request must carry at least one rate).
  const UCHAR* rates = Adapter->SupportedRates;
  // Capped at the size of the local arrays that the rates are copied into.
  ULONG count = Adapter->SupportedRateCount < kStandardRateCount ? Adapter->SupportedRateCount : kStandardRateCount;
  UCHAR modeRates[kStandardRateCount];
  if (count == 0) {
    for (UCHAR rate : kStandardRates) {
      if (HalIsRateValidForMode(Adapter, Adapter->CurrentWirelessMode, rate)) modeRates[count++] = rate;
    }
    rates = modeRates;
  }
  UCHAR supported[kStandardRateCount];
  UCHAR extended[kStandardRateCount];
  ULONG supportedCount = count, extendedCount = 0;
  NdisMoveMemory(supported, rates, count);
  HalSplitRateSet(Adapter, Adapter->CurrentWirelessMode, rates, count, supported, &supportedCount, extended,
                  &extendedCount);
  MacAppendInfoElement(Adapter, Frame, kEidSupportedRates, supported, supportedCount);
  if (Adapter->CurrentWirelessMode == kWirelessModeG && extendedCount != 0)
    MacAppendInfoElement(Adapter, Frame, kEidExtendedRates, extended, extendedCount);
  // Set only with a link up, as the bit tells an access point that the station is dozing.
  if (PowerManagement && Adapter->LinkUp) f[1] |= kFcFlagPowerManagement;
  if (Adapter->ExtraVendorElementSet && Adapter->ExtraVendorElementLength != 0) {
    const ULONG length = Adapter->ExtraVendorElementLength < kExtraVendorElementRoom - 2
                             ? Adapter->ExtraVendorElementLength
                             : kExtraVendorElementRoom - 2;
    MacAppendInfoElement(Adapter, Frame, kEidVendor, Adapter->ExtraVendorElement, length);
  }
}
