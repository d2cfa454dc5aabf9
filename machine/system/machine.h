// A machine built from its description: the machine root prepared, the
// PCI bus with one adapter card per [card] section (its EEPROM loaded with
// the named image or the board image for its RF chip, its faults set),
// resources assigned; the air with its capture (the description's file in
// the machine root), every card on it as one radio, and the scripted access
// points and IBSS stations of the [peer] sections on it, beaconing from
// the start.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/card/adapter_card.h"
#include "machine/air/access_point/access_point.h"
#include "machine/air/peers/ibss_station.h"
#include "machine/air/wired/tap_port.h"
#include "machine/air/medium/medium.h"
#include "machine/card/card_radio.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"

namespace machine {

struct MachineCard {
  const CardDescription* description;
  AdapterCard* card;
};

class Machine {
 public:
  // Nullptr with `error` set when the root, an EEPROM image or a card
  // cannot be set up.
  [[nodiscard]] static std::unique_ptr<Machine> Build(MachineDescription description,
                                                      std::string& error);

  const MachineDescription& Description() const { return description_; }
  PciBus& Bus() { return bus_; }
  // The cards in slot order (the order of their class key indexes).
  std::vector<MachineCard> Cards() const;
  AdapterCard* CardInSlot(unsigned slot) const;
  air::Medium& Air() { return air_; }
  // The card in the slot as a radio on the air (its transmit and receive
  // engines); nullptr for an empty slot.
  CardRadio* RadioInSlot(unsigned slot) const;
  // The transmit engine of the card in the slot; nullptr for an empty slot.
  ChipTransmitter* TransmitterInSlot(unsigned slot) const;
  // The scripted access point of the [peer] section with the name; nullptr
  // when there is none.
  air::AccessPoint* AccessPointNamed(const std::string& name) const;
  // The scripted IBSS station of the [peer] section with the name.
  air::IbssStation* IbssStationNamed(const std::string& name) const;

 private:
  explicit Machine(MachineDescription description) : description_(std::move(description)) {}
  [[nodiscard]] std::string AddCard(const CardDescription& card);
  [[nodiscard]] std::string AddPeer(const PeerDescription& peer);

  MachineDescription description_;
  air::Medium air_;
  PciBus bus_;
  std::map<unsigned, std::unique_ptr<CardRadio>> radios_;  // by slot
  unsigned defaultImages_ = 0;  // cards built so far from the default image
  std::map<std::string, std::unique_ptr<air::AccessPoint>> accessPoints_;  // by name
  std::map<std::string, std::unique_ptr<air::IbssStation>> ibssStations_;  // by name
  // Distribution systems on TAP interfaces; they go before their access points.
  std::vector<std::unique_ptr<air::TapDistributionSystem>> taps_;
};

}  // namespace machine
