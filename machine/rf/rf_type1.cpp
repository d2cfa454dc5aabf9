// RF chip type 1, a chip the board data names by number only. It is reached
// through the hardware shifter alone. Its synthesizer word sits in
// register 2: a dual-modulus divider with a 1 MHz reference, N above bit 7
// and A (below 32) in bits 0-6, so the local oscillator runs at 32·N + A
// MHz and the chip receives 374 MHz above it (channel 1's word 0x1F96 is
// N 63, A 22: 2038 + 374 = 2412 MHz). It has no power or TX power
// registers of its own.
#include "machine/rf/rf_channel_frequency.h"
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegSynthesizer = 2;
constexpr unsigned kCounterShift = 7;
constexpr uint32_t kSwallowMask = 0x7F;
constexpr uint32_t kPrescaler = 32;
constexpr double kIntermediateMhz = 374.0;
constexpr double kExactPpm = 0.0;  // 1 MHz steps land on the channel or miss it

class RfType1Model final : public RfModel {
 public:
  RfType1Model() : RfModel(board_data::RfType1, kShifterOnlyWordFormat) {}

  std::optional<double> CentreFrequencyMhz() const override {
    if (!RegisterWritten(kRegSynthesizer)) return std::nullopt;
    const uint32_t word = Register(kRegSynthesizer);
    const uint32_t swallow = word & kSwallowMask;
    if (swallow >= kPrescaler) return std::nullopt;  // not a divider setting
    return kPrescaler * (word >> kCounterShift) + swallow + kIntermediateMhz;
  }

  std::optional<unsigned> TunedChannel() const override {
    const std::optional<double> mhz = CentreFrequencyMhz();
    if (!mhz) return std::nullopt;
    return Channel24GHzAt(*mhz, kExactPpm);
  }
};

}  // namespace

std::unique_ptr<RfModel> CreateRfType1Model() { return std::make_unique<RfType1Model>(); }

}  // namespace machine
