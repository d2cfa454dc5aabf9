// One card's life under PnP, as the host runs it: start (the class key in
// the registry, the driver's adapter instance on the card's PCI function,
// the chip's timer on the machine clock, the driver's initialise handler)
// and stop (the halt handler, then the instance, the class key binding and
// the timer go away). The registry must already point at the machine root.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/chip/chip_timer.h"
#include "machine/host/host_run.h"
#include "machine/system/machine.h"
#include "platform/kernel/ndis/ndis_types.h"

namespace machine {

class PnpCard {
 public:
  explicit PnpCard(const MachineCard& card) : card_(card) {}
  // Stops the card when it is still started.
  ~PnpCard();
  PnpCard(const PnpCard&) = delete;
  PnpCard& operator=(const PnpCard&) = delete;

  // Starts the card for the driver registered as `service` and records the
  // outcome in `report` (start error, initialise status, the error-log
  // entries the driver wrote for it). A card whose initialise fails is left
  // with nothing of it behind, as NDIS drops a miniport that fails. The
  // card's class key is its description's, or `classIndex` (a card
  // re-installed under a new driver key); report.classKeyIndex names the
  // one it starts with.
  void Start(const std::string& service, HostCardReport& report,
             std::optional<unsigned> classIndex = std::nullopt);
  // The driver's initialise handler succeeded and the card is not stopped.
  bool Up() const { return up_; }
  NDIS_HANDLE Miniport() const { return miniport_; }
  AdapterCard& Card() const { return *card_.card; }

  // Halts a card that is up and removes what Start set up.
  void Stop();

 private:
  void Remove();

  MachineCard card_;
  NDIS_HANDLE miniport_ = nullptr;
  std::unique_ptr<ChipTimer> timer_;
  bool up_ = false;
};

}  // namespace machine
