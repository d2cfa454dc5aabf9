// Building the machine's bus and cards from the description.
#include "machine/system/machine.h"

#include <stdexcept>

#include "machine/eeprom/default_image.h"
#include "machine/eeprom/image_file.h"
#include "machine/system/machine_root.h"

namespace machine {

// Sets up a machine in a fixed order and stops at the first step that reports an error, so a
// caller gets either a whole machine or nullptr with the reason. The description moves into the
// machine early, and later steps read it there. Cards come before peers because a peer with a path
// loss sets its links against the radios that exist at that moment. The lookups at the end hand
// out plain pointers; the machine keeps ownership.
std::unique_ptr<Machine> Machine::Build(MachineDescription description, std::string& error) {
  error = PrepareMachineRoot(description.root);
  if (!error.empty()) return nullptr;
  std::unique_ptr<Machine> m(new Machine(std::move(description)));
  for (const CardDescription& card : m->description_.cards) {
    error = m->AddCard(card);
    if (!error.empty()) return nullptr;
  }
  // Joining paths this way lets an absolute capture path replace the root; a relative one lands
  // below it.
  const std::filesystem::path capture = m->description_.root / m->description_.capture;
  if (!m->air_.OpenCapture(capture.string(), error)) {
    error = "capture of the air: " + error;
    return nullptr;
  }
  for (const PeerDescription& peer : m->description_.peers) {
    error = m->AddPeer(peer);
    if (!error.empty()) return nullptr;
  }
  return m;
}

// Returns an empty string on success. The configuration is filled completely before the card is
// constructed from it.
std::string Machine::AddCard(const CardDescription& card) {
  const std::string where = "card in slot " + std::to_string(card.slot) + ": ";
  AdapterCardConfig config;
  config.identity = card.identity;
  config.straps.boardType = card.boardType;
  config.straps.revisionCode = card.chipRevision;
  config.eepromPart = card.eepromPart;
  if (card.eepromImage.empty()) {
    try {
      // Every card built from the default image has an address of its
      // own: the n-th (from 0) adds n to the default address's last byte.
      BoardData board = DefaultBoardData(card.rfChip);
      // Only default images advance the counter, so cards with an image file use up no number. The
      // cast keeps the sum in one byte: 0xFF plus 1 becomes 0x00 with no carry into the next byte.
      board.stationAddress[5] = static_cast<uint8_t>(board.stationAddress[5] + defaultImages_++);
      config.eepromImage = BuildEepromImage(board, card.eepromPart);
    } catch (const std::invalid_argument& e) {
      return where + e.what();
    }
  } else {
    EepromImageRead image = ReadEepromImageFile(card.eepromImage, card.eepromPart);
    if (!image.error.empty()) return where + image.error;
    config.eepromImage = std::move(image.words);
  }
  if (card.radioSwitch != RadioSwitch::kNone) {
    // Pin and level come from whichever image was chosen above, so this must follow the image;
    // only the switch position is the description's.
    const RadioSwitchWiring wiring = RadioSwitchWiringOf(config.eepromImage);
    config.straps.radioSwitchPin = wiring.pin;
    config.straps.radioSwitchOffLevel = wiring.offLevel;
    config.straps.radioSwitchOff = card.radioSwitch == RadioSwitch::kOff;
  }
  auto adapter = std::make_unique<AdapterCard>(config);
  if (!adapter->LoadError().empty()) return where + adapter->LoadError();
  if (card.shortConfigRead) adapter->InjectShortConfigRead(*card.shortConfigRead, 0);
  adapter->Chip().SetThermalMeter(uint8_t(card.thermalMeter));
  adapter->BasebandPart().SetNoiseDbm(card.noiseDbm);
  // Taken before the move below empties the pointer; the card object itself stays where it is, and
  // the radio needs it.
  AdapterCard& plugged = *adapter;
  std::string error = bus_.Plug(card.slot, std::move(adapter));
  if (!error.empty()) return where + error;
  auto radio = std::make_unique<CardRadio>(plugged, air_, "card in slot " + std::to_string(card.slot));
  radio->Tx().LeaveOwnSet(card.ownStaysSet);
  radios_[card.slot] = std::move(radio);
  return error;
}

std::string Machine::AddPeer(const PeerDescription& peer) {
  air::Medium::Port port = 0;
  if (peer.role == PeerRole::kAccessPoint) {
    auto ap = std::make_unique<air::AccessPoint>(air_, peer.name, peer.script);
    port = ap->Port();
    if (!peer.script.distributionTap.empty()) {
      // The tap refers to the access point object, which stays in place when its pointer moves
      // into the map.
      auto tap = std::make_unique<air::TapDistributionSystem>(*ap);
      std::string error;
      if (!tap->Open(peer.script.distributionTap, error))
        return "peer " + peer.name + ": distribution system: " + error;
      taps_.push_back(std::move(tap));
    }
    accessPoints_[peer.name] = std::move(ap);
  } else if (peer.role == PeerRole::kIbss) {
    auto station = std::make_unique<air::IbssStation>(air_, peer.name, peer.script);
    port = station->Port();
    ibssStations_[peer.name] = std::move(station);
  } else {
    // A plain station puts nothing on the air here, so its path loss is not applied either.
    return "";
  }
  // Tests whether a loss was given, so 0 dB counts. The link is set once for each order of the two
  // ports.
  if (peer.script.pathLossDb) {
    const air::LinkSettings link{*peer.script.pathLossDb, 0.0};
    for (const auto& [slot, radio] : radios_) {
      air_.SetLink(port, radio->Port(), link);
      air_.SetLink(radio->Port(), port, link);
    }
  }
  return "";
}

air::AccessPoint* Machine::AccessPointNamed(const std::string& name) const {
  auto it = accessPoints_.find(name);
  return it == accessPoints_.end() ? nullptr : it->second.get();
}

air::IbssStation* Machine::IbssStationNamed(const std::string& name) const {
  auto it = ibssStations_.find(name);
  return it == ibssStations_.end() ? nullptr : it->second.get();
}

std::vector<MachineCard> Machine::Cards() const {
  std::vector<MachineCard> cards;
  // The entries point into the machine's own description and last no longer than the machine.
  for (const CardDescription& c : description_.cards) cards.push_back({&c, CardInSlot(c.slot)});
  return cards;
}

CardRadio* Machine::RadioInSlot(unsigned slot) const {
  auto it = radios_.find(slot);
  return it == radios_.end() ? nullptr : it->second.get();
}

ChipTransmitter* Machine::TransmitterInSlot(unsigned slot) const {
  CardRadio* radio = RadioInSlot(slot);
  return radio != nullptr ? &radio->Tx() : nullptr;
}

AdapterCard* Machine::CardInSlot(unsigned slot) const {
  // Gives nullptr for an empty slot and also for a device that is not an adapter card.
  return dynamic_cast<AdapterCard*>(bus_.At(slot));
}

}  // namespace machine
