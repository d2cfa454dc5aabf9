// The blocked-channel list: ten entries of channel, time stamp and hold
// time. Channels 36-48 (the band's lowest four, which need no radar
// detection) are never blocked.
#include "driver/mac/scan/blocked_channels.h"

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace {

constexpr LONGLONG kSystemTimePerMs = 10000;  // 100 ns units

bool NeverBlocked(UCHAR Channel) { return Channel == 36 || Channel == 40 || Channel == 44 || Channel == 48; }

void RecomputeAnyBlocked(AdapterContext* Adapter) {
  UCHAR any = 0;
  for (const BlockedChannelEntry& e : Adapter->BlockedChannelList) any |= e.InUse;
  Adapter->AnyChannelBlocked = any;
}

}  // namespace

void MacBlockChannel(AdapterContext* Adapter, UCHAR Channel, ULONG HoldMs) {
  if (NeverBlocked(Channel)) return;
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  // A channel blocked already keeps its entry, held until the later of its
  // end and the new one (an announcement repeated in every beacon would
  // otherwise fill the list).
  for (BlockedChannelEntry& e : Adapter->BlockedChannelList) {
    if (!e.InUse || e.Channel != Channel) continue;
    const ULONGLONG elapsedMs = static_cast<ULONGLONG>(now.QuadPart - e.TimeStamp) / kSystemTimePerMs;
    if (elapsedMs < e.HoldMs && e.HoldMs - elapsedMs > HoldMs) return;
    e.HoldMs = HoldMs;
    e.TimeStamp = now.QuadPart;
    return;
  }
  for (BlockedChannelEntry& e : Adapter->BlockedChannelList) {
    if (e.InUse) continue;
    e.InUse = 1;
    e.Channel = Channel;
    e.HoldMs = HoldMs;
    e.TimeStamp = now.QuadPart;
    Adapter->AnyChannelBlocked = 1;
    return;
  }
  // Every entry in use: the request is dropped.
}

BOOLEAN MacIsChannelBlocked(AdapterContext* Adapter, UCHAR Channel) {
  if (!Adapter->SpectrumManagement) return FALSE;
  for (BlockedChannelEntry& e : Adapter->BlockedChannelList) {
    if (!e.InUse || e.Channel != Channel) continue;
    LARGE_INTEGER now;
    NdisGetCurrentSystemTime(&now);
    const ULONGLONG elapsedMs = static_cast<ULONGLONG>(now.QuadPart - e.TimeStamp) / kSystemTimePerMs;
    if (elapsedMs < e.HoldMs) return TRUE;
    e.InUse = 0;
    e.Channel = 0;
    RecomputeAnyBlocked(Adapter);
    return FALSE;
  }
  return FALSE;
}
