// Philips RF chip (type 3): 32-bit words sent least significant bit first,
// a 7-bit register address with bit 7 set below a 24-bit value; or the
// hardware shifter.
//
// Register 4 is the operating mode: 0x019341 on, 0x019340 off, 0x019342
// sleep (bit 7 is a board option and does not count). Register 7 holds the
// TX power index. Register 0 is the synthesizer divider with a 250 kHz
// comparison frequency: the channel's frequency in quarter megahertz.
#include "machine/rf/rf_channel_frequency.h"
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegSynthesizer = 0;
constexpr double kStepsPerMhz = 4.0;
constexpr double kExactPpm = 0.0;
constexpr unsigned kRegMode = 4;
constexpr unsigned kRegTxPower = 7;
constexpr uint32_t kModeWord = 0x019340;
constexpr uint32_t kModeOptionBit = 0x80;
constexpr uint32_t kModeStateBits = 0x03;
constexpr uint32_t kModeOff = 0;
constexpr uint32_t kModeOn = 1;
constexpr uint32_t kModeSleep = 2;
constexpr uint32_t kTxPowerMax = 0xFF;

class PhilipsModel final : public RfModel {
 public:
  PhilipsModel() : RfModel(board_data::RfPhilips, kPhilipsWordFormat) {}

  std::optional<double> CentreFrequencyMhz() const override {
    if (!RegisterWritten(kRegSynthesizer) || Register(kRegSynthesizer) == 0) return std::nullopt;
    return Register(kRegSynthesizer) / kStepsPerMhz;
  }

  std::optional<unsigned> TunedChannel() const override {
    const std::optional<double> mhz = CentreFrequencyMhz();
    if (!mhz) return std::nullopt;
    return Channel24GHzAt(*mhz, kExactPpm);
  }

  std::optional<unsigned> TxPowerIndex() const override {
    if (!RegisterWritten(kRegTxPower) || Register(kRegTxPower) > kTxPowerMax) return std::nullopt;
    return Register(kRegTxPower);
  }

 protected:
  std::optional<RfPower> RegisterPowerState() const override {
    const uint32_t mode = Register(kRegMode);
    if (!RegisterWritten(kRegMode) || (mode & ~(kModeOptionBit | kModeStateBits)) != kModeWord) {
      return std::nullopt;
    }
    switch (mode & kModeStateBits) {
      case kModeOn: return RfPower::kOn;
      case kModeOff: return RfPower::kOff;
      case kModeSleep: return RfPower::kSleep;
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<RfModel> CreatePhilipsModel() { return std::make_unique<PhilipsModel>(); }

}  // namespace machine
