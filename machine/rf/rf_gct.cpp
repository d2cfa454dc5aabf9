// GCT RF chip (type 5): 21-bit words sent least significant bit first, a
// 16-bit value above a 5-bit register address. Its hardware shifter word
// has its own layout: start pattern 0x9 in bits 28-31, the value's and the
// address's bits in bit-reversed nibbles (see DecodeHardwareWord).
//
// Register 11 holds the channel number minus one; the synthesizer runs
// while register 7 is 0x1000 and is stopped while 0. Register 0 is the
// operating mode: 0xAE4 active, 0x8E4 standby (off comes from the lines).
// The TX power index is taken from register 6 when register 0x15 is
// written with its load bit (0x10).
#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegMode = 0x00;
constexpr unsigned kRegTxPower = 0x06;
constexpr unsigned kRegSynthesizerControl = 0x07;
constexpr unsigned kRegChannel = 0x0B;
constexpr unsigned kRegTxPowerLoad = 0x15;
constexpr uint32_t kModeActive = 0xAE4;
constexpr uint32_t kModeStandby = 0x8E4;
constexpr uint32_t kSynthesizerRunning = 0x1000;
constexpr uint32_t kTxPowerLoadBit = 0x10;
constexpr unsigned kChannelCount = 14;

// Shifter word layout.
constexpr uint32_t kStartPattern = 0x9;
constexpr unsigned kStartShift = 28;
constexpr uint32_t kReservedBits = 0x00FE0000;  // bits 17-23
constexpr unsigned kRegisterBit0Shift = 16;
constexpr unsigned kRegisterBits1To4Shift = 12;
constexpr unsigned kValueBits0To3Shift = 8;
constexpr unsigned kValueBits4To7Shift = 4;
constexpr unsigned kValueBits8To11Shift = 0;
constexpr unsigned kValueBits12To15Shift = 24;
constexpr uint32_t kNibble = 0xF;

// A nibble with its bit order reversed.
constexpr uint32_t Reversed(uint32_t nibble) {
  return ((nibble & 1u) << 3) | ((nibble & 2u) << 1) | ((nibble & 4u) >> 1) | ((nibble & 8u) >> 3);
}

constexpr uint32_t NibbleAt(uint32_t word, unsigned shift) {
  return Reversed((word >> shift) & kNibble);
}

class GctModel final : public RfModel {
 public:
  GctModel() : RfModel(board_data::RfGct, kGctWordFormat) {}

  std::optional<unsigned> TunedChannel() const override {
    if (Register(kRegSynthesizerControl) != kSynthesizerRunning || !RegisterWritten(kRegChannel) ||
        Register(kRegChannel) >= kChannelCount) {
      return std::nullopt;
    }
    return Register(kRegChannel) + 1;
  }

  std::optional<unsigned> TxPowerIndex() const override { return txPower_; }

 protected:
  std::optional<RegisterWrite> DecodeHardwareWord(uint32_t word) const override {
    if ((word >> kStartShift) != kStartPattern || (word & kReservedBits)) return std::nullopt;
    const unsigned reg = ((word >> kRegisterBit0Shift) & 1u) |
                         (NibbleAt(word, kRegisterBits1To4Shift) << 1);
    const uint32_t value = NibbleAt(word, kValueBits0To3Shift) |
                           (NibbleAt(word, kValueBits4To7Shift) << 4) |
                           (NibbleAt(word, kValueBits8To11Shift) << 8) |
                           (NibbleAt(word, kValueBits12To15Shift) << 12);
    return RegisterWrite{reg, value};
  }

  std::optional<RfPower> RegisterPowerState() const override {
    if (!RegisterWritten(kRegMode)) return std::nullopt;
    switch (Register(kRegMode)) {
      case kModeActive: return RfPower::kOn;
      case kModeStandby: return RfPower::kSleep;
    }
    return std::nullopt;
  }

  void RegisterStored(unsigned reg) override {
    if (reg == kRegTxPowerLoad && (Register(kRegTxPowerLoad) & kTxPowerLoadBit)) {
      txPower_ = Register(kRegTxPower);
    }
  }

  void ResetChip() override { txPower_.reset(); }

 private:
  std::optional<unsigned> txPower_;
};

}  // namespace

std::unique_ptr<RfModel> CreateGctModel() { return std::make_unique<GctModel>(); }

}  // namespace machine
