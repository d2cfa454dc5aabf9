// EEPROM images for the simulated boards, built from named board-data
// fields: the default board (a 2.4 GHz RfZpx6B01 board with a locally
// administered station address), a blank part and a part with a wrong
// signature. Words the board data does not use are left erased (0xFFFF).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/eeprom/board_data_layout.h"
#include "machine/eeprom/eeprom_part.h"

namespace machine {

struct BoardData {
  std::array<uint8_t, 6> stationAddress;
  uint8_t rfChipType;        // 0-15
  uint16_t version;
  uint8_t channelPlan;
  uint8_t carrierSenseBase;  // stored for versions above 0x101
  bool antennaDiversity;     // stored for versions above 0x101
  uint8_t switchPin;         // 1: radio switch on GPIO bit 5, else bit 6
  // Board flags (stored for versions above 0x101).
  bool rfPowerStateOption;   // kept as the inverse of flag bit 0
  uint8_t defaultAntenna;    // 0-1
  uint8_t rxConfigSelect;    // 0-3: 1 RX configuration bit 29, 2 bit 30
  bool radioSwitchOffLevel;  // the switch level that means radio off
  uint8_t ledType;           // 0-7
  // TX power indices, one byte per channel.
  std::array<uint8_t, board_data::kCckChannels> cckTxPower;
  std::array<uint8_t, board_data::kOfdmChannels24GHz> ofdmTxPower24GHz;
  std::array<uint8_t, board_data::kChannels5GHz.size()> ofdmTxPower5GHz;
  // Signal-strength offsets: 2.4 GHz, 5 GHz default, channels 94-144,
  // channels 145-165.
  std::array<uint8_t, 4> signalCalibration;
};

// The default board, with the given RF chip type.
BoardData DefaultBoardData(uint8_t rfChipType = board_data::RfZpx6B01);

// The board flags byte of the data.
uint8_t BoardFlagsByte(const BoardData& data);

// The image of the data for the part. Throws std::invalid_argument when a
// field does not fit its bits.
std::vector<uint16_t> BuildEepromImage(const BoardData& data, EepromPart part);

// How an image says the board's radio switch is wired: the general-purpose
// pin it drives (5 with switch-pin byte 1, else 6) and the level of its
// off position (the board flag from version 0x103; 1 before).
struct RadioSwitchWiring {
  unsigned pin;
  bool offLevel;
};
RadioSwitchWiring RadioSwitchWiringOf(const std::vector<uint16_t>& image);

// A part with nothing written: every word 0xFFFF.
std::vector<uint16_t> BlankEepromImage(EepromPart part);

// The image of the data with a signature one bit away from the valid one.
constexpr uint16_t kBadSignature = board_data::kSignature ^ 0x0001;
std::vector<uint16_t> BadSignatureEepromImage(const BoardData& data, EepromPart part);

}  // namespace machine
