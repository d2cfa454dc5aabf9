// The tuned channel each RF chip model derives from its synthesizer words:
// channel N's words give channel N, and any other word gives "not tuned".
// The words are the channel tables of the driver's channel switch.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "machine/rf/rf_model_factory.h"
#include "machine/rf/tests/rf_band_calibration.h"
#include "machine/rf/tests/rf_test_host.h"

namespace machine {
namespace {

using namespace board_data;
using testing::kRevision1_100;
using testing::kRevision1_200;
using testing::kRevisionShifter;
using testing::BandCalibration;
using testing::RfTestHost;

// Checks that a model reports channel N after the words for channel N, and no channel after the
// wrong or incomplete words. Cases() builds one table of rows for all the chip types tested. The
// parameterized test plays a row into a fresh model: the optional band calibration first, then
// register writes through RfTestHost, then raw words straight into the model. It does so once for
// the bit-banged revision and once for the shifter revision, and expects no channel at power-on
// and after Reset.
struct Write {
  unsigned reg;
  uint32_t value;
};

// A row fills either writes or shifterWords and leaves the other empty. An empty channel means the
// model must report that it is not tuned.
struct ChannelCase {
  const char* why;
  RfChipType type;
  std::vector<Write> writes;          // RF register writes (bit-banged)
  std::vector<uint32_t> shifterWords; // raw 32-bit words of the step machine
  std::optional<unsigned> channel;
  // The dual-band chip's band, calibrated first: its channels tune only in it.
  std::optional<RfBand> band = std::nullopt;
};

// GoogleTest finds this overload through the parameter's namespace and prints the reason instead
// of the raw bytes of the row.
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.why; }

// Register 7 of the chip maker's single-band chips, channels 1-14.
constexpr uint32_t kSingleBandWords[14] = {0x85C, 0x8DC, 0x95C, 0x9DC, 0xA5C, 0xADC, 0xB5C,
                                           0xBDC, 0xC5C, 0xCDC, 0xD5C, 0xDDC, 0xE5C, 0xF5C};

// r5 to r8 are the values for registers 5 to 8, written in that order.
struct DualBandRow {
  unsigned channel;
  uint32_t r5, r6, r7, r8;
};
// The dual-band chip's per-channel scripts.
constexpr DualBandRow kDualBandRows[] = {
    {1, 0x65, 0x13, 0x7C, 0x06},    {2, 0x65, 0x115, 0x7C, 0x06},  {3, 0x65, 0x217, 0x7C, 0x06},
    {4, 0x65, 0x219, 0x7C, 0x06},   {5, 0x65, 0x31B, 0x7C, 0x06},  {6, 0x65, 0x41D, 0x7C, 0x06},
    {7, 0x65, 0x41F, 0x7C, 0x06},   {8, 0x65, 0x621, 0x7C, 0x06},  {9, 0x65, 0x623, 0x7C, 0x06},
    {10, 0x65, 0x625, 0x7C, 0x06},  {11, 0x65, 0x627, 0x7C, 0x06}, {12, 0x65, 0x829, 0x7C, 0x06},
    {13, 0x65, 0x82B, 0x7C, 0x06},  {14, 0x65, 0x92F, 0x7C, 0x02}, {34, 0x20, 0x110, 0x15, 0x06},
    {36, 0x20, 0x110, 0x15, 0x0A},  {38, 0x20, 0x110, 0x15, 0x20E}, {40, 0x20, 0x212, 0x15, 0x20A},
    {42, 0x20, 0x212, 0x15, 0x20E}, {44, 0x20, 0x314, 0x15, 0x20A}, {46, 0x20, 0x314, 0x15, 0x20E},
    {48, 0x20, 0x416, 0x15, 0x20A}, {52, 0x20, 0x618, 0x15, 0x20A}, {56, 0x20, 0x81A, 0x15, 0x20A},
    {60, 0x20, 0x91C, 0x15, 0x20A}, {64, 0x20, 0xA1E, 0x15, 0x20A},
};

std::vector<ChannelCase> Cases() {
  std::vector<ChannelCase> cases;
  for (RfChipType type : {RfZpx6B01, RfZpx6B01v2}) {
    for (unsigned ch = 1; ch <= 14; ++ch) {
      // Channels count from 1 and the table from 0, so channel 14 takes entry 13, 0xF5C.
      cases.push_back({"single-band channel word", type, {{7, kSingleBandWords[ch - 1]}}, {}, ch});
    }
    // Channels 1 to 13 rise by 0x80 from 0x85C to 0xE5C; 0xEDC would be the next step, but channel
    // 14 is 0xF5C.
    cases.push_back({"0xEDC is not channel 14", type, {{7, 0xEDC}}, {}, std::nullopt});
    // 0xADC alone is channel 6; the later word must replace it, not be ignored.
    cases.push_back({"a later wrong word detunes", type, {{7, 0xADC}, {7, 0xADD}}, {},
                     std::nullopt});
    // This is channel 1's word, sent to register 6 instead of 7.
    cases.push_back({"words elsewhere do not tune", type, {{6, 0x85C}}, {}, std::nullopt});
  }
  for (const DualBandRow& row : kDualBandRows) {
    cases.push_back({"dual-band channel script", RfZpx6B02,
                     {{5, row.r5}, {6, row.r6}, {7, row.r7}, {8, row.r8}}, {}, row.channel,
                     row.channel <= 14 ? RfBand::k24GHz : RfBand::k5GHz});
  }
  // Channel 14's own row has 0x02 in register 8; among the 2.4 GHz rows 0x06 belongs to channels 1
  // to 13.
  cases.push_back({"dual-band channel 14 with the other channels' register 8", RfZpx6B02,
                   {{5, 0x65}, {6, 0x92F}, {7, 0x7C}, {8, 0x06}}, {}, std::nullopt, RfBand::k24GHz});
  // This is the channel 48 row with register 5 changed from 0x20 to 0x65, so three matching words
  // out of four are not enough.
  cases.push_back({"dual-band 5 GHz word with the 2.4 GHz register 5", RfZpx6B02,
                   {{5, 0x65}, {6, 0x416}, {7, 0x15}, {8, 0x20A}}, {}, std::nullopt, RfBand::k5GHz});
  cases.push_back({"dual-band script without register 8", RfZpx6B02,
                   {{5, 0x65}, {6, 0x13}, {7, 0x7C}}, {}, std::nullopt, RfBand::k24GHz});
  // The same four words tune channel 1 in the table rows, where the 2.4 GHz band is calibrated
  // first.
  cases.push_back({"dual-band channel 1 with no band calibrated", RfZpx6B02,
                   {{5, 0x65}, {6, 0x13}, {7, 0x7C}, {8, 0x06}}, {}, std::nullopt});
  // MAX2825: the rows of its channel table, with the band word of the mode.
  cases.push_back({"MAX2825 channel 1", RfMaxim2825, {{5, 0x1864}, {3, 0x30A0}, {4, 0x3333}}, {}, 1});
  cases.push_back({"MAX2825 channel 2", RfMaxim2825, {{5, 0x1864}, {3, 0x00A1}, {4, 0x0888}}, {}, 2});
  cases.push_back({"MAX2825 channel 3", RfMaxim2825, {{5, 0x1864}, {3, 0x10A1}, {4, 0x1DDD}}, {}, 3});
  cases.push_back({"MAX2825 channel 36", RfMaxim2825, {{5, 0x1865}, {3, 0x30CF}, {4, 0x0CCC}}, {}, 36});
  // Register 5 selects the band: 0x1865 is taken from the channel 36 row, the other two words from
  // channel 1.
  cases.push_back({"MAX2825 channel 1 words in the 5 GHz band", RfMaxim2825,
                   {{5, 0x1865}, {3, 0x30A0}, {4, 0x3333}}, {}, std::nullopt});
  cases.push_back({"MAX2825 channel 36 words in the 2.4 GHz band", RfMaxim2825,
                   {{5, 0x1864}, {3, 0x30CF}, {4, 0x0CCC}}, {}, std::nullopt});
  cases.push_back({"MAX2825 without the fraction word", RfMaxim2825, {{5, 0x1864}, {3, 0x30A0}},
                   {}, std::nullopt});
  cases.push_back({"MAX2825 fraction word cleared", RfMaxim2825,
                   {{5, 0x1864}, {3, 0x30A0}, {4, 0x0000}}, {}, std::nullopt});
  // GCT: register 11 holds the channel number minus one between the two
  // writes of register 7.
  for (unsigned ch = 1; ch <= 14; ++ch) {
    cases.push_back({"GCT channel", RfGct, {{7, 0}, {11, ch - 1}, {7, 0x1000}}, {}, ch});
  }
  cases.push_back({"GCT channel number beyond 14", RfGct, {{7, 0}, {11, 14}, {7, 0x1000}}, {},
                   std::nullopt});
  // Without the second write of register 7 the number 5, which stands for channel 6, must not
  // count.
  cases.push_back({"GCT synthesizer stopped", RfGct, {{7, 0}, {11, 5}}, {}, std::nullopt});
  // RFMD2: the first pair of its table.
  cases.push_back({"RFMD2 channel 1", RfRfmd2, {{5, 0x141728}, {6, 0x1AE8BA}}, {}, 1});
  cases.push_back({"RFMD2 channel 1 with a wrong second word", RfRfmd2,
                   {{5, 0x141728}, {6, 0x1AE8BB}}, {}, std::nullopt});
  // The step machine's 32-bit words for types 1 and 2.
  cases.push_back({"RFMD channel 1", RfRfmd, {}, {0x91000000, 0x940007F6}, 1});
  cases.push_back({"RFMD channel 14", RfRfmd, {}, {0x91000004, 0x9400083E}, 14});
  // The second word's low part rises from 0x7F6 to 0x83E between channels 1 and 14, 72 counts for
  // 72 MHz, so one count is 1 MHz.
  cases.push_back({"RFMD one MHz off channel 1", RfRfmd, {}, {0x91000000, 0x940007F7},
                   std::nullopt});
  cases.push_back({"type 1 channel 1", RfType1, {}, {0x82001F96}, 1});
  cases.push_back({"type 1 channel 14", RfType1, {}, {0x8200209E}, 14});
  cases.push_back({"type 1 unknown word", RfType1, {}, {0x82001F97}, std::nullopt});
  return cases;
}

class RfTunedChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(RfTunedChannelTest, FollowsTheSynthesizerWords) {
  const ChannelCase& c = GetParam();
  // Each revision gets a new model and host, so nothing tuned in one pass carries over into the
  // next.
  for (uint32_t revision : {kRevision1_200, kRevisionShifter}) {
    std::unique_ptr<RfModel> model = CreateRfModel(c.type);
    RfTestHost host(*model, c.type);
    EXPECT_EQ(model->TunedChannel(), std::nullopt) << "power-on";
    if (c.band) RunCalibration(host, BandCalibration(*c.band), revision);
    for (const Write& w : c.writes) host.WriteRfRegister(revision, w.reg, w.value);
    // Raw words bypass the host, so rows made of them run the same way for both revisions.
    for (uint32_t word : c.shifterWords) model->HardwareWord(word);
    EXPECT_EQ(model->TunedChannel(), c.channel) << c.why << ", revision " << std::hex << revision;
    model->Reset();
    EXPECT_EQ(model->TunedChannel(), std::nullopt) << "after reset";
  }
}

INSTANTIATE_TEST_SUITE_P(ChannelTables, RfTunedChannelTest, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace machine
