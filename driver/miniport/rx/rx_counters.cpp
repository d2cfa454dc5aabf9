// Receive statistics. CRC errors are counted by size class; retries, ICV
// errors, undecryptable and decrypted frames of the own BSS; overflows;
// and every converted packet by destination kind with the totals.
#include "driver/miniport/rx/rx_counters.h"

#include "driver/hal/signal/antenna.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/oid/oid_statistics.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

// The BSSID sits in address 3 when neither DS bit is set and in address 2 when only FromDS is set.
// A frame with ToDS set, alone or with FromDS, does not count as the own BSS's.
bool FromOwnBss(const AdapterContext* Adapter, const UCHAR* f) {
  const bool toDs = Dot11Flag(f, kFlagToDs), fromDs = Dot11Flag(f, kFlagFromDs);
  if (!toDs && !fromDs) return MpAddressEqual(Dot11Address3(f), Adapter->CurrentBssid);
  if (fromDs && !toDs) return MpAddressEqual(Dot11Address2(f), Adapter->CurrentBssid);
  return false;
}

}  // namespace

// A CRC error hides the other causes: a frame with both CRC and ICV errors counts only as a CRC
// error.
void MpCountRxErrors(AdapterContext* Adapter, const Rfd* Frame) {
  RxCounters& c = Adapter->RxStats;
  const ULONG status = Frame->Completed.Status;
  const UCHAR* f = Frame->Data;
  const bool control = Dot11IsControl(f);
  // Control frames carry address 1 only; the BSS tests need the whole header.
  const bool toOwn = MpAddressEqual(Dot11Address1(f), Adapter->CurrentAddress);
  if ((status & kRxStatusCrcError) != 0) {
    // Counted truthfully: every CRC-error frame to this station (every one
    // with the engineer's view), by size class.
    if (Adapter->EngineerView || toOwn) {
      c.CrcErrors += 1;
      const ULONG length = Frame->FrameLength;
      // A length of 499 falls in the first class, 500 and 999 in the second, 1000 in the third.
      if (length < 500) {
        c.CrcErrorsUnder500 += 1;
      } else if (length < 1000) {
        c.CrcErrors500To999 += 1;
      } else {
        c.CrcErrors1000Up += 1;
      }
    }
  } else if (!control) {
    if (Dot11IsData(f) && Dot11Flag(f, kFlagRetry) && toOwn) {
      c.Retries += 1;
      HalDeadZoneAntennaCheck(Adapter);
    }
    const bool ownBss = FromOwnBss(Adapter, f);
    if ((status & kRxStatusIcvError) != 0) {
      if (ownBss) {
        c.IcvErrors += 1;
        // IcvErrors also takes frames of the BSS meant for other stations; Undecryptable takes
        // only group frames and those to this station.
        if (MpIsGroupAddress(Dot11Address1(f)) || toOwn) c.Undecryptable += 1;
      }
    } else if (Dot11Flag(f, kFlagProtected) && ownBss) {
      if (Adapter->DataEncAlg == 1) {
        if (toOwn) c.Undecryptable += 1;
      } else {
        c.Decrypted += 1;
      }
    }
  }
  // Stands outside the branches above, so an overflow also counts on control frames and on frames
  // with a CRC error.
  if ((status & kRxStatusOverflow) != 0) c.Overflows += 1;
}

void MpCountRxFrame(AdapterContext* Adapter, const UCHAR* Destination, ULONG Length) {
  RxCounters& c = Adapter->RxStats;
  // Broadcast must be tested first, because its address has the group bit set too and would land
  // among the multicasts.
  if (MpIsBroadcastAddress(Destination)) {
    c.BroadcastFrames += 1;
    c.BroadcastBytes += Length;
  } else if (MpIsGroupAddress(Destination)) {
    c.MulticastFrames += 1;
    // With NetworkType 0, a unicast frame to another station adds nothing here but still enters
    // the totals below, so Frames can exceed the sum of the three kinds.
    c.MulticastBytes += Length;
  } else if (!(Adapter->NetworkType == 0 && !MpAddressEqual(Destination, Adapter->CurrentAddress))) {
    c.DirectedFrames += 1;
    c.DirectedBytes += Length;
  }
  c.Frames += 1;
  c.Bytes += Length;
  Adapter->DeadZoneGoodFrames += 1;
}

ULONGLONG MpReceiveStatistic(AdapterContext* Adapter, RxStatistic Which) {
  const RxCounters& c = Adapter->RxStats;
  switch (Which) {
    case RxStatistic::FramesOk: return c.Frames;
    // Overflows flagged in the descriptor status and the DroppedNoSpare count are reported as one
    // figure.
    case RxStatistic::NoBuffer: return c.Overflows + c.DroppedNoSpare;
    case RxStatistic::CrcErrors: return c.CrcErrors;
    case RxStatistic::DirectedBytes: return c.DirectedBytes;
    case RxStatistic::DirectedFrames: return c.DirectedFrames;
    case RxStatistic::MulticastBytes: return c.MulticastBytes;
    case RxStatistic::MulticastFrames: return c.MulticastFrames;
    case RxStatistic::BroadcastBytes: return c.BroadcastBytes;
    case RxStatistic::BroadcastFrames: return c.BroadcastFrames;
  }
  // Reached only for a value outside the enumerators handled above.
  return 0;
}
