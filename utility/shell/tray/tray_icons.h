// The icons of the tray menu's networks and of the connection balloon, by
// a network's signal and security, and their pictures.
#pragma once

#include "adapterlib/client/client_api.h"
#include "platform/win32/base/win_types.h"

// The menu icon of a network: 229 to 233 secured, 234 to 238 open, from the
// strongest signal (magnitude below 57) to the weakest (81 and above).
UINT TrayNetworkIconId(const NetworkEntry& entry);
// The balloon icon of the stored connection: 240 and 245 to 248 secured,
// 249 to 253 open, from the strongest signal to the weakest.
UINT BalloonIconId(const NetworkEntry& entry);

// The strength step of a signal magnitude: 0 (81 and above) to 4 (below 57).
int SignalStep(int rssi);

// Registers the pictures of the menu and balloon icons (once).
void RegisterTrayIcons();
