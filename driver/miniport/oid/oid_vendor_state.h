// What the vendor mode and state OIDs keep in AdapterContext beside the
// settings they change: the no-auto-rescan flag, the receive configuration
// the sniffer saved, a wireless-mode change asked for while a survey ran,
// the last channel-switch announcement values, and the room of the
// answers built here (the channel list, the access point's time).
#pragma once

#include "driver/hal/channel/channel_plans.h"
#include "platform/kernel/ndis/ndis_types.h"

struct VendorOidState {
  // Stops the driver's own periodic rescans.
  UCHAR NoAutoRescan;
  // RegRxConfig as it was before the sniffer replaced it.
  ULONG SnifferSavedRxConfig;
  // A wireless-mode change made during a survey, to run when it ends.
  UCHAR SurveyModeChangePending;
  // The channel-switch announcement of OID_ZX_CHANNEL_SWITCH.
  UCHAR ChannelSwitchNewChannel;
  UCHAR ChannelSwitchCount;
  // Answers: {marker, count, channels} and the system time.
  UCHAR ChannelListAnswer[2 + kChannelListBytes];
  LARGE_INTEGER ApTimeAnswer;
};
