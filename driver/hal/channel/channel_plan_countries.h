// The country-to-channel-plan map: the channel plan an adapter uses when its
// ChannelPlan setting says "by country" (14), indexed by ChnlPlanCountry.
#pragma once

#include <array>

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr USHORT kChannelPlanByCountry = 14;
inline constexpr USHORT kChannelPlanFromEeprom = 15;

inline constexpr std::array<UCHAR, 11> ChannelPlanCountryMap = {2, 2, 2, 0, 2, 2, 2, 6, 2, 2, 0};

// The plan of a country index; plan 0 for an index beyond the map.
constexpr UCHAR HalChannelPlanForCountry(ULONG country) {
  return country < ChannelPlanCountryMap.size() ? ChannelPlanCountryMap[country] : 0;
}
