// Reading a running card's state.
#include "machine/host/card_state.h"

#include "driver/miniport/oid/bssid_list.h"
#include "machine/chip/chip_registers.h"
#include "machine/host/event_log_query.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace machine {

namespace {

// A started card surveys the air before it settles on its home channel;
// what it shows is read once its scan state says the survey is over (at
// most 10 s of the machine's time).
void WaitForStartSurvey(NDIS_HANDLE miniport) {
  for (unsigned waited = 0; waited < 10000; waited += 10) {
    // What the machine's time so far has due runs first, so the answer
    // does not depend on how fast the deferred work was taken up.
    kernel::WaitForDeferredWork();
    ULONG state = 0;
    ULONG written = 0;
    ULONG needed = 0;
    if (kernel::QueryInformation(miniport, OID_ZX_SCAN_STATE, &state, sizeof state, &written, &needed) !=
            NDIS_STATUS_SUCCESS ||
        state != kScanStateRunning) {
      return;
    }
    kernel::Clock::Get().SleepFor(10 * kernel::Clock::kMillisecond);
  }
}

}  // namespace

HostCardState ReadCardState(AdapterCard& card, NDIS_HANDLE miniport) {
  WaitForStartSurvey(miniport);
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
    const RfView view = rf->View();
    state.tunedChannel = view.channel;
    state.selectedBand = view.selectedBand;
    state.radioPower = view.power;
  }
  state.eventLog = QueryEventLog(miniport);
  return state;
}

}  // namespace machine
