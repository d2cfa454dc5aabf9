// The SDK stand-in's authenticated links (sdk_supplicant.cpp): a worker per
// authenticating port that runs, as the supplicant over the SDK's protocol
// driver "aegisp", the WPA and WPA2 pre-shared-key handshakes (and installs
// the keys) or the 802.1X exchange with EAP-MD5, and the start of that
// driver's service.
#pragma once

#include <cstdint>
#include <vector>

#include "outside/sdk/sdk_state.h"

namespace acsdk {

// The port's status codes (acPortGetStatus).
inline constexpr int kPortStatusIdle = AC_PORT_STATUS_IDLE;
inline constexpr int kPortStatusAuthenticating = AC_PORT_STATUS_AUTHENTICATING;
inline constexpr int kPortStatusAuthenticated = AC_PORT_STATUS_AUTHENTICATED;
inline constexpr int kPortStatusFailed = AC_PORT_STATUS_FAILED;

// Sets the port's status and, when it changed, posts its status event.
void SetPortStatus(acPort port, int status);

// Starts the port's worker with the 32-byte pre-shared key, or for the
// 802.1X exchange without one (a running worker is stopped first); the
// card is the one in `slot`.
void StartSupplicant(acPort port, unsigned slot, std::vector<uint8_t> pmk);
// Stops the port's worker and waits for it; harmless when none runs.
void StopSupplicant(acPort port);
void StopAllSupplicants();

// Writes the protocol driver's Linkage "Bind" list from the ports and
// starts its service (caller holds requestLock); true when it runs.
bool StartProtocolDriver(State& state);

}  // namespace acsdk
