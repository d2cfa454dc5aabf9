// Signal strength and quality per RF chip type from the descriptor's
// bytes, and the running values of the current BSS. Each expected value is
// worked out by hand from the documented formula for the bytes of its row
// (the working is in the row's comment), never taken from the code.
#include <gtest/gtest.h>

#include <vector>

#include "driver/hal/signal/signal_stats.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

TEST_F(RadioTest, SignalStrengthAndQualityPerRfType) {
  struct Case {
    const char* working;
    UCHAR type;
    ULONG revision;
    UCHAR mode;
    bool highPower;
    bool secondCut;
    UCHAR rate, rssi, agc;
    ULONG strength;
  };
  const Case cases[] = {
      // MAX2825: (L - 62) * 75 / 65 above 62, else 0.
      {"L 0x3E: not above 62", RfMaxim2825, kChipRevision01000200, kWirelessModeG, false, false, 3, 0x3E, 0, 0},
      {"L 0x7F: 65 * 75 / 65", RfMaxim2825, kChipRevision01000200, kWirelessModeG, false, false, 3, 0x7F, 0, 75},
      {"L 0x50: 18 * 75 / 65 = 20.8", RfMaxim2825, kChipRevision01000200, kWirelessModeG, false, false, 3, 0xD0, 0, 20},
      // Single band, revision 0x01000200: a = A >> 1.
      {"CCK a 30: (95 - 30) * 100 / 65", RfZpx6B01, kChipRevision01000200, kWirelessModeG, false, false, 3, 0x7F, 60, 100},
      {"CCK a 96: clamped to 95", RfZpx6B01, kChipRevision01000200, kWirelessModeG, false, false, 3, 0x7F, 192, 0},
      {"OFDM a 25: (90 - 25) * 100 / 65", RfZpx6B01, kChipRevision01000200, kWirelessModeG, false, false, 11, 0x7F, 50, 100},
      {"CCK a 60: 35 * 100 / 65 = 53.8", RfZpx6B01, kChipRevision01000200, kWirelessModeG, false, false, 3, 0x7F, 120, 53},
      {"OFDM a 60: 30 * 100 / 65 = 46.2", RfZpx6B01, kChipRevision01000200, kWirelessModeG, false, false, 8, 0x7F, 120, 46},
      {"high power: a 60 - 25 = 35, CCK 60 * 100 / 65", RfZpx6B01, kChipRevision01000200, kWirelessModeG, true, false, 3, 0x7F, 120, 92},
      {"v2 high power: a 60 - 20 = 40, CCK 55 * 100 / 65", RfZpx6B01v2, kChipRevision01000200, kWirelessModeG, true, false, 3, 0x7F, 120, 84},
      // Other revisions: a = (A >> 1) & 0x3F, + 64 below 30 when L < 50 (72 with the second cut).
      {"a 24, L 32: a 88, CCK 7 * 100 / 65", RfZpx6B01, kChipRevision01000100, kWirelessModeG, false, false, 3, 0x20, 48, 10},
      {"a 24, L 64: stays, clamped to 30", RfZpx6B01, kChipRevision01000100, kWirelessModeG, false, false, 3, 0x40, 48, 100},
      {"a 24, L 64, second cut: a 88", RfZpx6B01, kChipRevision01000100, kWirelessModeG, false, true, 3, 0x40, 48, 10},
      {"A 0xF0: a (120) & 0x3F = 56, CCK 39 * 100 / 65", RfZpx6B01, kChipRevision01000100, kWirelessModeG, false, false, 3, 0x7F, 0xF0, 60},
      // Dual band: v = A & 0x7E.
      {"G OFDM v 40: 30 * 100 / 60", RfZpx6B02, kChipRevision01000100, kWirelessModeG, false, false, 8, 0, 0x29, 50},
      {"B CCK v 40: 31 * 100 / 53 = 58.5", RfZpx6B02, kChipRevision01000100, kWirelessModeB, false, false, 2, 0, 0x29, 58},
      {"G OFDM v 8: below 10", RfZpx6B02, kChipRevision01000100, kWirelessModeG, false, false, 8, 0, 0x08, 0},
      {"G OFDM v 72: above 70", RfZpx6B02, kChipRevision01000100, kWirelessModeG, false, false, 8, 0, 0x48, 100},
      {"G CCK v 64: above 62", RfZpx6B02, kChipRevision01000100, kWirelessModeG, false, false, 1, 0, 0x40, 100},
      {"5 GHz v 40: 24 * 100 / 60", RfZpx6B02, kChipRevision01000100, kWirelessMode5GHz, false, false, 8, 0, 0x28, 40},
      {"5 GHz v 14: below 16", RfZpx6B02, kChipRevision01000100, kWirelessMode5GHz, false, false, 8, 0, 0x0E, 0},
      // Any other RF type reads 0.
      {"RFMD", RfRfmd, kChipRevision00000100, kWirelessModeB, false, false, 3, 0x7F, 0x7F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.working);
    Board(c.type, c.revision);
    adapter_->CurrentWirelessMode = c.mode;
    adapter_->HighPowerOn = c.highPower;
    adapter_->b2ndCut = c.secondCut;
    RxFrameRecord record{c.rate, c.rssi, c.agc, 0, nullptr};
    EXPECT_EQ(HalComputeSignalStrength(adapter_, &record), c.strength);
    if (c.type == RfMaxim2825) {
      // The RSSI byte keeps bit 7 and takes the strength below it.
      EXPECT_EQ(record.Rssi, (c.rssi & 0x80) | c.strength);
    }
  }

  // The dual band's high-power offsets: the 2.4 GHz byte in B and G, the
  // sub-band's byte at 5 GHz (channel 100: the 94-144 byte).
  Board(RfZpx6B02, kChipRevision01000100);
  adapter_->HighPowerOn = 1;
  adapter_->SignalCalibration[0] = 12;  // v 40 + 12 = 52, G OFDM: 42 * 100 / 60
  adapter_->SignalCalibration[1] = 30;
  adapter_->SignalCalibration[2] = 6;   // v 40 + 6 = 46, 5 GHz: 30 * 100 / 60
  adapter_->SignalCalibration[3] = 30;
  RxFrameRecord record{8, 0, 0x28, 0, nullptr};
  EXPECT_EQ(HalComputeSignalStrength(adapter_, &record), 70u);
  adapter_->CurrentWirelessMode = kWirelessMode5GHz;
  adapter_->TunedChannel = 100;
  EXPECT_EQ(HalComputeSignalStrength(adapter_, &record), 50u);

  // Quality: (6400 - 100 q) >> 6 up to 64, else 0; RF types 8-11 only.
  struct Quality {
    UCHAR type;
    UCHAR q;
    ULONG quality;
  };
  for (const Quality& c : {Quality{RfMaxim2825, 0, 100}, Quality{RfZpx6B01, 65, 0},
                           Quality{RfZpx6B02, 32, 50},    // 3200 >> 6
                           Quality{RfZpx6B01v2, 1, 98},   // 6300 >> 6 = 98.4
                           Quality{RfZpx6B01, 64, 0}, Quality{RfRfmd, 10, 0}}) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", q " << int(c.q));
    Board(c.type, kChipRevision01000200);
    RxFrameRecord q{3, 0, 0, c.q, nullptr};
    EXPECT_EQ(HalComputeSignalQuality(adapter_, &q), c.quality);
  }
}

// A received frame of the single-band chip (revision 0x01000200, CCK) whose
// AGC byte gives the strength `a`: s = (95 - a) * 100 / 65.
struct Frame {
  Frame(const UCHAR* a1, const UCHAR* a2, const UCHAR* a3, UCHAR agcHalf) : bytes(24, 0) {
    bytes[0] = 0x08;
    bytes[1] = 0x02;
    std::copy(a1, a1 + 6, bytes.begin() + 4);
    std::copy(a2, a2 + 6, bytes.begin() + 10);
    std::copy(a3, a3 + 6, bytes.begin() + 16);
    rfd.Data = bytes.data();
    rfd.FrameLength = static_cast<ULONG>(bytes.size());
    rfd.Completed.Signal = 3u << 28 | ULONG(agcHalf) << 17 | 0x7Fu << 8;
  }
  std::vector<UCHAR> bytes;
  Rfd rfd{};
};

TEST_F(RadioTest, RunningSignalOfTheCurrentBss) {
  const UCHAR own[6] = {0x00, 0x0C, 0x5C, 0x01, 0x02, 0x03};
  const UCHAR bssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
  const UCHAR other[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x77};
  const UCHAR group[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  for (bool chipMakerAp : {false, true}) {
    SCOPED_TRACE(chipMakerAp ? "chip-maker AP" : "other AP");
    Board(RfZpx6B01, kChipRevision01000200);
    std::copy(own, own + 6, adapter_->CurrentAddress);
    std::copy(bssid, bssid + 6, adapter_->CurrentBssid);
    adapter_->LinkUp = 1;
    adapter_->ChipMakerAp = chipMakerAp;
    adapter_->HighPowerMachenism = 0;
    adapter_->TransmitPowerControl = 0;
    adapter_->SignalStrength = -1;  // as the start leaves them: no frame yet
    adapter_->AveragedSignalStrength = -1;
    const auto Hear = [this](const UCHAR* a1, const UCHAR* a2, const UCHAR* a3, UCHAR agcHalf) {
      Frame f(a1, a2, a3, agcHalf);
      HalUpdateSignalStatistics(adapter_, &f.rfd);
    };

    // First frame of the BSS (a 30: s 100): strength and average are s.
    Hear(own, bssid, bssid, 30);
    EXPECT_EQ(adapter_->SignalStrength, 100);
    EXPECT_EQ(adapter_->AveragedSignalStrength, 100);
    EXPECT_EQ(adapter_->LastSignalStrength, 100u);
    // Another AP's frame changes nothing.
    Hear(own, other, other, 95);
    EXPECT_EQ(adapter_->SignalStrength, 100);
    EXPECT_EQ(adapter_->LastSignalStrength, 100u);
    // a 56: s = 39 * 100 / 65 = 60. Average (7 * 100 + 3 * 60) / 10 = 88;
    // strength (50 * 100 + 11 * 60) / 60 = 94.3, or (9 * 100 + 60) / 10 = 96.
    Hear(own, bssid, bssid, 56);
    EXPECT_EQ(adapter_->AveragedSignalStrength, 88);
    EXPECT_EQ(adapter_->SignalStrength, chipMakerAp ? 96 : 94);
    // A group frame of the BSS counts; a frame of the BSS for another
    // station only sets the last values.
    Hear(group, bssid, bssid, 56);
    EXPECT_EQ(adapter_->AveragedSignalStrength, 79);  // (616 + 180) / 10
    const LONG averaged = adapter_->AveragedSignalStrength;
    Hear(other, bssid, bssid, 95);
    EXPECT_EQ(adapter_->AveragedSignalStrength, averaged);
    EXPECT_EQ(adapter_->LastSignalStrength, 0u);
  }
}

TEST_F(RadioTest, SignalLedBarIsRewrittenOnlyWhenItsLevelChanges) {
  RadioFunction& board = Board(RfZpx6B01, kChipRevision01000200);
  struct Step {
    LONG strength;
    UCHAR output;  // the GPIO output byte once written
    bool written;
  };
  // Levels: 1 below 0, strength / 20 + 1, 5 at 100; outputs 3C 38 30 20 00.
  const Step steps[] = {{40, 0x30, true}, {59, 0x30, false}, {60, 0x20, true},
                        {100, 0x00, true}, {-1, 0x3C, true},  {19, 0x3C, false},
                        {20, 0x38, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "strength " << s.strength);
    board.bytes[0x90] = 0xAA;  // a marker the write replaces
    HalSetSignalLedBar(adapter_, s.strength);
    EXPECT_EQ(board.bytes[0x90], s.written ? s.output : 0xAA);
  }
}

}  // namespace
}  // namespace hal_testing
