// The regulatory channel plans and the channel lists derived from the
// current plan and wireless mode: the scan list, the allowed list and the
// check that keeps the configured channel inside the allowed list.
#pragma once

#include <array>
#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr UINT kChannelPlanCount = 10;
inline constexpr UINT kChannelListBytes = 162;

// One plan: the channel numbers in table order, of which the first Count
// are used (the rest are 0). Channels[0] is the plan's default channel.
struct ChannelPlanEntry {
  UCHAR Channels[kChannelListBytes];
  UCHAR Count;
};
static_assert(sizeof(ChannelPlanEntry) == 163);
static_assert(offsetof(ChannelPlanEntry, Count) == 162);

extern const std::array<ChannelPlanEntry, kChannelPlanCount> ChannelPlanTable;

// The plan in use: ChannelPlan when it names one of the ten, else plan 0.
const ChannelPlanEntry& HalCurrentChannelPlan(AdapterContext* Adapter);
// The plan's default channel (what a switch to channel 0 tunes to).
UCHAR HalDefaultChannel(AdapterContext* Adapter);

// Scan list of the mode: mode 1 the plan's channels above 14, modes 2 and 4
// its channels 1-14, in table order; with ChannelSwitch 0 the single
// channel 36 (mode 1) or 1 (modes 2 and 4); any other mode nothing.
void HalBuildScanChannelList(AdapterContext* Adapter, UCHAR Mode);
// The same selection without the ChannelSwitch rule into List (at least
// kChannelListBytes bytes); returns the count.
UCHAR HalBuildAllowedChannelList(AdapterContext* Adapter, UCHAR Mode, UCHAR* List);
// TRUE when the channel is in the allowed list.
BOOLEAN HalIsChannelAllowed(AdapterContext* Adapter, UCHAR Channel);
// Builds both lists for the mode and moves a configured channel that is not
// allowed to the first allowed one (kept on the dual-band chips in the
// automatic mode). Returns the channel to switch to: 0 while a survey runs,
// when the home channel is allowed or when nothing is allowed; else the
// first allowed channel.
UCHAR HalUpdateChannelList(AdapterContext* Adapter, UCHAR Mode);
