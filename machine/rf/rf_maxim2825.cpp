// Maxim MAX2825 RF chip (type 8), 2.4 GHz and 5 GHz: 18-bit words, a 14-bit
// value above a 4-bit register address, most significant bit first.
//
// The synthesizer divides in units of 15 MHz on 2.4 GHz and 25 MHz on 5 GHz
// (20 MHz reference times 3/4 or 5/4). Register 3 bits 0-7 hold the integer
// part, register 4 the top 14 bits of a 16-bit fraction and register 3
// bits 12-13 its two low bits; register 5 bit 0 selects 5 GHz. So
// channel 1's pair {0x30A0, 0x3333} gives 160.8 units, 2412 MHz, and
// channel 36's {0x30CF, 0xCCC} with 5 GHz selected 207.2 units, 5180 MHz.
// The chip counts as tuned when that frequency is a channel centre within
// 20 ppm. Power follows the lines; its TX power sits in the MAC chip.
#include "machine/rf/rf_channel_frequency.h"
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegInteger = 3;
constexpr unsigned kRegFraction = 4;
constexpr unsigned kRegBand = 5;
constexpr uint32_t kBand5GHzBit = 1u << 0;
constexpr uint32_t kIntegerMask = 0xFF;
constexpr unsigned kFractionLowShift = 12;
constexpr uint32_t kFractionLowMask = 0x3;
constexpr unsigned kFractionLowBits = 2;
constexpr double kFractionScale = 65536.0;
constexpr double kMhzPerUnit24GHz = 15.0;
constexpr double kMhzPerUnit5GHz = 25.0;
constexpr double kTolerancePpm = 20.0;

class Maxim2825Model final : public RfModel {
 public:
  Maxim2825Model() : RfModel(board_data::RfMaxim2825, kMaxim2825WordFormat) {}

  std::optional<double> CentreFrequencyMhz() const override {
    if (!RegisterWritten(kRegInteger) || !RegisterWritten(kRegFraction)) return std::nullopt;
    const uint32_t integerWord = Register(kRegInteger);
    const uint32_t fraction = (Register(kRegFraction) << kFractionLowBits) |
                              ((integerWord >> kFractionLowShift) & kFractionLowMask);
    const double units = (integerWord & kIntegerMask) + fraction / kFractionScale;
    if (units == 0) return std::nullopt;
    return units * (Band5GHz() ? kMhzPerUnit5GHz : kMhzPerUnit24GHz);
  }

  std::optional<unsigned> TunedChannel() const override {
    const std::optional<double> mhz = CentreFrequencyMhz();
    if (!mhz) return std::nullopt;
    return Band5GHz() ? Channel5GHzAt(*mhz, kTolerancePpm) : Channel24GHzAt(*mhz, kTolerancePpm);
  }

 private:
  bool Band5GHz() const { return (Register(kRegBand) & kBand5GHzBit) != 0; }
};

}  // namespace

std::unique_ptr<RfModel> CreateMaxim2825Model() { return std::make_unique<Maxim2825Model>(); }

}  // namespace machine
