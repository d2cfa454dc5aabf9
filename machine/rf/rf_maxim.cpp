// Maxim RF chip (type 4). It is reached through the hardware shifter alone;
// its power follows the power-down lines and its TX power sits in the
// baseband. Its synthesizer is a fractional divider of a 16 MHz reference:
// register 3 holds the integer part, register 4 a 16-bit fraction (channel
// 1: 150 + 0xC000/65536 = 150.75, 2412 MHz).
#include "machine/rf/rf_channel_frequency.h"
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegInteger = 3;
constexpr unsigned kRegFraction = 4;
constexpr double kReferenceMhz = 16.0;
constexpr double kFractionScale = 65536.0;
constexpr uint32_t kFractionMask = 0xFFFF;
constexpr double kTolerancePpm = 1.0;

class MaximModel final : public RfModel {
 public:
  MaximModel() : RfModel(board_data::RfMaxim, kShifterOnlyWordFormat) {}

  std::optional<double> CentreFrequencyMhz() const override {
    if (!RegisterWritten(kRegInteger) || !RegisterWritten(kRegFraction) ||
        Register(kRegInteger) == 0 || Register(kRegFraction) > kFractionMask) {
      return std::nullopt;
    }
    return kReferenceMhz * (Register(kRegInteger) + Register(kRegFraction) / kFractionScale);
  }

  std::optional<unsigned> TunedChannel() const override {
    const std::optional<double> mhz = CentreFrequencyMhz();
    if (!mhz) return std::nullopt;
    return Channel24GHzAt(*mhz, kTolerancePpm);
  }
};

}  // namespace

std::unique_ptr<RfModel> CreateMaximModel() { return std::make_unique<MaximModel>(); }

}  // namespace machine
