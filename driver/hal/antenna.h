// Antenna diversity and the dead-zone antenna switch.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Toggles the stored antenna and programs it.
void HalSwitchAntenna(AdapterContext* Adapter);
