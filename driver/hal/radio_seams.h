// What the radio layer calls in the MAC management, until the MAC layer's
// own code takes each declaration over (radio_seams_interim.cpp gives each
// a body until then).
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;
struct RfScriptStep;

// The home channel is the MAC's (MacGetHomeChannel, driver/mac/node/connection.h).
// Builds the rate set of the mode; its status.
NDIS_STATUS MacBuildRateSet(AdapterContext* Adapter, UCHAR Mode, ULONG Arg);
// The rate adaptation: its reset (the probation timer cancelled) and the
// choice of the data rate after a rate set is applied.
void MacResetRateAdaptation(AdapterContext* Adapter);
void MacSelectInitialRate(AdapterContext* Adapter);
// The dual-band chip's register script of a band (1: 5 GHz, 4: 2.4 GHz)
// and its step count; null when there is none.
const RfScriptStep* MacBandScript(UCHAR Band, UINT* StepCount);
// The connection's disconnect (a disassociation from the BSS, or the
// IBSS left), with or without clearing the keys.
void MpDisconnect(AdapterContext* Adapter, BOOLEAN ClearKeys);
