// Second RFMD RF chip (type 6): 24-bit words, a 6-bit register address above
// an 18-bit value, most significant bit first. Its register words carry
// their own address in bits 18-23, so a word passed whole as the value
// lands in the same register.
//
// Registers 5 and 6 hold the synthesizer pair of the maker's channel table
// (register 5 the same word on every channel, register 6 the channel's). Register 9 holds the TX power index
// in bits 10-14 beside fixed bits 0x10390. Power follows the lines.
#include <array>

#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegSynthesizerA = 5;
constexpr unsigned kRegSynthesizerB = 6;
constexpr unsigned kRegTxPower = 9;
constexpr uint32_t kTxPowerFixedBits = 0x10390;
constexpr unsigned kTxPowerShift = 10;
constexpr uint32_t kTxPowerMask = 0x1F;

struct ChannelPair {
  unsigned channel;
  uint32_t a;
  uint32_t b;
};
constexpr std::array<ChannelPair, 14> kChannelPairs{{
    {1, 0x01728, 0x2E8BA},  {2, 0x01728, 0x2E93A},  {3, 0x01728, 0x2E9BA},  {4, 0x01728, 0x2EA3A},
    {5, 0x01728, 0x2EABA},  {6, 0x01728, 0x2EB3A},  {7, 0x01728, 0x2EBBA},  {8, 0x01728, 0x2EC3A},
    {9, 0x01728, 0x2ECBA},  {10, 0x01728, 0x2ED3A}, {11, 0x01728, 0x2EDBA}, {12, 0x01728, 0x2EE3A},
    {13, 0x01728, 0x2EEBA}, {14, 0x01728, 0x2EF3A},
}};

class Rfmd2Model final : public RfModel {
 public:
  Rfmd2Model() : RfModel(board_data::RfRfmd2, kRfmd2WordFormat) {}

  std::optional<unsigned> TunedChannel() const override {
    if (!RegisterWritten(kRegSynthesizerA) || !RegisterWritten(kRegSynthesizerB)) {
      return std::nullopt;
    }
    for (const ChannelPair& row : kChannelPairs) {
      if (row.a == Register(kRegSynthesizerA) && row.b == Register(kRegSynthesizerB)) {
        return row.channel;
      }
    }
    return std::nullopt;
  }

  std::optional<unsigned> TxPowerIndex() const override {
    const uint32_t word = Register(kRegTxPower);
    if (!RegisterWritten(kRegTxPower) ||
        (word & ~(kTxPowerMask << kTxPowerShift)) != kTxPowerFixedBits) {
      return std::nullopt;
    }
    return (word >> kTxPowerShift) & kTxPowerMask;
  }
};

}  // namespace

std::unique_ptr<RfModel> CreateRfmd2Model() { return std::make_unique<Rfmd2Model>(); }

}  // namespace machine
