// RFMD RF chip (type 2): 22-bit words, or the hardware shifter.
//
// Register 4 holds the synthesizer's local oscillator in MHz; the chip
// receives 374 MHz above it (channel 1's word 0x7F6 is 2412 - 374, channel
// 14's word 0x83E is 2484 - 374). Register 2 is the power control: 3 keeps
// the chip running, 0 powers it down; standby comes from the lines.
#include "machine/rf/rf_channel_frequency.h"
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegPower = 2;
constexpr unsigned kRegSynthesizer = 4;
constexpr uint32_t kPowerRunning = 3;
constexpr uint32_t kPowerDown = 0;
constexpr unsigned kIntermediateMhz = 374;
constexpr double kExactPpm = 0.0;  // 1 MHz steps land on the channel or miss it

class RfmdModel final : public RfModel {
 public:
  RfmdModel() : RfModel(board_data::RfRfmd, kRfmdWordFormat) {}

  std::optional<double> CentreFrequencyMhz() const override {
    if (!RegisterWritten(kRegSynthesizer)) return std::nullopt;
    return Register(kRegSynthesizer) + kIntermediateMhz;
  }

  std::optional<unsigned> TunedChannel() const override {
    const std::optional<double> mhz = CentreFrequencyMhz();
    if (!mhz) return std::nullopt;
    return Channel24GHzAt(*mhz, kExactPpm);
  }

 protected:
  std::optional<RfPower> RegisterPowerState() const override {
    if (!RegisterWritten(kRegPower)) return std::nullopt;
    switch (Register(kRegPower)) {
      case kPowerRunning: return RfPower::kOn;
      case kPowerDown: return RfPower::kOff;
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<RfModel> CreateRfmdModel() { return std::make_unique<RfmdModel>(); }

}  // namespace machine
