// The synthesizer words of each RF chip type per channel, as the channel
// switch writes them, and the dual-band chip's per-channel RF scripts.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct RfScriptStep;

inline constexpr UCHAR kLast24GHzChannel = 14;

// Word n (from 1) of the RF type's channel table, as the step machine
// indexes it; nothing (FALSE) when the table has no such word or the word
// of that row is not defined.
BOOLEAN HalChannelWord(UCHAR RfChipType, UINT Index, ULONG* Word);
// TRUE when the RF type's channel table has the channel's words (types
// whose channel switch writes no synthesizer word have every channel).
BOOLEAN HalRfTypeHasChannel(UCHAR RfChipType, UCHAR Channel);

// Steps of each dual-band channel script (registers 5-8 and the end op).
inline constexpr UINT kChannelScriptSteps = 5;

// The dual-band chip's RF script of a channel (registers 5-8, then the end
// op), or null when the channel has none.
const RfScriptStep* HalChannelScript(UCHAR Channel);
