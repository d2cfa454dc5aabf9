// The channels the MAC does not send on for a while: one where radar was
// detected, or one a channel switch announcement made unusable, is held
// for its hold time; the block test frees an entry once its time is over.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr UINT kBlockedChannelSlots = 10;

struct BlockedChannelEntry {
  UCHAR InUse;
  LONGLONG TimeStamp;  // system time, 100 ns units
  ULONG HoldMs;
  UCHAR Channel;
};

struct BlockedChannelState {
  BlockedChannelEntry BlockedChannelList[kBlockedChannelSlots];
  UCHAR AnyChannelBlocked;  // OR of the in-use flags
};

// Channels 36, 40, 44 and 48 are never blocked; a channel blocked already
// is held until the later of its end and the new hold; a full list drops
// the request.
void MacBlockChannel(AdapterContext* Adapter, UCHAR Channel, ULONG HoldMs);
// TRUE while the channel's hold time runs (FALSE without
// SpectrumManagement); an entry whose time is over is freed.
BOOLEAN MacIsChannelBlocked(AdapterContext* Adapter, UCHAR Channel);
