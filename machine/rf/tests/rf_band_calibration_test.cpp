// The dual-band RF chip selects a band only through a whole calibration of
// it: 64 gain entries in order, each kept by its load, the band set-up and
// the band latch of that band. It then tunes the channels of that band and
// no other; a faulty sequence leaves it with no band, and says why.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "machine/rf/rf_model_factory.h"
#include "machine/rf/tests/rf_band_calibration.h"

namespace machine {
namespace {

using board_data::RfZpx6B02;
using testing::BandCalibration;
using testing::CalibrationStep;
using testing::MakeCalibrationFrame;
using testing::RfTestHost;
using testing::RfTraceLog;
using Kind = RfTraceEvent::Kind;

// Channel 6 (2.4 GHz) and channel 36 (5 GHz) as the channel scripts set
// registers 5-8.
struct Synthesizer {
  unsigned channel;
  uint32_t r5, r6, r7, r8;
};
constexpr Synthesizer kChannel6{6, 0x65, 0x41D, 0x7C, 0x06};
constexpr Synthesizer kChannel36{36, 0x20, 0x110, 0x15, 0x0A};

void Tune(RfTestHost& host, const Synthesizer& s) {
  for (auto [reg, value] : {std::pair{5u, s.r5}, {6u, s.r6}, {7u, s.r7}, {8u, s.r8}}) {
    host.WriteRfRegister(testing::kRevision1_200, reg, value);
  }
}

TEST(RfBandCalibrationTest, AWholeCalibrationSelectsItsBandAndOnlyItsChannelsTune) {
  std::unique_ptr<RfModel> model = CreateRfModel(RfZpx6B02);
  RfTraceLog log(*model);
  RfTestHost host(*model, RfZpx6B02);
  Tune(host, kChannel6);
  EXPECT_EQ(model->SelectedBand(), std::nullopt) << "power-on: no band";
  EXPECT_EQ(model->TunedChannel(), std::nullopt) << "no band, no channel";

  struct Leg {
    RfBand band;
    const Synthesizer& own;
    const Synthesizer& other;
  };
  for (const Leg& leg : {Leg{RfBand::k24GHz, kChannel6, kChannel36}, Leg{RfBand::k5GHz, kChannel36, kChannel6},
                         Leg{RfBand::k24GHz, kChannel6, kChannel36}}) {
    RunCalibration(host, BandCalibration(leg.band));
    EXPECT_EQ(model->SelectedBand(), leg.band);
    Tune(host, leg.own);
    EXPECT_EQ(model->TunedChannel(), leg.own.channel);
    EXPECT_EQ(model->Band(), leg.band);
    Tune(host, leg.other);
    EXPECT_EQ(model->TunedChannel(), std::nullopt) << "channel " << leg.other.channel << " is of the other band";
  }
  EXPECT_TRUE(log.Of(Kind::kRejected).empty());
  model->Reset();
  EXPECT_EQ(model->SelectedBand(), std::nullopt) << "after reset";
}

struct FaultCase {
  const char* why;
  std::function<void(std::vector<CalibrationStep>&)> spoil;
  std::optional<RfFault> fault;  // what the trace names, if the chip refused a step
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.why; }

// The step index of entry i's frame in BandCalibration (five steps each).
constexpr size_t FrameOf(size_t i) { return 5 * i; }

const FaultCase kFaults[] = {
    {"a frame whose check does not match",
     [](auto& s) { s[FrameOf(9)].words[4] ^= 0x100; }, RfFault::kCalibrationFrame},
    {"the last word without its commit marks",
     [](auto& s) { s[FrameOf(9)].words[9] &= ~0x0Cu; }, RfFault::kCalibrationFrame},
    {"a block that is no calibration frame (its tag)",
     [](auto& s) { s[FrameOf(3)].words[0] ^= 0x01000000; }, RfFault::kCalibrationFrame},
    {"an entry left out",
     [](auto& s) { s.erase(s.begin() + FrameOf(20), s.begin() + FrameOf(21)); }, RfFault::kCalibrationOrder},
    {"an entry never loaded",
     [](auto& s) { s[FrameOf(30) + 2].value = 0x800 + 30; s[FrameOf(30) + 3].value = 0x800 + 30; },
     RfFault::kCalibrationOrder},
    {"a load of the wrong index", [](auto& s) { s[FrameOf(30) + 2].value = 0xC00 + 31; }, RfFault::kCalibrationOrder},
    {"an entry of the other band midway",
     [](auto& s) { s[FrameOf(40)].words = MakeCalibrationFrame(RfBand::k5GHz, 1, 40, 47); },
     RfFault::kCalibrationOrder},
    {"no band set-up", [](auto& s) { s.erase(s.end() - 2); }, std::nullopt},
    {"the band set-up of the other band",
     [](auto& s) { s[s.size() - 2].words = MakeCalibrationFrame(RfBand::k5GHz, 2, 0, 99); },
     RfFault::kCalibrationOrder},
    {"the latch of the other band", [](auto& s) { s.back().value = 0x466; }, std::nullopt},
};

class RfBandCalibrationFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RfBandCalibrationFaultTest, LeavesTheChipWithNoBand) {
  const FaultCase& c = GetParam();
  std::unique_ptr<RfModel> model = CreateRfModel(RfZpx6B02);
  RfTestHost host(*model, RfZpx6B02);
  // A band that worked before: a faulty calibration does not keep it.
  RunCalibration(host, BandCalibration(RfBand::k5GHz));
  ASSERT_EQ(model->SelectedBand(), RfBand::k5GHz);
  RfTraceLog log(*model);
  std::vector<CalibrationStep> steps = BandCalibration(RfBand::k24GHz);
  c.spoil(steps);
  RunCalibration(host, steps);
  EXPECT_EQ(model->SelectedBand(), std::nullopt);
  Tune(host, kChannel6);
  EXPECT_EQ(model->TunedChannel(), std::nullopt);
  const std::vector<RfTraceEvent> rejected = log.Of(Kind::kRejected);
  if (c.fault) {
    ASSERT_FALSE(rejected.empty());
    EXPECT_EQ(rejected.front().fault, *c.fault);
  } else {
    EXPECT_TRUE(rejected.empty());
  }
  // A whole calibration afterwards works again.
  RunCalibration(host, BandCalibration(RfBand::k24GHz));
  EXPECT_EQ(model->SelectedBand(), RfBand::k24GHz);
  EXPECT_EQ(model->TunedChannel(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Faults, RfBandCalibrationFaultTest, ::testing::ValuesIn(kFaults));

}  // namespace
}  // namespace machine
