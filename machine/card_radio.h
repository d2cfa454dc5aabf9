// The adapter card as a radio on the air: it hears on the centre
// frequency its RF chip's registers tune (nothing while they name no
// channel), and every frame it hears goes to the chip's receive engine.
#pragma once

#include <optional>

#include "machine/air/medium.h"
#include "machine/rx_engine.h"

namespace machine {

class AdapterCard;

class CardRadio : public air::Radio {
 public:
  explicit CardRadio(AdapterCard& card) : card_(card), rx_(card) {}

  std::optional<unsigned> CentreMhz() const override;
  void Receive(const air::Reception& reception) override;

  RxEngine& Rx() { return rx_; }

 private:
  AdapterCard& card_;
  RxEngine rx_;
};

}  // namespace machine
