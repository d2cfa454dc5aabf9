// Station power save and the link-activity check (see power_save.h).
#include "driver/mac/link/power_save.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/link/power_save_state.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tx_seams.h"

namespace {

constexpr ULONG kPsPollBytes = 16;
// A PS-Poll carries the association id where other frames carry the duration, with its two top
// bits set: id 5 goes out as 0xC005.
constexpr USHORT kPsPollAidBits = 0xC000;
constexpr ULONG kTimControl = 2;
constexpr ULONG kTimBitmap = 3;
constexpr UCHAR kTimGroupBit = 0x01;
// The offset in bits 1 to 7 counts bitmap bytes left out in front and is even, so masking off bit
// 0 gives the byte count without a shift.
constexpr UCHAR kTimOffsetMask = 0xFE;
constexpr ULONG RegTsfHigh = RegTsf + 4;
constexpr ULONGLONG kTuUs = 1024;
// How far before the target beacon the chip's timer wakes the radio, and
// how near the beacon may be for that to be still worth it (us).
constexpr ULONGLONG kWakeBeforeBeaconUs = 20000;
constexpr ULONGLONG kWakeNearestUs = 40000;
constexpr ULONGLONG kWakeSoonUs = 10000;
constexpr ULONG kRetryRearmMs = 1;
// The link check's period while a link-check frame is out (ms).
constexpr ULONG kLinkCheckPeriodMs = 500;

// The 64-bit TSF, the high word read again when the low word wrapped in
// between.
ULONGLONG ReadTsf64(AdapterContext* Adapter) {
  ULONG high = HalRead32(Adapter, RegTsfHigh);
  ULONG low = HalRead32(Adapter, RegTsf);
  // If the low word wraps after the first high read, the pair would be off by 2^32 us, over an
  // hour. With high 1, then low wrapped to 5, the second high read gives 2 and low is read again
  // to match it.
  const ULONG again = HalRead32(Adapter, RegTsfHigh);
  if (again != high) {
    high = again;
    low = HalRead32(Adapter, RegTsf);
  }
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

// Nothing waits to be sent: no packet queued, no management frame waiting
// for the ring, no frame on any ring.
bool NothingToSend(const AdapterContext* Adapter) {
  return Adapter->WaitingSendCount == 0 && Adapter->TxPath.MgmtPending.Head == nullptr &&
         Adapter->TxLowQueue.TcbsInUse == 0 && Adapter->TxNormalQueue.TcbsInUse == 0 &&
         Adapter->TxHighQueue.TcbsInUse == 0;
}

// The doze-requested flag and the wake flag the send paths read.
void SetDozeRequested(AdapterContext* Adapter, UCHAR Value) {
  Adapter->DozeRequested = Value;
  Adapter->AdhocPsWakeFlag = Value;
}

}  // namespace

// The frame is built by hand because it has just two addresses and no sequence field, so its
// length is set here too. TRUE means that the frame was handed to the send path, not that it went
// out.
BOOLEAN MacSendPsPoll(AdapterContext* Adapter) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  UCHAR* f = frame->View.Data;
  f[0] = kFcPsPoll;
  f[1] = 0;
  MacWriteUshort(f + 2, static_cast<USHORT>(Adapter->AssociationId | kPsPollAidBits));
  NdisMoveMemory(f + 4, Adapter->CurrentBssid, kMacAddressLength);
  NdisMoveMemory(f + 10, Adapter->CurrentAddress, kMacAddressLength);
  frame->View.Length = kPsPollBytes;
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}

BOOLEAN MacSendNullPowerMgmt(AdapterContext* Adapter, BOOLEAN Dozing) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  if (frame == nullptr) return FALSE;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcNullFunction, Adapter->CurrentBssid, kMacAddressLength,
                     Adapter->CurrentBssid, kMacAddressLength);
  // Written after the header is built, because it replaces the whole second frame control byte.
  f->Data[1] = static_cast<UCHAR>(kFcFlagToDs | (Dozing ? kFcFlagPowerManagement : 0));
  // The access point takes the bit of this frame as the station's mode
  // from now on; the completion mark tells the doze step it has gone out.
  Adapter->PowerSave.Announced = Dozing ? 1 : 0;
  // Cleared before the send, so that a completion arriving at once is not wiped out. Announced is
  // already set while the frame is still queued, which is why MacEnterDoze tests both.
  Adapter->TxCompletion.TransmitCompleted = 0;
  MpSendManagementFrame(Adapter, frame);
  return TRUE;
}

// Each frame takes its own buffer and the results are ignored, so fewer than two may go out when
// buffers run short.
void MacSendPowerSaveNulls(AdapterContext* Adapter, BOOLEAN PowerSave) {
  MacSendNullPowerMgmt(Adapter, PowerSave);
  MacSendNullPowerMgmt(Adapter, PowerSave);
}

BOOLEAN MacTimHasAid(const UCHAR* Tim, ULONG Length, USHORT Aid) {
  // The length test also keeps the unsigned subtraction below from wrapping.
  if (Tim == nullptr || Length <= kTimBitmap) return FALSE;
  // With control 0x04 and Length 5, the first id is 4 * 8 = 32 and two bitmap bytes cover ids 32
  // to 47. Id 35 is then bit 3 of Tim[3]; an id outside the range has no traffic.
  const ULONG first = static_cast<ULONG>(Tim[kTimControl] & kTimOffsetMask) * 8;
  const ULONG covered = (Length - kTimBitmap) * 8;
  if (Aid < first || Aid >= first + covered) return FALSE;
  const ULONG bit = Aid - first;
  return (Tim[kTimBitmap + bit / 8] >> (bit % 8)) & 1 ? TRUE : FALSE;
}

BOOLEAN MacTimHasGroupTraffic(const UCHAR* Tim, ULONG Length) {
  if (Tim == nullptr || Length <= kTimControl) return FALSE;
  return (Tim[kTimControl] & kTimGroupBit) ? TRUE : FALSE;
}

BOOLEAN MacFollowBeaconTim(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  const InfoElement tim = MacFindInfoElement(Frame, Length, kEidTim, kVendorAny);
  if (tim.Body == nullptr) return FALSE;
  // Order matters: unicast traffic comes before group traffic, and either one keeps the radio
  // awake. A beacon without a TIM leaves the doze flags as they were.
  if (MacTimHasAid(tim.Body, tim.Length, Adapter->AssociationId)) {
    // No poll goes out during a survey, but the doze request is still withdrawn.
    if (!Adapter->SurveyRunning) MacSendPsPoll(Adapter);
    SetDozeRequested(Adapter, 0);
  } else if (MacTimHasGroupTraffic(tim.Body, tim.Length)) {
    SetDozeRequested(Adapter, 0);
  } else if (NothingToSend(Adapter) && !Adapter->SurveyRunning) {
    SetDozeRequested(Adapter, 1);
    MacEnterDoze(Adapter);
  } else {
    SetDozeRequested(Adapter, 0);
  }
  return TRUE;
}

// Dozing takes at least two calls. The first sends the announcing null frame; a later one, once
// that frame has completed, switches the radio. A call that comes before the completion sends
// another null frame and clears the mark again.
void MacEnterDoze(AdapterContext* Adapter) {
  if (Adapter->PowerSave.Announced && Adapter->TxCompletion.TransmitCompleted) {
    if (Adapter->RfPowerState == RfOn) {
      // The mode number is used directly as the radio state, so the two sets of values must stay
      // in step. The wake-up is armed just on the change from on, so a radio already dozing does
      // not get its timer pushed back.
      HalSetRfPowerState(Adapter, static_cast<RfPowerStateValue>(Adapter->PowerSaveMode));
      MacScheduleWakeUp(Adapter);
    }
    return;
  }
  // The access point must hold the station's frames before the radio
  // stops hearing them.
  MacSendNullPowerMgmt(Adapter, TRUE);
}

void MacScheduleWakeUp(AdapterContext* Adapter) {
  const ULONG interval = Adapter->JoinBeaconInterval;
  const bool dualBand = Adapter->RfChipType == RfZpx6B02;
  // Mode 1 sleeps over one beacon. With an interval of 100 the timer runs for 190 ms, or 180 ms on
  // the dual-band chip. The comparison keeps the unsigned subtraction from wrapping for tiny
  // intervals.
  if (Adapter->PowerSaveMode == 1) {
    const ULONG early = dualBand ? 20 : 10;
    NdisMSetTimer(MpTimer(Adapter, TimerId::PowerSave), 2 * interval > early ? 2 * interval - early : 1);
    return;
  }
  if (dualBand) {
    NdisMSetTimer(MpTimer(Adapter, TimerId::PowerSave), interval > 20 ? interval - 20 : 1);
    return;
  }
  const ULONGLONG period = static_cast<ULONGLONG>(interval) * kTuUs;
  // A zero interval would divide by zero below; no wake-up is armed for it.
  if (period == 0) return;
  const ULONGLONG tsf = ReadTsf64(Adapter);
  // Target beacons fall on multiples of the period. With period 102400 and TSF 250000, next is
  // 307200 and the radio wakes at 287200. At TSF 300000 the same beacon is nearer than 40000, so
  // the wake-up is set to 310000 instead.
  const ULONGLONG next = (tsf + period) - ((tsf + period) % period);
  const ULONGLONG at = next >= tsf + kWakeNearestUs ? next - kWakeBeforeBeaconUs : tsf + kWakeSoonUs;
  HalWrite32(Adapter, RegTimerCompare, static_cast<ULONG>(at));
}

void MacLeavePowerSave(AdapterContext* Adapter) {
  SetDozeRequested(Adapter, 0);
  // The radio is woken first because the null frame below needs it on. If no buffer is free for
  // that frame, Announced stays set.
  MacPowerSaveWake(Adapter);
  if (Adapter->LinkUp && Adapter->PowerSave.Announced) MacSendNullPowerMgmt(Adapter, FALSE);
}

void MacPowerSaveWake(AdapterContext* Adapter) {
  // A radio switched off stays off: the chip's timer interrupt arms the
  // retry timer for other reasons too.
  if (Adapter->RadioOff || Adapter->RadioOffBySetting) return;
  if (Adapter->RfPowerState != RfOn) HalSetRfPowerState(Adapter, RfOn);
}

void MacWakeRadioForSurvey(AdapterContext* Adapter) {
  if (Adapter->RFOff == 0 && Adapter->RfPowerState != RfOn) HalSetRfPowerState(Adapter, RfOn);
}

void MacPowerSaveTimer(AdapterContext* Adapter) { MacPowerSaveWake(Adapter); }

void MacPowerSaveRetryTimer(AdapterContext* Adapter) {
  // A run that finds another one still inside the wake-up does not nest; it tries again after 1
  // ms.
  if (Adapter->PowerSave.RetryBusy) {
    NdisMSetTimer(MpTimer(Adapter, TimerId::PowerSaveRetry), kRetryRearmMs);
    return;
  }
  Adapter->PowerSave.RetryBusy = 1;
  MacPowerSaveWake(Adapter);
  Adapter->PowerSave.RetryBusy = 0;
}

void MacTrackPeerPowerSave(AdapterContext* Adapter, const UCHAR* Address, BOOLEAN PowerManagement) {
  if (!Adapter->LinkUp) return;
  PeerStateEntry* entry = MpFindPeerEntry(Adapter->PeerStateTable, Address);
  // A sender seen for the first time gets an entry; when none can be added, its frame changes
  // nothing.
  if (entry == nullptr) entry = MpAddPeerEntry(Adapter->PeerStateTable, Address);
  if (entry == nullptr) return;
  if (!PowerManagement) {
    entry->State |= kPeerAwake;
    // Read before the bit is cleared, so buffered frames are released just on the change from
    // dozing to awake, and not for each frame of an awake peer. The release runs when the entry
    // already shows the peer awake.
    const bool wasDozing = (entry->State & kPeerDozing) != 0;
    entry->State &= static_cast<USHORT>(~kPeerDozing);
    if (wasDozing) MpReleaseBufferedFrames(Adapter, Address, kMacAddressLength);
  } else {
    entry->State &= static_cast<USHORT>(~kPeerAwake);
    entry->State |= kPeerDozing;
  }
}

void MacCheckLinkActivity(AdapterContext* Adapter, ULONG* PeriodMs) {
  PowerSaveState& ps = Adapter->PowerSave;
  if (ps.ActivitySlot >= kLinkActivitySlots) ps.ActivitySlot = 0;
  const ULONGLONG received = Adapter->RxStats.Indicated;
  const ULONGLONG beacons = Adapter->LinkActivityBeacons;
  // Each run overwrites one slot, so a mark lives for five runs. Comparing for inequality keeps
  // working when a counter wraps.
  ps.ReceiveWindow[ps.ActivitySlot] = received != ps.ReceivedSeen ? 1 : 0;
  ps.BeaconWindow[ps.ActivitySlot] = beacons != ps.BeaconsSeen ? 1 : 0;
  ps.ReceivedSeen = received;
  ps.BeaconsSeen = beacons;
  *PeriodMs = Adapter->JoinBeaconInterval;
  bool silent = true;
  for (ULONG i = 0; i < kLinkActivitySlots; ++i) {
    if (ps.ReceiveWindow[i] || ps.BeaconWindow[i]) silent = false;
  }
  if (silent) {
    Adapter->TxPath.LinkCheckFailures = 0;
    MacSendEmptyDataFrame(Adapter, 1);
    // Refilling the windows means five more silent runs must pass before the next link-check
    // frame. With a beacon interval of 100 that is 500 ms once and then four waits of 100 ms,
    // because the period is set anew on each run.
    for (ULONG i = 0; i < kLinkActivitySlots; ++i) {
      ps.ReceiveWindow[i] = 1;
      ps.BeaconWindow[i] = 1;
    }
    *PeriodMs = kLinkCheckPeriodMs;
    ps.WeakLinkMs = 0;
  }
  ps.ActivitySlot = static_cast<UCHAR>((ps.ActivitySlot + 1) % kLinkActivitySlots);
}
