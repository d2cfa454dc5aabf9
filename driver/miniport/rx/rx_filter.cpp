// The receive pipeline's driver and its first two stages: the protocol
// version check and the address filter with the duplicate cache; the
// promiscuous rule; the address kinds.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

using Stage = BOOLEAN (*)(AdapterContext*, Rfd*);

bool Drop(AdapterContext* Adapter, Rfd* Frame) {
  MpReleaseRfdChain(Adapter, Frame);
  return false;
}

// The directed path: a retried frame already seen is dropped; every
// management or data frame is recorded.
bool DirectedPath(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  if (Dot11IsControl(f)) return true;
  const UCHAR* a2 = Dot11Address2(f);
  const USHORT sequence = Dot11Sequence(f);
  const UCHAR fragment = Dot11Fragment(f);
  const bool duplicate =
      Dot11Flag(f, kFlagRetry) && MpIsDuplicate(Adapter->DupCache, a2, sequence, fragment);
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  MpRecordDup(Adapter->DupCache, a2, sequence, fragment, now.QuadPart);
  return !duplicate;
}

bool NoNetworkKeeps(const AdapterContext* Adapter, const UCHAR* f) {
  return Adapter->NoNetwork &&
         (Dot11IsMgmtSubtype(f, kSubtypeBeacon) || Dot11IsMgmtSubtype(f, kSubtypeProbeResponse));
}

// Station (or IBSS) rules; TRUE keeps the frame. *SkipToDispatch is set for
// a beacon of another BSS.
bool StationFilter(AdapterContext* Adapter, Rfd* Frame, bool* SkipToDispatch) {
  const UCHAR* f = Frame->Data;
  const bool control = Dot11IsControl(f);
  const bool toDs = Dot11Flag(f, kFlagToDs), fromDs = Dot11Flag(f, kFlagFromDs);
  if (toDs && !MpPromiscuousAccepts(Adapter, Frame)) return false;
  const UCHAR* a1 = Dot11Address1(f);
  if (MpIsGroupAddress(a1)) {
    if (control) return false;
    const UCHAR* a2 = Dot11Address2(f);
    const UCHAR* a3 = Dot11Address3(f);
    const bool ownBss = fromDs ? MpAddressEqual(a2, Adapter->CurrentBssid)
                               : MpAddressEqual(a3, Adapter->CurrentBssid);
    if (ownBss) return !(fromDs && MpAddressEqual(a3, Adapter->CurrentAddress));
    if (Dot11IsMgmtSubtype(f, kSubtypeProbeRequest)) return Adapter->IbssLinkUp != 0;
    if (Dot11IsMgmtSubtype(f, kSubtypeBeacon)) {
      *SkipToDispatch = true;
      return false;
    }
    return false;
  }
  if (MpAddressEqual(a1, Adapter->CurrentAddress)) return DirectedPath(Adapter, Frame);
  if (!MpPromiscuousAccepts(Adapter, Frame)) return false;
  return !(toDs && !control && MpAddressEqual(Dot11Address3(f), Adapter->CurrentAddress));
}

bool ApFilter(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  const UCHAR* a1 = Dot11Address1(f);
  if (MpIsGroupAddress(a1)) return Dot11IsMgmtSubtype(f, kSubtypeProbeRequest);
  if (MpAddressEqual(a1, Adapter->CurrentAddress)) return DirectedPath(Adapter, Frame);
  return MpPromiscuousAccepts(Adapter, Frame);
}

}  // namespace

BOOLEAN MpPromiscuousAccepts(const AdapterContext* Adapter, const Rfd* Frame) {
  if ((Adapter->PacketFilter & kPacketFilterPromiscuous) == 0) return FALSE;
  const UCHAR* f = Frame->Data;
  const bool toDs = Dot11Flag(f, kFlagToDs), fromDs = Dot11Flag(f, kFlagFromDs);
  const UCHAR* a1 = Dot11Address1(f);
  if (Dot11IsControl(f)) return !toDs;  // no source or third address to judge by
  if (!toDs) {
    if (!MpIsGroupAddress(a1)) return TRUE;
    const UCHAR* source = fromDs ? Dot11Address3(f) : Dot11Address2(f);
    return !MpAddressEqual(source, Adapter->CurrentAddress);
  }
  const UCHAR* a3 = Dot11Address3(f);
  if (!MpIsGroupAddress(a3)) return TRUE;
  if (!fromDs) return FALSE;
  if (Frame->FrameLength < kDot11HeaderLength + kDot11FourAddressExtra) return FALSE;
  return !MpAddressEqual(Dot11Address4(f), Adapter->CurrentAddress);
}

BOOLEAN MpIsDuplicate(const DupCacheEntry* Cache, const UCHAR* Address, USHORT Sequence, UCHAR Fragment) {
  for (ULONG i = 0; i < kDupCacheEntries; ++i) {
    const DupCacheEntry& e = Cache[i];
    if (e.Used && e.Sequence == Sequence && e.Fragment == Fragment && MpAddressEqual(e.Address, Address)) {
      return TRUE;
    }
  }
  return FALSE;
}

void MpRecordDup(DupCacheEntry* Cache, const UCHAR* Address, USHORT Sequence, UCHAR Fragment,
                 LONGLONG Time) {
  for (ULONG i = 0; i < kDupCacheEntries; ++i) {
    DupCacheEntry& e = Cache[i];
    if (e.Used && e.Sequence == Sequence && MpAddressEqual(e.Address, Address)) {
      e.Fragment = Fragment;
      e.Time = Time;
      return;
    }
  }
  DupCacheEntry* target = nullptr;
  for (ULONG i = 0; i < kDupCacheEntries && target == nullptr; ++i) {
    if (!Cache[i].Used) target = &Cache[i];
  }
  if (target == nullptr) {
    target = &Cache[0];
    for (ULONG i = 1; i < kDupCacheEntries; ++i) {
      if (Cache[i].Time < target->Time) target = &Cache[i];
    }
  }
  NdisMoveMemory(target->Address, Address, kMacAddressLength);
  target->Sequence = Sequence;
  target->Fragment = Fragment;
  target->Time = Time;
  target->Used = 1;
}

BOOLEAN MpCheckProtocolVersion(AdapterContext* Adapter, Rfd* Frame) {
  if (Dot11Version(Frame->Data) == 0) return TRUE;
  return Drop(Adapter, Frame);
}

BOOLEAN MpFilterReceivedFrame(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  if (!Dot11IsControl(f) || Dot11Subtype(f) == kSubtypePsPoll) {
    MacTrackPeerPowerSave(Adapter, Dot11Address2(f), Dot11Flag(f, kFlagPowerManagement));
  }
  bool skip = false;
  bool keep = Adapter->ActingAsAp ? ApFilter(Adapter, Frame) : StationFilter(Adapter, Frame, &skip);
  if (skip) {
    // Skip the reassembly: the dispatch stage runs next.
    Adapter->RxStageSkip = 2;
    return FALSE;
  }
  if (!keep && NoNetworkKeeps(Adapter, f)) keep = true;
  if (keep) return TRUE;
  return Drop(Adapter, Frame);
}

void MpProcessReceivedFrame(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  if (Adapter->ActingAsAp && (Dot11IsData(f) || Dot11IsManagement(f))) {
    MacSetStationPowerSave(Adapter, Dot11Address2(f), Dot11Flag(f, kFlagPowerManagement));
  }
  static constexpr Stage kStages[] = {MpFilterReceivedFrame, MpDefragment, MpDispatchReceivedFrame,
                                      MpConvertToEthernet};
  Adapter->RxStageSkip = 0;
  BOOLEAN last = MpCheckProtocolVersion(Adapter, Frame);
  bool converted = false;
  for (ULONG i = 0; i < sizeof kStages / sizeof kStages[0]; ++i) {
    bool run = last != FALSE;
    if (Adapter->RxStageSkip > 0) {
      Adapter->RxStageSkip -= 1;
      if (Adapter->RxStageSkip == 0) run = true;
    }
    if (!run) continue;
    last = kStages[i](Adapter, Frame);
    converted = i + 1 == sizeof kStages / sizeof kStages[0] && last;
  }
  if (!converted) Adapter->RxPipelineResult = nullptr;
}
