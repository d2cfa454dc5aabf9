// The ten channel plans and the channel lists.
#include "driver/hal/channel/channel_plans.h"

#include "driver/miniport/core/adapter.h"

namespace {

constexpr UCHAR kLast24GHzChannel = 14;
constexpr UCHAR kFixedChannel5GHz = 36;
constexpr UCHAR kFixedChannel24GHz = 1;

// A plan from its channels in table order.
template <size_t N>
constexpr ChannelPlanEntry Plan(const UCHAR (&channels)[N]) {
  // A list longer than the entry fails to compile instead of running into Count, and the limit of
  // 162 also keeps N within a UCHAR.
  static_assert(N <= kChannelListBytes);
  ChannelPlanEntry entry{};
  for (size_t i = 0; i < N; ++i) entry.Channels[i] = channels[i];
  entry.Count = static_cast<UCHAR>(N);
  return entry;
}

constexpr UCHAR k1To11And5GHz[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                   36, 40, 44, 48, 52, 56, 60, 64};
constexpr UCHAR k1To11[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr UCHAR k1To13And5GHz[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                   36, 40, 44, 48, 52, 56, 60, 64};
constexpr UCHAR k14And5GHz[] = {14, 36, 40, 44, 48, 52, 56, 60, 64};
constexpr UCHAR k1To14And5GHz[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                   36, 40, 44, 48, 52, 56, 60, 64};

// The band is told from the channel number alone: 14 and below is 2.4 GHz, above is 5 GHz. A mode
// other than these three matches nothing, which leaves the lists built with it empty.
bool InMode(UCHAR channel, UCHAR mode) {
  if (mode == kWirelessMode5GHz) return channel > kLast24GHzChannel;
  if (mode == kWirelessModeB || mode == kWirelessModeG) return channel <= kLast24GHzChannel;
  return false;
}

}  // namespace

// The position is the plan number, so entries must not be reordered. Plan 5, for example, is the
// one that starts at channel 14 and has no channels 1-13.
const std::array<ChannelPlanEntry, kChannelPlanCount> ChannelPlanTable = {
    Plan(k1To11And5GHz), Plan(k1To11),        Plan(k1To13And5GHz), Plan(k1To13And5GHz),
    Plan(k1To13And5GHz), Plan(k14And5GHz),    Plan(k1To14And5GHz), Plan(k1To13And5GHz),
    Plan(k1To14And5GHz), Plan(k1To14And5GHz),
};

const ChannelPlanEntry& HalCurrentChannelPlan(AdapterContext* Adapter) {
  // ChannelPlan, the EEPROM byte and the vendor OID can hold any value; a
  // value beyond the table is plan 0 wherever the table is read.
  return ChannelPlanTable[Adapter->ChannelPlan < kChannelPlanCount ? Adapter->ChannelPlan : 0];
}

UCHAR HalDefaultChannel(AdapterContext* Adapter) {
  // Each plan has at least one channel, so entry 0 is a real channel: 14 for plan 5, 1 for the
  // others.
  return HalCurrentChannelPlan(Adapter).Channels[0];
}

UCHAR HalBuildAllowedChannelList(AdapterContext* Adapter, UCHAR Mode, UCHAR* List) {
  const ChannelPlanEntry& plan = HalCurrentChannelPlan(Adapter);
  UCHAR count = 0;
  for (UCHAR i = 0; i < plan.Count; ++i) {
    // Matches are packed to the front in plan order. Plan 5 gives just 14 in mode G and eight
    // channels in the 5 GHz mode; plan 1 gives none in the 5 GHz mode. Entries past the returned
    // count are left as they were.
    if (InMode(plan.Channels[i], Mode)) List[count++] = plan.Channels[i];
  }
  return count;
}

void HalBuildScanChannelList(AdapterContext* Adapter, UCHAR Mode) {
  if (Adapter->ChannelSwitch == 0) {
    const bool band5 = Mode == kWirelessMode5GHz;
    const bool band24 = Mode == kWirelessModeB || Mode == kWirelessModeG;
    Adapter->ScanChannelCount = band5 || band24 ? 1 : 0;
    Adapter->ScanChannelList[0] = band5 ? kFixedChannel5GHz : kFixedChannel24GHz;
    // With a count of 0 the first entry is cleared too, so the fixed channel written above does
    // not stay behind in an empty list.
    if (Adapter->ScanChannelCount == 0) Adapter->ScanChannelList[0] = 0;
    return;
  }
  Adapter->ScanChannelCount = HalBuildAllowedChannelList(Adapter, Mode, Adapter->ScanChannelList);
}

BOOLEAN HalIsChannelAllowed(AdapterContext* Adapter, UCHAR Channel) {
  // Looks only at the list last built by HalUpdateChannelList, not at the plan, so a changed plan
  // or mode counts only after that call. An empty list allows nothing.
  for (UCHAR i = 0; i < Adapter->AllowedChannelCount; ++i) {
    if (Adapter->AllowedChannelList[i] == Channel) return TRUE;
  }
  return FALSE;
}

UCHAR HalUpdateChannelList(AdapterContext* Adapter, UCHAR Mode) {
  HalBuildScanChannelList(Adapter, Mode);
  Adapter->AllowedChannelCount =
      HalBuildAllowedChannelList(Adapter, Mode, Adapter->AllowedChannelList);
  // Nothing allowed (a plan without the mode's band): no channel to go to.
  if (Adapter->AllowedChannelCount == 0) return 0;
  const UCHAR first = Adapter->AllowedChannelList[0];
  const bool keepConfigured = (Adapter->RfChipType == RfMaxim2825 ||
                               Adapter->RfChipType == RfZpx6B02) &&
                              Adapter->WirelessMode == kWirelessModeAuto;
  // With plan 1 in mode G, a configured channel 13 becomes 1, while 6 stays.
  if (!HalIsChannelAllowed(Adapter, Adapter->Channel) && !keepConfigured) {
    Adapter->Channel = first;
  }
  // This only reports the channel; the switch is the caller's to make. The caller must test for 0
  // first, since HalSwitchChannel takes 0 as a request for the plan's default channel.
  if (Adapter->SurveyRunning || HalIsChannelAllowed(Adapter, Adapter->HomeChannel)) return 0;
  return first;
}
