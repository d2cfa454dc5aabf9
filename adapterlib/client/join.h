// JoinNetwork and LeaveNetwork, and the application of the security
// record: at once, or by the security worker that applies it again about 4
// and 9 seconds later.
#pragma once

#include "adapterlib/client/client_api.h"
#include "adapterlib/client/client_api_state.h"

namespace tamsolib {

int JoinNetwork(TamsoApiHandle handle, WirelessProfile* profile);
int LeaveNetwork(TamsoApiHandle handle, WirelessProfile* profile);

void ApplySecurityState(const SecurityState* state);
// Raises the worker's stop flag and waits until no worker runs.
void StopSecurityWorker();

// The packet driver's control requests of the pre-shared key.
inline constexpr uint32_t kPskRequestSet = 0x813BFE1C;
inline constexpr uint32_t kPskRequestClear = 0x813BFE20;
inline constexpr uint32_t kPskRequestBytes = 572;
inline constexpr char kIdleSsid[] = "ThisIsDummySSIDforTesting";

}  // namespace tamsolib
