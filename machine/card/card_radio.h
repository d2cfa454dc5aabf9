// The adapter card as one radio on the air: it hears on the centre
// frequency its RF chip's registers tune (nothing while they name no
// channel, or while its RF chip sleeps or is powered down), on the
// antenna the baseband selects, and sends through the
// same port. Every frame it hears goes to the chip's transmit engine (the
// ACK or CTS it may be waiting for) and to its receive engine; a frame the
// receive engine acknowledges gets its ACK (or its CTS, for an RTS) a SIFS
// after its end. The chip's beacon engine sends through the same port and
// hears every frame too.
//
// The antenna: OFDM baseband register 0x26 bit 7 set selects antenna 1,
// clear antenna 0 (the state after reset).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "machine/air/medium/medium.h"
#include "machine/transmit/chip_beacon_engine.h"
#include "machine/transmit/chip_transmitter.h"
#include "machine/receive/rx_engine.h"

namespace machine {

class AdapterCard;

class CardRadio : public air::Radio {
 public:
  // Attaches the card to the medium under `name`; the destructor detaches
  // it. The card and the medium outlive the radio. `tuning` stands in for
  // the RF chip's synthesizer where nothing programs it (the card's tests
  // without a driver); by default the RF chip says where the card is tuned.
  CardRadio(AdapterCard& card, air::Medium& medium, const std::string& name,
            ChipTransmitter::Tuning tuning = nullptr);
  ~CardRadio() override;
  CardRadio(const CardRadio&) = delete;
  CardRadio& operator=(const CardRadio&) = delete;

  std::optional<unsigned> CentreMhz() const override;
  unsigned Antenna() const override;
  void Receive(const air::Reception& reception) override;

  air::Medium::Port Port() const { return port_; }
  RxEngine& Rx() { return rx_; }
  ChipTransmitter& Tx() { return *tx_; }
  ChipBeaconEngine& Beacons() { return *beacons_; }

 private:
  AdapterCard& card_;
  air::Medium& medium_;
  ChipTransmitter::Tuning tuning_;
  RxEngine rx_;
  air::Medium::Port port_ = 0;
  std::unique_ptr<ChipTransmitter> tx_;
  std::unique_ptr<ChipBeaconEngine> beacons_;
  std::atomic<ChipTransmitter*> txHearing_{nullptr};  // tx_ once it is made
  std::atomic<ChipBeaconEngine*> beaconsHearing_{nullptr};
};

}  // namespace machine
