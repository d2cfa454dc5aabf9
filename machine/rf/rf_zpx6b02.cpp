// The chip maker's dual-band RF chip (type 10): 16 registers of 12 bits
// written in 16-bit words on both clock edges, and frames of 32-bit block
// words (the band calibration data, taken and traced but not interpreted).
// It has no read port.
//
// A channel is the set of registers 5-8 its synthesizer words program; any
// other combination is no channel. Register 1 is the power word: 0x447
// (5 GHz) or 0x47 (2.4 GHz) on, 0x598 or 0x198 off; sleep writes the off
// words.
#include <array>

#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegPower = 1;
constexpr std::array<unsigned, 4> kSynthesizerRegisters{5, 6, 7, 8};
constexpr uint32_t kPowerOn5GHz = 0x447;
constexpr uint32_t kPowerOn24GHz = 0x47;
constexpr uint32_t kPowerOff5GHz = 0x598;
constexpr uint32_t kPowerOff24GHz = 0x198;

struct ChannelWords {
  unsigned channel;
  std::array<uint32_t, 4> words;  // registers 5, 6, 7, 8
};

constexpr uint32_t k24GHzReg5 = 0x65;
constexpr uint32_t k24GHzReg7 = 0x7C;
constexpr uint32_t k5GHzReg5 = 0x20;
constexpr uint32_t k5GHzReg7 = 0x15;

constexpr std::array<ChannelWords, 26> kChannels{{
    {1, {k24GHzReg5, 0x013, k24GHzReg7, 0x06}},
    {2, {k24GHzReg5, 0x115, k24GHzReg7, 0x06}},
    {3, {k24GHzReg5, 0x217, k24GHzReg7, 0x06}},
    {4, {k24GHzReg5, 0x219, k24GHzReg7, 0x06}},
    {5, {k24GHzReg5, 0x31B, k24GHzReg7, 0x06}},
    {6, {k24GHzReg5, 0x41D, k24GHzReg7, 0x06}},
    {7, {k24GHzReg5, 0x41F, k24GHzReg7, 0x06}},
    {8, {k24GHzReg5, 0x621, k24GHzReg7, 0x06}},
    {9, {k24GHzReg5, 0x623, k24GHzReg7, 0x06}},
    {10, {k24GHzReg5, 0x625, k24GHzReg7, 0x06}},
    {11, {k24GHzReg5, 0x627, k24GHzReg7, 0x06}},
    {12, {k24GHzReg5, 0x829, k24GHzReg7, 0x06}},
    {13, {k24GHzReg5, 0x82B, k24GHzReg7, 0x06}},
    {14, {k24GHzReg5, 0x92F, k24GHzReg7, 0x02}},
    {34, {k5GHzReg5, 0x110, k5GHzReg7, 0x006}},
    {36, {k5GHzReg5, 0x110, k5GHzReg7, 0x00A}},
    {38, {k5GHzReg5, 0x110, k5GHzReg7, 0x20E}},
    {40, {k5GHzReg5, 0x212, k5GHzReg7, 0x20A}},
    {42, {k5GHzReg5, 0x212, k5GHzReg7, 0x20E}},
    {44, {k5GHzReg5, 0x314, k5GHzReg7, 0x20A}},
    {46, {k5GHzReg5, 0x314, k5GHzReg7, 0x20E}},
    {48, {k5GHzReg5, 0x416, k5GHzReg7, 0x20A}},
    {52, {k5GHzReg5, 0x618, k5GHzReg7, 0x20A}},
    {56, {k5GHzReg5, 0x81A, k5GHzReg7, 0x20A}},
    {60, {k5GHzReg5, 0x91C, k5GHzReg7, 0x20A}},
    {64, {k5GHzReg5, 0xA1E, k5GHzReg7, 0x20A}},
}};

class Zpx6B02Model final : public RfModel {
 public:
  Zpx6B02Model() : RfModel(board_data::RfZpx6B02, kZpxDualBandWordFormat) {}

  std::optional<unsigned> TunedChannel() const override {
    std::array<uint32_t, 4> words{};
    for (size_t i = 0; i < kSynthesizerRegisters.size(); ++i) {
      if (!RegisterWritten(kSynthesizerRegisters[i])) return std::nullopt;
      words[i] = Register(kSynthesizerRegisters[i]);
    }
    for (const ChannelWords& row : kChannels) {
      if (row.words == words) return row.channel;
    }
    return std::nullopt;
  }

 protected:
  std::optional<RfPower> RegisterPowerState() const override {
    if (!RegisterWritten(kRegPower)) return std::nullopt;
    switch (Register(kRegPower)) {
      case kPowerOn5GHz:
      case kPowerOn24GHz: return RfPower::kOn;
      case kPowerOff5GHz:
      case kPowerOff24GHz: return RfPower::kOff;
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<RfModel> CreateZpx6B02Model() { return std::make_unique<Zpx6B02Model>(); }

}  // namespace machine
