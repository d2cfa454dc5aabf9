// Register scripts: {op, value} pairs that the RF initialisation and the
// band and channel programming run through HalRunRfScript.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

struct RfScriptStep {
  ULONG Op;
  ULONG Value;
};

// Ops; any other op is an RF register write of the value.
inline constexpr ULONG kRfScriptEnd = 255;
inline constexpr ULONG kRfScriptWait = 0xBB;       // value microseconds
inline constexpr ULONG kRfScriptBlock = 12;        // first word of a block write
inline constexpr ULONG kRfScriptBlockEnd = 0xAA;   // ends a block (not sent)
inline constexpr UINT kRfScriptBlockMaxWords = 10;

// Runs the script up to its end op or its last step. A block of more than
// 10 words is not sent.
void HalRunRfScript(AdapterContext* Adapter, const RfScriptStep* Script, UINT StepCount);
// Sends the block that starts at Script[First] (a kRfScriptBlock step) in
// one latch frame; the index after its end pair.
UINT HalRunRfScriptBlock(AdapterContext* Adapter, const RfScriptStep* Script, UINT First, UINT StepCount);

template <UINT N>
void HalRunRfScript(AdapterContext* Adapter, const RfScriptStep (&Script)[N]) {
  HalRunRfScript(Adapter, Script, N);
}
