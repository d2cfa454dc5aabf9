// RF chip type 1, a chip the board data names by number only. It is reached
// through the hardware shifter alone. Its synthesizer word sits in
// register 2; the rows known for it are channel 1 and channel 14, so only
// those two tune. It has no power or TX power registers of its own.
#include <array>

#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegSynthesizer = 2;

struct ChannelWord {
  unsigned channel;
  uint32_t word;
};
constexpr std::array<ChannelWord, 2> kChannelWords{{{1, 0x001F96}, {14, 0x00209E}}};

class RfType1Model final : public RfModel {
 public:
  RfType1Model() : RfModel(board_data::RfType1, kShifterOnlyWordFormat) {}

  std::optional<unsigned> TunedChannel() const override {
    if (!RegisterWritten(kRegSynthesizer)) return std::nullopt;
    for (const ChannelWord& row : kChannelWords) {
      if (row.word == Register(kRegSynthesizer)) return row.channel;
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<RfModel> CreateRfType1Model() { return std::make_unique<RfType1Model>(); }

}  // namespace machine
