// The SDK's port state for the caller: a fresh look at its ports, the
// port-changed flag of its events, and the system's suspend and wake-up
// that the NT adapter's close and the SDK's event callback go by.
#pragma once

namespace tamsolib {

// Starts the SDK's protocol driver service "aegisp" when it is there and
// stopped, initialises the SDK afresh and lists its ports; their number,
// 0 when none can be listed.
int ZX_RefreshAdapter();
// Whether the SDK reported a port change since the last call; clears it.
int ZX_Aegis_Event_Port_Changed();
// The suspending flag set (the NT adapter's close then waits for the SDK's
// port event) and the event-seen flag cleared; 0.
int ZX_SetSuspendState();
// The suspending and the event-seen flags cleared; 0.
int ZX_SetWakeUpState();

}  // namespace tamsolib
