// The contention-window tuning: a 2,000 ms timer that holds the current
// wireless mode's contention-window exponents and its two timing registers
// at fixed values and, with TurboMode 1, measures the last two seconds'
// traffic and counts the other active stations to switch a turbo timing
// set and bit 20 of RegTxConfig; and the count of those stations.
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

// Adjusts the radio's contention window, slot and EIFS timing to the link and, while turbo is
// neither granted nor refused, to the traffic. Each run of MacContentionWindowTimer either holds a
// fixed set through HoldTiming or goes to TrafficPath, which measures throughput, tries turbo on
// or off, compares the two and applies the outcome through TurboTiming or a transmit-configuration
// bit. MacCountActivePeer lists other stations from the frames it is given, and AgeActivePeers
// drops those no longer heard. The progress of a trial is kept in gTurbo between runs.
enum TimingByte : UINT { kB5 = 2, kSlot = 3, kEifs = 4, kCwMin = 5, kCwMax = 6 };

constexpr UCHAR kTurboGranted = 0x11;
constexpr UCHAR kTurboRefused = 0x10;
constexpr UCHAR kSlotB5 = 14;
constexpr UCHAR kEifsValue = 79;
constexpr ULONG kTxConfigTurbo = 0x00100000;  // bit 20
// At the top rate and with enough traffic a cycle takes 15 runs: at 0 TrafficPath decides and
// leaves 14, at 14 it judges a trial and leaves 13, and the runs from 13 down to 1 only count.
constexpr UCHAR kCountdownStart = 15;
constexpr UCHAR kCountdownTrial = 14;

// Driver-wide, shared by every adapter the driver runs.
struct TurboState {
  ULONGLONG PreviousTx;
  ULONGLONG PreviousRx;
  UCHAR ThroughputOn;   // Mb/s measured with turbo on
  UCHAR ThroughputOff;  // and with it off
  UCHAR Turbo;
  UCHAR Countdown;
  UCHAR Trial;
};
TurboState gTurbo{};

bool Linked(const AdapterContext* Adapter) { return Adapter->LinkUp != 0 || Adapter->IbssLinkUp != 0; }

void WriteCw(AdapterContext* Adapter, const UCHAR* Record) {
  // The maximum takes the high nibble and the minimum the low one, so both must stay within 0 to
  // 15: 3 and 7 give 0x73.
  HalWrite8(Adapter, RegCwValues, static_cast<UCHAR>(Record[kCwMax] << 4 | Record[kCwMin]));
}

// The fixed exponents and timing of the granted and the normal path.
void HoldTiming(AdapterContext* Adapter, UCHAR CwMin, UCHAR CwMax) {
  UCHAR* record = HalModeTimingRecord(Adapter, Adapter->CurrentWirelessMode);
  if (record[kCwMin] != CwMin || record[kCwMax] != CwMax) {
    record[kCwMin] = CwMin;
    record[kCwMax] = CwMax;
    WriteCw(Adapter, record);
  }
  if (record[kB5] != kSlotB5) {
    record[kB5] = kSlotB5;
    record[kEifs] = kEifsValue;
    HalWrite8(Adapter, RegSlotLength, kSlotB5);
    HalWrite8(Adapter, RegEifs, kEifsValue);
  }
}

void AgeActivePeers(AdapterContext* Adapter) {
  ActivePeerEntry* kept = nullptr;
  ActivePeerEntry** tail = &kept;
  ULONG count = 0;
  for (ActivePeerEntry* e = Adapter->ActivePeerList; e != nullptr;) {
    // Read first, since both branches overwrite e->Next: a station heard since the last pass stays
    // in order with its count back at 0, the others go to the free list.
    ActivePeerEntry* next = e->Next;
    if (Linked(Adapter) && e->FrameCount != 0) {
      e->FrameCount = 0;
      e->Next = nullptr;
      *tail = e;
      tail = &e->Next;
      ++count;
    } else {
      e->Next = Adapter->ActivePeerFreeList;
      Adapter->ActivePeerFreeList = e;
    }
    e = next;
  }
  Adapter->ActivePeerList = kept;
  Adapter->ActivePeerCount = count;
}

// The turbo timing of the 2.4 GHz OFDM mode by the decision and the
// traffic's direction.
void TurboTiming(AdapterContext* Adapter, UCHAR Wanted, UCHAR Direction) {
  UCHAR* record = HalModeTimingRecord(Adapter, kWirelessModeG);
  const UCHAR before[7] = {record[0], record[1], record[2], record[3], record[4], record[5], record[6]};
  bool changed;
  // One other active station is enough to refuse turbo, whatever TrafficPath wanted.
  if (Adapter->ActivePeerCount == 0 && Wanted == 1) {
    gTurbo.Turbo = 1;
    if (Direction == 1) {
      record[kCwMin] = 0;
      record[kCwMax] = 10;
      record[kB5] = 8;
      record[kEifs] = 14;
    } else {
      record[kCwMin] = 3;
      record[kCwMax] = 3;
      record[kB5] = kSlotB5;
    }
    changed = false;
    for (UINT b = 0; b < 7; ++b) changed = changed || before[b] != record[b];
  } else {
    gTurbo.Turbo = 0;
    record[kCwMin] = 3;
    record[kCwMax] = 7;
    record[kB5] = record[kSlot] == 9 ? kSlotB5 : 36;
    record[kEifs] = kEifsValue;
    changed = true;
  }
  if (changed) {
    WriteCw(Adapter, record);
    HalWrite8(Adapter, RegSlotLength, record[kB5]);
    HalWrite8(Adapter, RegEifs, record[kEifs]);
  }
}

// The station count read here dates from the previous ageing pass, because TrafficPath ages the
// list only after deciding.
bool Unpromising(const AdapterContext* Adapter, UCHAR F) {
  return F <= 20 || Adapter->ActivePeerCount != 0 || Adapter->RateAdapt.CurrentIndex < kTopRateIndex;
}

void TrafficPath(AdapterContext* Adapter) {
  const ULONGLONG tx = Adapter->TxCompletion.Bytes;
  const ULONGLONG rx = Adapter->RxStats.Bytes;
  const ULONGLONG dTx = tx - gTurbo.PreviousTx;
  const ULONGLONG dRx = rx - gTurbo.PreviousRx;
  gTurbo.PreviousTx = tx;
  gTurbo.PreviousRx = rx;
  UCHAR direction;
  UCHAR f;
  // A direction counts only when it carries more than 30 times the other's bytes. The rate is in
  // Mb/s: 7,500,000 bytes in 2,000 ms are 3,750 a millisecond, times 8 is 30,000 bits, over 1,000
  // is 30.
  if (dTx > 30 * dRx) {
    direction = 1;
    f = static_cast<UCHAR>(((dTx / 2000) * 8) / 1000);
  } else if (dRx > 30 * dTx) {
    direction = 2;
    f = static_cast<UCHAR>(((dRx / 2000) * 8) / 1000);
  } else {
    direction = 0;
    f = static_cast<UCHAR>((((dTx + dRx) / 2000) * 8) / 1000);
  }
  (gTurbo.Turbo == 1 ? gTurbo.ThroughputOn : gTurbo.ThroughputOff) = f;

  UCHAR wanted;
  // Turbo that is off is tried on; turbo that is on stays without a trial above 25 Mb/s and is
  // tried off at 21 to 25, so that the next run can compare both settings.
  if (gTurbo.Countdown == 0) {
    if (Unpromising(Adapter, f)) {
      wanted = 0;
      gTurbo.Trial = 0;
    } else if (gTurbo.Turbo == 0) {
      wanted = 1;
      gTurbo.Trial = 1;
    } else if (f > 25) {
      wanted = 1;
      gTurbo.Trial = 0;
    } else {
      wanted = 0;
      gTurbo.Trial = 1;
    }
    gTurbo.Countdown = kCountdownStart;
  } else if (gTurbo.Countdown == kCountdownTrial && gTurbo.Trial) {
    gTurbo.Trial = 0;
    if (Unpromising(Adapter, f)) {
      wanted = 0;
    } else if (gTurbo.Turbo == 1) {
      // The setting on trial must beat the rate of the one before it, and a tie restores the
      // earlier one: 30 with turbo against 30 without turns turbo off again.
      wanted = f > gTurbo.ThroughputOff ? 1 : 0;
    } else {
      wanted = gTurbo.ThroughputOn >= f ? 1 : 0;
    }
  } else {
    wanted = gTurbo.Turbo;
  }
  // Low traffic ends turbo even in the counting part of a cycle, because 15 lies outside the range
  // that returns early below.
  if (f < 18) {
    wanted = 0;
    gTurbo.Countdown = kCountdownStart;
    gTurbo.Trial = 0;
  }

  if (Linked(Adapter) && Adapter->RateAdapt.CurrentIndex >= kTopRateIndex) {
    // These runs neither age the list nor write a register, so the stations' frame counts build up
    // until the run at 0.
    if (gTurbo.Countdown >= 1 && gTurbo.Countdown <= 13) {
      gTurbo.Countdown -= 1;
      return;
    }
    if (gTurbo.Countdown >= kCountdownTrial) gTurbo.Countdown -= 1;
  } else {
    wanted = 0;
    if (gTurbo.Countdown > 0) gTurbo.Countdown -= 1;
  }

  AgeActivePeers(Adapter);
  bool bit20 = false;
  if (Adapter->LinkUp) {
    // At 5 GHz the bit follows the station count alone, not the trial; in the G mode it is left
    // out and turbo is a matter of timing values.
    if (Adapter->CurrentWirelessMode == kWirelessMode5GHz) bit20 = Adapter->ActivePeerCount == 0;
    if (Adapter->CurrentWirelessMode == kWirelessModeG) TurboTiming(Adapter, wanted, direction);
  } else if (Adapter->IbssLinkUp) {
    bit20 = Adapter->ActivePeerCount == 0;
  }
  HalWrite32(Adapter, RegTxConfig, MpTxConfigWord(Adapter) | (bit20 ? kTxConfigTurbo : 0));
}

}  // namespace

void MacContentionWindowTimer(AdapterContext* Adapter) {
  // The timer's guard holds an adapter reference for this run.
  if (MpFlagSet(Adapter->SurpriseRemoved) || MpFlagSet(Adapter->Halting)) {
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(MpTimer(Adapter, TimerId::ContentionWindow), &cancelled);
    return;
  }
  // Drops the trial and the measured rates of an earlier link, so that a later comparison does not
  // use them.
  if (!(Linked(Adapter) && Adapter->TurboMode == 1)) {
    gTurbo.Countdown = 0;
    gTurbo.ThroughputOn = gTurbo.ThroughputOff = 0;
    gTurbo.Turbo = 0;
    gTurbo.Trial = 0;
  }
  const UCHAR state = Adapter->TurboState;
  // A grant or refusal counts only while LinkUp is set. TurboMode 2 gets the turbo exponents only
  // by a grant, while TurboMode 1 without an answer is left to the measurements.
  const bool granted = state == kTurboGranted && Adapter->LinkUp && (Adapter->TurboMode == 1 || Adapter->TurboMode == 2);
  const bool traffic =
      Adapter->TurboMode == 1 && !((state == kTurboRefused || state == kTurboGranted) && Adapter->LinkUp);
  if (traffic && !granted) return TrafficPath(Adapter);
  // The mode's timing record is changed by a mode switch (a survey, a
  // reconnect) under AdapterLock.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (granted) {
    HoldTiming(Adapter, 1, 3);
  } else {
    HoldTiming(Adapter, 3, 7);
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void MacCountActivePeer(AdapterContext* Adapter, Rfd* Frame) {
  // The receiver address fills bytes 4 to 9, hence the minimum of 10. Group addresses and the
  // card's own are passed over below, which leaves frames meant for other stations.
  if (!Adapter->LinkUp || Frame->FrameLength < 10) return;
  const UCHAR* address = Frame->Data + 4;
  if ((address[0] & 0x01) != 0 || MpEqualMemory(address, Adapter->CurrentAddress, 6)) return;
  for (ActivePeerEntry* e = Adapter->ActivePeerList; e != nullptr; e = e->Next) {
    if (MpEqualMemory(e->Address, address, 6)) {
      e->FrameCount += 1;
      return;
    }
  }
  ActivePeerEntry* e = Adapter->ActivePeerFreeList;
  // With the free list empty a new station goes uncounted until AgeActivePeers returns entries;
  // ActivePeerCount also changes only in that pass.
  if (e == nullptr) return;
  Adapter->ActivePeerFreeList = e->Next;
  NdisMoveMemory(e->Address, address, 6);
  e->FrameCount = 1;
  e->Next = Adapter->ActivePeerList;
  Adapter->ActivePeerList = e;
}
