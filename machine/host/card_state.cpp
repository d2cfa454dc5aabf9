// Reading a running card's state.
#include "machine/host/card_state.h"

#include "machine/chip_registers.h"
#include "machine/host/event_log_query.h"
#include "platform/kernel/deferred.h"

namespace machine {

HostCardState ReadCardState(AdapterCard& card, NDIS_HANDLE miniport) {
  kernel::WaitForDeferredWork();
  HostCardState state;
  // Through the I/O window, as a bus transaction of its own.
  const uint32_t io = card.Resources().IoBase;
  const uint32_t low = card.ReadPort(io + chip::kRegMacAddress0, 4);
  const uint32_t high = card.ReadPort(io + chip::kRegMacAddress4, 4);
  for (unsigned i = 0; i < 4; ++i) state.stationAddress[i] = static_cast<uint8_t>(low >> (8 * i));
  for (unsigned i = 0; i < 2; ++i)
    state.stationAddress[4 + i] = static_cast<uint8_t>(high >> (8 * i));
  state.tsf = card.ReadPort(io + chip::kRegTsf, 4);

  if (const RfModel* rf = card.Rf()) {
    state.rfChip = rf->Type();
    state.tunedChannel = rf->TunedChannel();
    state.radioPower = rf->PowerState();
  }
  state.eventLog = QueryEventLog(miniport);
  return state;
}

}  // namespace machine
