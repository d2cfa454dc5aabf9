// The chip maker's single-band RF chips: channel words of register 7 and
// power words of register 4.
#include "machine/rf/rf_zpx_single_band.h"

#include <array>

namespace machine {

namespace {

constexpr unsigned kRegPower = 4;
constexpr unsigned kRegChannel = 7;
constexpr uint32_t kPowerOn = 0x94F;
constexpr uint32_t kPowerOff = 0xD4F;
constexpr uint32_t kPowerSleep = 0xDFF;

// Register 7 for channels 1-14.
constexpr std::array<uint32_t, 14> kChannelWords{0x85C, 0x8DC, 0x95C, 0x9DC, 0xA5C,
                                                 0xADC, 0xB5C, 0xBDC, 0xC5C, 0xCDC,
                                                 0xD5C, 0xDDC, 0xE5C, 0xF5C};

}  // namespace

ZpxSingleBandModel::ZpxSingleBandModel(RfChipType type)
    : RfModel(type, kZpxSingleBandWordFormat) {}

// The whole word must match a table entry, and its position gives the channel: 0x85C at index 0 is
// channel 1, 0xF5C at index 13 is channel 14. A word outside the table yields no channel.
std::optional<unsigned> ZpxSingleBandModel::TunedChannel() const {
  if (!RegisterWritten(kRegChannel)) return std::nullopt;
  for (size_t i = 0; i < kChannelWords.size(); ++i) {
    if (kChannelWords[i] == Register(kRegChannel)) return static_cast<unsigned>(i + 1);
  }
  return std::nullopt;
}

// Matches the full word, so 0x94F means on but a value one bit away, such as 0x94E, gives no
// state. An unwritten register gives none either, whatever Register would return for it.
std::optional<RfPower> ZpxSingleBandModel::RegisterPowerState() const {
  if (!RegisterWritten(kRegPower)) return std::nullopt;
  switch (Register(kRegPower)) {
    case kPowerOn: return RfPower::kOn;
    case kPowerOff: return RfPower::kOff;
    case kPowerSleep: return RfPower::kSleep;
  }
  return std::nullopt;
}

}  // namespace machine
