// Receive-rate counts per station and the protection check.
#include "driver/hal/rate/protection.h"

#include "driver/hal/rate/erp.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/radio_timers.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_ring.h"

namespace {

constexpr UINT kCheckPeriodMs = 1000;
// Frame control: the type bits, and the From-DS flag beside To-DS.
constexpr UCHAR kFcTypeBits = 0x0C;
constexpr UCHAR kFcFlagFromDs = 0x02;
constexpr UCHAR kGroupBit = 0x01;
constexpr UCHAR kLongPreamble = 1;
constexpr ULONG kFallbackMinimum = 8;

bool SameAddress(const UCHAR* a, const UCHAR* b) {
  for (unsigned i = 0; i < kMacAddressLength; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The slot of the address, taking a free one when it has none; null when
// every slot is taken by another station. The search starts at the
// address's home slot (the sum of its bytes) so that the usual case is one
// comparison.
StationRxRates* SlotOf(AdapterContext* Adapter, const UCHAR* Address) {
  unsigned home = 0;
  for (unsigned i = 0; i < kMacAddressLength; ++i) home += Address[i];
  StationRxRates* free = nullptr;
  for (unsigned n = 0; n < kStationRxSlots; ++n) {
    StationRxRates& slot = Adapter->StationRx[(home + n) % kStationRxSlots];
    if (!slot.InUse) {
      if (free == nullptr) free = &slot;
      continue;
    }
    if (SameAddress(slot.Address, Address)) return &slot;
  }
  if (free != nullptr) {
    NdisZeroMemory(free, sizeof *free);
    free->InUse = 1;
    NdisMoveMemory(free->Address, Address, kMacAddressLength);
  }
  return free;
}

void ClearCounts(StationRxRates* Slot) { NdisZeroMemory(Slot->Frames, sizeof Slot->Frames); }

// The frames of one station ask for the fallback.
bool HeardMostlyAtBaseRates(const StationRxRates& Slot) {
  const ULONG low = Slot.Frames[0] + Slot.Frames[1];
  const ULONG high = (Slot.Frames[2] + Slot.Frames[3]) / 2;
  return low > high && low >= kFallbackMinimum;
}

}  // namespace

void HalCountStationRxRate(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* header = Frame->Data;
  if (header == nullptr || Frame->DataLength < kMgmtHeaderLength) return;
  if ((header[0] & kFcTypeBits) != kFcData || (header[kMgmtAddress1] & kGroupBit) != 0) return;
  const UCHAR ds = header[1] & (kFcFlagToDs | kFcFlagFromDs);
  if (Adapter->IbssLinkUp) {
    if (ds != 0) return;
  } else if (!Adapter->LinkUp || (ds & kFcFlagFromDs) == 0) {
    return;
  }
  const UCHAR rateCode = static_cast<UCHAR>(Frame->Completed.Signal >> kRxSignalRateShift);
  if (rateCode >= kStationRxRateCount) return;
  StationRxRates* slot = SlotOf(Adapter, header + kMgmtAddress2);
  if (slot != nullptr) ++slot->Frames[rateCode];
}

void HalClearStationRxRates(AdapterContext* Adapter) {
  NdisZeroMemory(Adapter->StationRx, sizeof Adapter->StationRx);
}

void HalStartProtectionTimer(AdapterContext* Adapter) {
  NdisMSetPeriodicTimer(HalTimer(Adapter, TimerId::Protection), kCheckPeriodMs);
}

namespace {

// Whether a station of the link was heard mostly at the base rates since
// the last check; the counts start again.
bool ProtectionWanted(AdapterContext* Adapter) {
  if (!Adapter->LinkUp && !Adapter->IbssLinkUp) return false;
  if ((Adapter->OwnCapability & kCapabilityShortPreamble) == 0) return false;
  const bool fastCck = Adapter->DataRate == 11 || Adapter->DataRate == 22;
  bool fallBack = false;
  for (StationRxRates& slot : Adapter->StationRx) {
    if (!slot.InUse) continue;
    if (fastCck && HeardMostlyAtBaseRates(slot)) fallBack = true;
    ClearCounts(&slot);
  }
  return fallBack;
}

}  // namespace

void HalProtectionTimerCallback(AdapterContext* Adapter) {
  // The link state and the station counts change under AdapterLock (the
  // receive path counts, the hang check's supervision clears them when the
  // link goes).
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  const bool fallBack = ProtectionWanted(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  if (!fallBack) return;
  // One fallback however many stations asked for it: the beacon is built
  // once, and a link that connects again does so once.
  if (Adapter->IbssLinkUp) {
    Adapter->OwnCapability = static_cast<USHORT>(Adapter->OwnCapability & ~kCapabilityShortPreamble);
    Adapter->BeaconUseProtection = 1;
    MacBuildBeacon(Adapter);
    MacStartBeaconing(Adapter);
    return;
  }
  Adapter->PreambleState = kLongPreamble;
  // The survey's connect takes the preamble back from the configuration;
  // the flag keeps CCK frames on the long preamble until the link drops.
  Adapter->ProtectionLongPreamble = 1;
  MpDisconnect(Adapter, FALSE);
  MacStartSiteSurvey(Adapter, TRUE);
}
