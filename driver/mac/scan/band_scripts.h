// The two band scripts of the dual-band RF chip: the register scripts that
// calibrate the chip for the 5 GHz band (wireless mode 1) and for the
// 2.4 GHz band (modes 2 and 4) and select it. The band switch runs them a
// pair per timer run; the synchronous band programming runs them whole.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct RfScriptStep;

// Pairs in each script, the end pair included.
inline constexpr UINT kBandScriptSteps = 1954;

// The script of a band (1: 5 GHz; 2 or 4: 2.4 GHz) and its pair count;
// null (and 0) for any other value.
const RfScriptStep* MacBandScript(UCHAR Band, UINT* StepCount);
