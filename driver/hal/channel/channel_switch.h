// Channel switching: the synchronous switch, the timer-driven switch and
// the step machine behind both, and the dual-band chip's channel scripts.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Tunes to the channel (0: the plan's default channel) and records it as
// the tuned channel with the TSF of the moment. A channel the RF chip has
// no synthesizer words for is refused (nothing changes).
void HalSwitchChannel(AdapterContext* Adapter, UCHAR Channel);
// Starts a timer-driven switch (0: channel 1); nothing with ChannelSwitch 0,
// while a switch runs or for a channel the RF chip has no words for.
void HalStartChannelSwitch(AdapterContext* Adapter, UCHAR Channel);
// Runs the step machine from its stage and index to its end, waiting each
// step's delay; nothing on the dual-band chip.
void HalRunChannelSwitch(AdapterContext* Adapter, UCHAR Channel);
// One step of the step machine on the target channel: TRUE when the switch
// is complete, else the step's delay in milliseconds in *DelayMs.
BOOLEAN HalChannelSwitchStep(AdapterContext* Adapter, ULONG* DelayMs);
// Dual-band chip: runs the channel's script unless it is the one applied,
// sets the CCK channel-14 filter bit; TRUE when it did anything.
BOOLEAN HalApplyChannelScript(AdapterContext* Adapter, UCHAR Channel);
// The channel-switch timer's work.
void HalChannelSwitchTimerCallback(AdapterContext* Adapter);
