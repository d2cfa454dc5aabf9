// Building EEPROM images from board data.
#include "machine/eeprom/default_image.h"

#include <span>
#include <stdexcept>
#include <string>

namespace machine {

namespace bd = board_data;

namespace {

// Turns named board-data fields into the word array of a serial EEPROM, and reads the radio-switch
// wiring back out of such an array. Building checks the narrow fields first, then starts from an
// erased image of the part's size and overwrites just the words the layout assigns, so the rest
// keep 0xFFFF. The builder and the wiring reader pick the flags word by the same version test;
// changing one alone would make them disagree about where the flags byte is.
constexpr uint16_t kErasedWord = 0xFFFF;

// The default board.
constexpr std::array<uint8_t, 6> kDefaultStationAddress = {0x02, 0x54, 0x4D, 0x53, 0x00, 0x01};
constexpr uint16_t kDefaultVersion = 0x105;
constexpr uint8_t kDefaultChannelPlan = 0;          // channels 1-11 and 36-64
constexpr uint8_t kDefaultCarrierSenseBase = 0x0C;  // what older boards assume
constexpr uint8_t kDefaultRxConfigSelect = 1;       // RX configuration bit 29
constexpr uint8_t kDefaultLedType = 1;
constexpr uint8_t kDefaultCckTxPower = 24;
constexpr uint8_t kDefaultOfdmTxPower24GHz = 24;
constexpr uint8_t kDefaultOfdmTxPower5GHz = 16;
constexpr uint8_t kDefaultSignalOffset = 20;

uint16_t BytePair(uint8_t low, uint8_t high) { return static_cast<uint16_t>(low | (high << 8)); }

// The byte count must be even, since bytes[i + 1] is read on each pass without a check, and the
// image must reach the last word. Bytes 0x02, 0x11 become the word 0x1102.
void PutBytes(std::vector<uint16_t>& image, unsigned firstWord, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); i += 2) {
    image[firstWord + i / 2] = BytePair(bytes[i], bytes[i + 1]);
  }
}

// The limit itself is accepted: 15 passes for the RF chip type, 16 throws.
void CheckFits(unsigned value, unsigned limit, const char* field) {
  if (value > limit) {
    throw std::invalid_argument(std::string("board data: ") + field + " " +
                                std::to_string(value) + " is above " + std::to_string(limit));
  }
}

}  // namespace

BoardData DefaultBoardData(uint8_t rfChipType) {
  BoardData data{};
  data.stationAddress = kDefaultStationAddress;
  data.rfChipType = rfChipType;
  data.version = kDefaultVersion;
  data.channelPlan = kDefaultChannelPlan;
  data.carrierSenseBase = kDefaultCarrierSenseBase;
  data.antennaDiversity = true;
  data.switchPin = 0;
  data.rfPowerStateOption = true;
  data.defaultAntenna = 0;
  data.rxConfigSelect = kDefaultRxConfigSelect;
  data.radioSwitchOffLevel = true;
  data.ledType = kDefaultLedType;
  data.cckTxPower.fill(kDefaultCckTxPower);
  data.ofdmTxPower24GHz.fill(kDefaultOfdmTxPower24GHz);
  data.ofdmTxPower5GHz.fill(kDefaultOfdmTxPower5GHz);
  data.signalCalibration.fill(kDefaultSignalOffset);
  return data;
}

// The masks keep an oversized value from spilling into neighbouring flags when this is called
// without the builder's checks. The default board gives 0x04 (RX select 1) + 0x10 (off level) +
// 0x20 (LED type 1) = 0x34, with bit 0 clear because the power-state option is on.
uint8_t BoardFlagsByte(const BoardData& data) {
  unsigned flags = 0;
  if (!data.rfPowerStateOption) flags |= bd::kFlagRfPowerOptionClear;
  if (data.defaultAntenna) flags |= bd::kFlagDefaultAntenna;
  flags |= (data.rxConfigSelect & 0x3u) << bd::kFlagRxConfigShift;
  if (data.radioSwitchOffLevel) flags |= bd::kFlagRfOffState;
  flags |= (data.ledType & 0x7u) << bd::kFlagLedTypeShift;
  return static_cast<uint8_t>(flags);
}

std::vector<uint16_t> BuildEepromImage(const BoardData& data, EepromPart part) {
  // These four fields have fewer bits in the image than in their uint8_t, so they are checked
  // before anything is built; without this the flag masks would silently cut them.
  CheckFits(data.rfChipType, bd::kRfChipTypeMask, "RF chip type");
  CheckFits(data.defaultAntenna, 1, "default antenna");
  CheckFits(data.rxConfigSelect, 3, "RX configuration select");
  CheckFits(data.ledType, 7, "LED type");

  std::vector<uint16_t> image = BlankEepromImage(part);
  image[bd::kWordSignature] = bd::kSignature;
  image[bd::kWordRfChipType] = data.rfChipType;
  PutBytes(image, bd::kWordStationAddress, data.stationAddress);
  image[bd::kWordAntennaOptions] = data.antennaDiversity ? bd::kAntennaDiversityBit : 0;
  PutBytes(image, bd::kWordCckTxPower, data.cckTxPower);
  image[bd::kWordChannelPlan] = BytePair(data.channelPlan, data.carrierSenseBase);
  // Version 0x104 puts the flags at word 0x19, 0x105 at 0x1B; the word not chosen stays erased.
  unsigned flagsWord = data.version > bd::kLastVersionWithFlagsAt19 ? bd::kWordBoardFlags
                                                                    : bd::kWordBoardFlagsBefore105;
  image[flagsWord] = BoardFlagsByte(data);
  image[bd::kWordSwitchPin] = data.switchPin;
  image[bd::kWordVersion] = data.version;
  PutBytes(image, bd::kWordOfdmTxPower24GHz, data.ofdmTxPower24GHz);
  PutBytes(image, bd::kWordOfdmTxPower5GHz, data.ofdmTxPower5GHz);
  PutBytes(image, bd::kWordSignalCalibration, data.signalCalibration);
  return image;
}

RadioSwitchWiring RadioSwitchWiringOf(const std::vector<uint16_t>& image) {
  // Words past the end read as erased, so a short or empty image gives a result instead of an
  // out-of-range access.
  const auto word = [&](unsigned n) -> uint16_t { return n < image.size() ? image[n] : kErasedWord; };
  // Any byte other than 1 selects pin 6, the erased 0xFF included. The off level starts as true
  // and is kept for versions below 0x103.
  RadioSwitchWiring wiring{(word(bd::kWordSwitchPin) & 0xFF) == 1 ? 5u : 6u, true};
  const uint16_t version = word(bd::kWordVersion);
  // A blank image also takes this branch, as its version reads 0xFFFF; the erased word 0x1B has
  // bit 4 set, so the off level still comes out true.
  if (version >= bd::kFirstVersionWithRfOffState) {
    const unsigned flagsWord =
        version > bd::kLastVersionWithFlagsAt19 ? bd::kWordBoardFlags : bd::kWordBoardFlagsBefore105;
    wiring.offLevel = (word(flagsWord) & bd::kFlagRfOffState) != 0;
  }
  return wiring;
}

std::vector<uint16_t> BlankEepromImage(EepromPart part) {
  return std::vector<uint16_t>(GeometryOf(part).words, kErasedWord);
}

// Goes through the full build, so a field that does not fit throws here too and the result differs
// from the good image in word 0 alone.
std::vector<uint16_t> BadSignatureEepromImage(const BoardData& data, EepromPart part) {
  std::vector<uint16_t> image = BuildEepromImage(data, part);
  image[bd::kWordSignature] = kBadSignature;
  return image;
}

}  // namespace machine
