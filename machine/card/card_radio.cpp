// The card on the air (see card_radio.h).
#include "machine/card/card_radio.h"

#include "machine/card/adapter_card.h"
#include "machine/air/medium/rf_tuning.h"
#include "machine/rf/rf_model.h"

namespace machine {

namespace {
constexpr uint8_t kOfdmAntennaRegister = 0x26;
constexpr uint8_t kOfdmAntenna1 = 0x80;
}  // namespace

CardRadio::CardRadio(AdapterCard& card, air::Medium& medium, const std::string& name,
                     ChipTransmitter::Tuning tuning)
    : card_(card), medium_(medium), tuning_(std::move(tuning)), rx_(card) {
  port_ = medium.Attach(name, *this);
  tx_ = std::make_unique<ChipTransmitter>(card, medium, port_, [this] { return CentreMhz(); });
  txHearing_ = tx_.get();
  beacons_ = std::make_unique<ChipBeaconEngine>(card, medium, port_, [this] { return CentreMhz(); });
  beaconsHearing_ = beacons_.get();
}

CardRadio::~CardRadio() {
  medium_.Detach(port_);
  beaconsHearing_ = nullptr;
  beacons_.reset();
  tx_.reset();
}

std::optional<unsigned> CardRadio::CentreMhz() const {
  if (card_.Removed()) return std::nullopt;
  if (tuning_) return tuning_();
  const RfModel* rf = card_.Rf();
  if (rf == nullptr) return std::nullopt;
  // An RF chip asleep or powered down hears nothing (and so acknowledges
  // nothing): a dozing station misses what is sent to it. Both read at one
  // instant: the driver may be writing the chip meanwhile.
  const RfView view = rf->View();
  if (view.power != RfPower::kOn) return std::nullopt;
  return air::TunedCentreMhz(view);
}

unsigned CardRadio::Antenna() const {
  const uint8_t value = card_.BasebandPart().Register(BasebandBlock::kOfdm, kOfdmAntennaRegister);
  return (value & kOfdmAntenna1) != 0 ? 1 : 0;
}

void CardRadio::Receive(const air::Reception& reception) {
  if (std::optional<air::AirFrame> response = rx_.Response(reception)) {
    medium_.Respond(port_, *response, reception.endUs);
  }
  // A frame heard while the radio is being built is not one the transmit
  // engine waits for.
  if (ChipTransmitter* tx = txHearing_.load()) tx->Heard(reception);
  if (ChipBeaconEngine* beacons = beaconsHearing_.load()) beacons->Heard(reception);
  rx_.Receive(reception);
}

}  // namespace machine
