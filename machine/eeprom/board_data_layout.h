// Where the board data sits in the adapter's EEPROM: 16-bit words by word
// number, a byte pair low byte first, as the driver's board-data reader
// takes them. Also the values the RF chip type word holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace machine::board_data {

// Word numbers.
constexpr unsigned kWordSignature = 0x00;
constexpr unsigned kWordRfChipType = 0x06;          // bits 0-3
constexpr unsigned kWordStationAddress = 0x07;      // 3 words, bytes 0-5
constexpr unsigned kWordAntennaOptions = 0x0C;      // bit 6: antenna diversity
constexpr unsigned kWordCckTxPower = 0x10;          // 7 words, channels 1-14
constexpr unsigned kWordChannelPlan = 0x17;         // low: plan, high: carrier-sense base
constexpr unsigned kWordBoardFlagsBefore105 = 0x19; // low byte, versions 0x102-0x104
constexpr unsigned kWordBoardFlags = 0x1B;          // low byte, versions above 0x104
constexpr unsigned kWordSwitchPin = 0x1C;           // low byte
constexpr unsigned kWordVersion = 0x1E;
constexpr unsigned kWordOfdmTxPower24GHz = 0x20;    // 7 words, channels 1-14
constexpr unsigned kWordOfdmTxPower5GHz = 0x27;     // 23 words, kChannels5GHz
constexpr unsigned kWordSignalCalibration = 0x3E;   // 2 words, 4 bytes

constexpr uint16_t kSignature = 0x5E11;

// Versions at which the layout changes.
constexpr uint16_t kLastVersionWithoutBoardOptions = 0x101;  // above it: options stored
constexpr uint16_t kFirstVersionWithRfOffState = 0x103;      // flag bit 4 is used
constexpr uint16_t kLastVersionWithFlagsAt19 = 0x104;        // above it: flags at 0x1B

constexpr uint16_t kAntennaDiversityBit = 1u << 6;

// Board flags byte.
constexpr uint8_t kFlagRfPowerOptionClear = 1u << 0;  // set: the RF power-state option is 0
constexpr uint8_t kFlagDefaultAntenna = 1u << 1;
constexpr unsigned kFlagRxConfigShift = 2;             // 2 bits: 1 RX bit 29, 2 RX bit 30
constexpr uint8_t kFlagRfOffState = 1u << 4;           // radio switch level meaning off
constexpr unsigned kFlagLedTypeShift = 5;              // 3 bits

constexpr unsigned kCckChannels = 14;
constexpr unsigned kOfdmChannels24GHz = 14;

// The 5 GHz channels of the OFDM power table, one byte each in this order.
constexpr std::array<uint8_t, 46> kChannels5GHz = [] {
  std::array<uint8_t, 46> channels{};
  std::size_t n = 0;
  for (unsigned c = 26; c <= 86; c += 2) channels[n++] = static_cast<uint8_t>(c);
  for (unsigned c = 100; c <= 140; c += 4) channels[n++] = static_cast<uint8_t>(c);
  for (unsigned c = 149; c <= 161; c += 4) channels[n++] = static_cast<uint8_t>(c);
  return channels;
}();
static_assert(kChannels5GHz.back() == 161);
static_assert(kWordOfdmTxPower5GHz + kChannels5GHz.size() / 2 == 0x3E,
              "the 5 GHz table ends where the calibration words begin");
static_assert(kWordCckTxPower + kCckChannels / 2 == kWordChannelPlan);
static_assert(kWordOfdmTxPower24GHz + kOfdmChannels24GHz / 2 == kWordOfdmTxPower5GHz);
static_assert(kWordSignalCalibration + 2 <= 64, "the board data fits a 93C46");

// RF chip types of the RF chip type word.
enum RfChipType : uint8_t {
  RfType1 = 1,
  RfRfmd = 2,
  RfPhilips = 3,
  RfMaxim = 4,
  RfGct = 5,
  RfRfmd2 = 6,
  RfMaxim2822 = 7,
  RfMaxim2825 = 8,
  RfZpx6B01 = 9,
  RfZpx6B02 = 10,
  RfZpx6B01v2 = 11,
};
constexpr uint8_t kRfChipTypeMask = 0x0F;

}  // namespace machine::board_data
