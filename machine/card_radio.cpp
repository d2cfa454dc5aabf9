// The card on the air (see card_radio.h).
#include "machine/card_radio.h"

#include "machine/adapter_card.h"
#include "machine/air/rf_tuning.h"

namespace machine {

std::optional<unsigned> CardRadio::CentreMhz() const {
  const RfModel* rf = card_.Rf();
  if (rf == nullptr || card_.Removed()) return std::nullopt;
  return air::TunedCentreMhz(*rf);
}

void CardRadio::Receive(const air::Reception& reception) { rx_.Receive(reception); }

}  // namespace machine
