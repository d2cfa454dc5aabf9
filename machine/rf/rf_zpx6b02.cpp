// The chip maker's dual-band RF chip (type 10): 16 registers of 12 bits
// written in 16-bit words on both clock edges, and frames of 32-bit block
// words that carry its band calibration. It has no read port.
//
// Register 1 is the mode word; bit 10 names the band it applies to (set:
// 5 GHz). Its low ten bits: 0x047 on, 0x198 off (the power words 0x447 /
// 0x47 and 0x598 / 0x198), 0x066 the band latch. Sleep writes the off words.
//
// A band is usable only once calibrated. A calibration is 64 receive-gain
// entries and one band set-up, each a frame of ten 32-bit words:
//   word 0  0xCA in bits 24-31; the band in bits 20-23 (2: 2.4 GHz,
//           5: 5 GHz); the kind in bits 16-19 (1: gain entry, 2: band
//           set-up); bits 6-15 clear; the entry index (0-63; 0 for the
//           set-up) in bits 0-5;
//   words 1-8  the entry's calibration values;
//   word 9  the check in bits 16-31: the ones' complement of the
//           ones'-complement sum of the eighteen 16-bit halves of words
//           0-8; bits 4-15 clear; bits 2 and 3 set (the frame's commit
//           marks), bits 0-1 clear.
// Entry 0 starts a calibration of its band (whatever ran before is
// dropped); every further entry must be the next index of the same band.
// An entry is staged by its frame and kept by a load command on register 4
// (bits 9-11 = 0b110, bits 0-5 its index); register 4's other commands
// (measure, verify, trim) change nothing the chip's state shows. The band
// set-up is taken once all 64 entries of its band are kept, and arms the
// latch for that band. Register 1's band latch then selects the band its
// bit 10 names, when the latch is armed for that band; a latch of any
// other band, or with no complete calibration behind it, leaves the chip
// with no band. Either way the calibration is used up. A frame or command
// out of this order drops the running calibration; the trace says why.
//
// A channel is the set of registers 5-8 its synthesizer words program,
// and only in the band the chip has selected; any other combination is no
// channel. Power-on selects no band.
#include <array>

#include "machine/rf/rf_chip_models.h"

namespace machine {

namespace {

constexpr unsigned kRegMode = 1;
constexpr unsigned kRegCalibration = 4;
constexpr std::array<unsigned, 4> kSynthesizerRegisters{5, 6, 7, 8};

constexpr uint32_t kModeBand5GHz = 0x400;
constexpr uint32_t kModeFunctionMask = 0x3FF;
constexpr uint32_t kModeOn = 0x047;
constexpr uint32_t kModeOff = 0x198;
constexpr uint32_t kModeBandLatch = 0x066;

constexpr uint32_t kCommandShift = 9;
constexpr uint32_t kCommandMask = 0x7;
constexpr uint32_t kCommandLoad = 0x6;
constexpr uint32_t kIndexMask = 0x3F;

constexpr size_t kFrameWords = 10;
constexpr uint32_t kFrameTag = 0xCA;
constexpr uint32_t kBandCode24GHz = 0x2;
constexpr uint32_t kBandCode5GHz = 0x5;
constexpr uint32_t kKindGainEntry = 0x1;
constexpr uint32_t kKindBandSetup = 0x2;
constexpr uint32_t kHeaderReservedMask = 0x0000FFC0;
constexpr uint32_t kCheckWordCommit = 0x0000000C;
constexpr uint32_t kCheckWordLowMask = 0x0000FFFF;
constexpr unsigned kGainEntries = 64;

struct ChannelWords {
  unsigned channel;
  std::array<uint32_t, 4> words;  // registers 5, 6, 7, 8
};

constexpr uint32_t k24GHzReg5 = 0x65;
constexpr uint32_t k24GHzReg7 = 0x7C;
constexpr uint32_t k5GHzReg5 = 0x20;
constexpr uint32_t k5GHzReg7 = 0x15;
constexpr unsigned kLast24GHzChannel = 14;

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

// The frame's check: the ones' complement of the ones'-complement sum of
// the 16-bit halves of the words before the check word.
uint16_t FrameCheck(std::span<const uint32_t> words) {
  uint32_t sum = 0;
  for (uint32_t w : words) sum += (w >> 16) + (w & 0xFFFF);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

class Zpx6B02Model final : public RfModel {
 public:
  Zpx6B02Model() : RfModel(board_data::RfZpx6B02, kZpxDualBandWordFormat) {}

  std::optional<unsigned> TunedChannel() const override {
    if (!band_) return std::nullopt;
    std::array<uint32_t, 4> words{};
    for (size_t i = 0; i < kSynthesizerRegisters.size(); ++i) {
      if (!RegisterWritten(kSynthesizerRegisters[i])) return std::nullopt;
      words[i] = Register(kSynthesizerRegisters[i]);
    }
    for (const ChannelWords& row : kChannels) {
      if (row.words != words) continue;
      const RfBand band = row.channel <= kLast24GHzChannel ? RfBand::k24GHz : RfBand::k5GHz;
      return band == *band_ ? std::optional<unsigned>(row.channel) : std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<RfBand> SelectedBand() const override { return band_; }

 protected:
  std::optional<RfPower> RegisterPowerState() const override {
    if (!RegisterWritten(kRegMode)) return std::nullopt;
    switch (Register(kRegMode) & kModeFunctionMask) {
      case kModeOn: return RfPower::kOn;
      case kModeOff: return RfPower::kOff;
    }
    return std::nullopt;
  }

  void BlockStored(std::span<const uint32_t> words) override {
    if (words.size() != kFrameWords) return Drop(RfFault::kCalibrationFrame, words);
    const uint32_t header = words[0];
    const uint32_t check = words[kFrameWords - 1];
    const std::optional<RfBand> band = BandOfCode((header >> 20) & 0xF);
    const uint32_t kind = (header >> 16) & 0xF;
    const unsigned index = header & kIndexMask;
    if ((header >> 24) != kFrameTag || (header & kHeaderReservedMask) != 0 || !band ||
        (check & kCheckWordLowMask) != kCheckWordCommit ||
        (check >> 16) != FrameCheck(words.first(kFrameWords - 1))) {
      return Drop(RfFault::kCalibrationFrame, words);
    }
    if (kind == kKindGainEntry) {
      if (index == 0) {
        calibration_.emplace(*band);
      } else if (!calibration_ || calibration_->band != *band || calibration_->kept != index ||
                 calibration_->staged) {
        return Drop(RfFault::kCalibrationOrder, words);
      }
      calibration_->staged = index;
      return;
    }
    if (kind != kKindBandSetup || index != 0) return Drop(RfFault::kCalibrationFrame, words);
    if (!calibration_ || calibration_->band != *band || calibration_->kept != kGainEntries ||
        calibration_->staged) {
      return Drop(RfFault::kCalibrationOrder, words);
    }
    calibration_->armed = true;
  }

  void RegisterStored(unsigned reg) override {
    const uint32_t value = Register(reg);
    if (reg == kRegCalibration && ((value >> kCommandShift) & kCommandMask) == kCommandLoad) {
      if (!calibration_) return;
      const unsigned index = value & kIndexMask;
      if (calibration_->staged && *calibration_->staged == index) {
        calibration_->staged.reset();
        calibration_->kept += 1;
        return;
      }
      // A repeated load of the entry just kept changes nothing.
      if (!calibration_->staged && calibration_->kept == index + 1) return;
      calibration_.reset();
      Reject(RfFault::kCalibrationOrder, 16, value);
      return;
    }
    if (reg == kRegMode && (value & kModeFunctionMask) == kModeBandLatch) {
      const RfBand named = (value & kModeBand5GHz) != 0 ? RfBand::k5GHz : RfBand::k24GHz;
      const bool ready = calibration_ && calibration_->armed && calibration_->band == named;
      band_ = ready ? std::optional<RfBand>(named) : std::nullopt;
      calibration_.reset();
    }
  }

  void ResetChip() override {
    band_.reset();
    calibration_.reset();
  }

 private:
  struct Calibration {
    explicit Calibration(RfBand b) : band(b) {}
    RfBand band;
    unsigned kept = 0;               // entries 0 .. kept-1 are kept
    std::optional<unsigned> staged;  // the entry whose frame waits for its load
    bool armed = false;              // the band set-up came after all entries
  };

  static std::optional<RfBand> BandOfCode(uint32_t code) {
    if (code == kBandCode24GHz) return RfBand::k24GHz;
    if (code == kBandCode5GHz) return RfBand::k5GHz;
    return std::nullopt;
  }

  void Drop(RfFault fault, std::span<const uint32_t> words) {
    calibration_.reset();
    Reject(fault, static_cast<unsigned>(words.size() * 32), words.empty() ? 0 : words.front());
  }

  std::optional<RfBand> band_;
  std::optional<Calibration> calibration_;
};

}  // namespace

std::unique_ptr<RfModel> CreateZpx6B02Model() { return std::make_unique<Zpx6B02Model>(); }

}  // namespace machine
