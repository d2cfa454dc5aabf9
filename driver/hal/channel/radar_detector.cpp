// The radar detector. A sample reads the CCK block's radar indicator
// (register 0x4F) five times between a fixed preparation and restore of
// registers 0x50-0x52, takes the majority of the first three readings,
// and stores 0 or the reading (1 for a strong one) into each of four
// windows; the sums of the newest 6, 2, 43 and 20 samples against 12, 8,
// 43 and 15 decide. Every path runs a sample under AdapterLock: the
// interrupt's deferred handler holds it, and the DFS timer and the hang
// check take it around their sample. The reaction lets it go around its
// 40 ms wait for the disassociation and around the media indication.
#include "driver/hal/channel/radar_detector.h"

#include "driver/hal/bb_access.h"
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

constexpr ULONG kWindowLengths[kRadarWindows] = {6, 2, 43, 20};
constexpr ULONG kWindowThresholds[kRadarWindows] = {12, 8, 43, 15};

// The CCK block's access words (bit 24) of the sample.
constexpr ULONG kCck = 0x01000000;
constexpr ULONG kStrobe = 0x80;
constexpr UCHAR kRegRadarIndicator = 0x4F;
constexpr UCHAR kRegRadarControl = 0x50;
constexpr UCHAR kRegRadarEnable = 0x51;
constexpr ULONG kPrepareWords[] = {0x01000CD1, 0x01006CD2, 0x010020D0};

// A TSF gap above this many microseconds between two samples stores 0.
constexpr ULONG kMaxSampleGapUs = 8000;
constexpr ULONG kStrongReading = 12;
constexpr LONG kSaturatedSignal = 100;
constexpr UCHAR kPowerSaveTimerPaced = 2;
constexpr ULONG kLeaveWaitUs = 40000;
constexpr UCHAR kNetworkTypeBits = 0x0C;

UCHAR ReadCck(AdapterContext* Adapter, UCHAR Register) {
  HalWrite32(Adapter, RegPhyAccess, kCck | Register);
  return HalRead8(Adapter, RegPhyData);
}

void WriteCck(AdapterContext* Adapter, UCHAR Register, UCHAR Value) {
  HalWriteBbRegister(Adapter, kCck | Register | kStrobe | ULONG(Value) << 8);
}

ULONG Majority(UCHAR r1, UCHAR r2, UCHAR r3) { return r1 == r2 && r3 != r1 ? r1 : r3; }

}  // namespace

void HalInitRadarDetector(AdapterContext* Adapter) {
  RadarDetectorState& r = Adapter->Radar;
  NdisZeroMemory(&r, sizeof r);
  for (UINT w = 0; w < kRadarWindows; ++w) {
    r.WindowLength[w] = kWindowLengths[w];
    r.WindowThreshold[w] = kWindowThresholds[w];
  }
}

void HalRadarDetectSample(AdapterContext* Adapter) {
  if (!Adapter->DFSEnable) return;
  RadarDetectorState& r = Adapter->Radar;

  for (ULONG word : kPrepareWords) HalWrite32(Adapter, RegPhyAccess, word);
  const UCHAR a = ReadCck(Adapter, kRegRadarEnable);
  WriteCck(Adapter, kRegRadarEnable, a | 0x80);

  r.PreviousTsf = r.CurrentTsf;
  r.CurrentTsf = r.NextTsf;

  UCHAR readings[5];
  for (UCHAR& reading : readings) reading = ReadCck(Adapter, kRegRadarIndicator);

  WriteCck(Adapter, kRegRadarEnable, a & 0x7F);
  (void)ReadCck(Adapter, kRegRadarControl);
  WriteCck(Adapter, kRegRadarControl, a & 0x5F);
  HalDelay(Adapter, 1);
  (void)ReadCck(Adapter, kRegRadarControl);
  WriteCck(Adapter, kRegRadarControl, (a & 0x5F) | 0x20);

  const ULONG m = Majority(readings[0], readings[1], readings[2]);
  ULONG sample;
  if (r.CurrentTsf - r.PreviousTsf > kMaxSampleGapUs) {
    sample = 0;
  } else if (m > kStrongReading) {
    sample = 1;
  } else if (Adapter->SignalStrength >= kSaturatedSignal) {
    sample = 0;
  } else {
    sample = m;
  }

  BOOLEAN detected = FALSE;
  for (UINT w = 0; w < kRadarWindows; ++w) {
    r.CurrentWindow = w;
    r.Detected = 0;
    for (UINT i = kRadarHistory - 1; i > 0; --i) r.History[w][i] = r.History[w][i - 1];
    r.History[w][0] = sample;
    r.WorkingSum = 0;
    for (UINT i = 0; i < r.WindowLength[w] && i < kRadarHistory; ++i) r.WorkingSum += r.History[w][i];
    r.WindowSum[w] = r.WorkingSum;
  }
  for (UINT w = 0; w < kRadarWindows; ++w) {
    if (r.WindowSum[w] >= r.WindowThreshold[w]) detected = TRUE;
  }
  r.Detected = detected ? 1 : 0;
  if (detected) HalRadarDetected(Adapter);

  if (Adapter->PowerSaveMode == kPowerSaveTimerPaced) {
    NdisMSetTimer(MpTimer(Adapter, TimerId::Dfs), Adapter->DfsIntervalSeconds);
  } else {
    HalArmRadarTimer(Adapter);
  }
  r.SampleCount += 1;
}

void HalRadarDetectCheck(AdapterContext* Adapter) {
  if (Adapter->Radar.SampleCount != 0) {
    Adapter->Radar.SampleCount = 0;
    return;
  }
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  HalRadarDetectSample(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void HalArmRadarTimer(AdapterContext* Adapter) {
  const ULONG target = HalRead32(Adapter, RegTsf) + Adapter->DFSInterval;
  if (!Adapter->ContinuousTimer) HalWrite32(Adapter, RegTimerCompare, target);
  Adapter->RadarSampleDue = target;
  Adapter->Radar.NextTsf = target;
}

void HalRadarDetected(AdapterContext* Adapter) {
  const UCHAR channel = Adapter->SurveyRunning ? Adapter->Survey.SavedHomeChannel : Adapter->HomeChannel;
  const BOOLEAN left = Adapter->LinkUp;
  if (left) {
    MacSendDisassociation(Adapter, Adapter->CurrentBssid, kReasonLeaving);
  } else {
    Adapter->IbssLinkUp = 0;
    Adapter->LinkUp = 0;
    MacResetRateAdaptation(Adapter);
    Adapter->CurrentBssidLength = 0;
    NdisZeroMemory(Adapter->CurrentBssid, sizeof Adapter->CurrentBssid);
    const UCHAR zero[6] = {};
    MpWriteBssid(Adapter, zero);
    HalWrite8(Adapter, RegNetworkType, HalRead8(Adapter, RegNetworkType) & ~kNetworkTypeBits);
  }
  // The wait for the disassociation to leave and the media indication run
  // with AdapterLock let go.
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  if (left) HalDelay(Adapter, kLeaveWaitUs);
  MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonRadarDetected);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  MacBlockChannel(Adapter, channel, kRadarBlockMs);
}

// The DFS timer's work in power-save mode 2: one sample while DFS is on.
void MacDfsTimer(AdapterContext* Adapter) {
  if (!Adapter->DFSEnable) return;
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  HalRadarDetectSample(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}
