// RF initialisation per RF chip type against the RF chip and baseband
// models: the RF registers, the tuned channel where the chip derives one,
// the baseband registers and gain tables, and the MAC chip registers each
// initialisation leaves, followed by the power-on that makes the chip run.
#include <gtest/gtest.h>

#include <map>

#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/hal/tests/radio_bench.h"
#include "driver/hal/tests/stand_ins.h"
#include "machine/rf/rf_zpx6b01v2.h"

namespace hal_testing {
namespace {

using machine::AgcTable;
using machine::BasebandBlock;
using machine::RfPower;
using RfRegisters = std::map<unsigned, uint32_t>;
using BbRegisters = std::map<uint8_t, uint8_t>;

// Checks only the registers listed, so a write to another register goes unnoticed here. The
// written check is separate from the value check because a register could hold the expected value
// without the initialisation having programmed it.
void ExpectRf(RadioFunction& bench, const RfRegisters& expected) {
  for (const auto& [reg, value] : expected) {
    EXPECT_TRUE(bench.Rf().RegisterWritten(reg)) << "RF register " << reg;
    EXPECT_EQ(bench.Rf().Register(reg), value) << "RF register " << reg;
  }
}

// The block is part of the address: OFDM and CCK both have a register 0x00 and a 0x13 with
// different contents. Only final values are compared, and an empty map checks nothing, which the
// case tables below use for rows with no expectation.
void ExpectBb(RadioFunction& bench, BasebandBlock block, const BbRegisters& expected) {
  for (const auto& [reg, value] : expected) {
    EXPECT_EQ(bench.baseband.Register(block, reg), value)
        << (block == BasebandBlock::kOfdm ? "OFDM " : "CCK ") << std::hex << int(reg);
  }
}

// Every entry of the gain table loaded; the first and last as the chip
// maker's curve gives them.
void ExpectAgc(RadioFunction& bench, AgcTable table, uint8_t first, uint8_t last) {
  // The assertion leaves this helper at the first missing entry, so the dereferences below run
  // only when all 128 entries hold a value. It does not end the calling test, which goes on with
  // its other checks.
  for (unsigned i = 0; i < 128; ++i) {
    ASSERT_TRUE(bench.baseband.AgcEntry(table, i).has_value()) << "gain entry " << i;
  }
  EXPECT_EQ(*bench.baseband.AgcEntry(table, 0), first);
  EXPECT_EQ(*bench.baseband.AgcEntry(table, 127), last);
}

TEST_F(RadioTest, Maxim2825) {
  struct Case {
    const char* name;
    UCHAR channelSwitch;
    UCHAR wirelessMode;
    bool synthesizer;  // registers 3 and 4 written with channel 1's words
  };
  // The synthesizer words are expected only when channel switching is off and the mode is a
  // definite one (4 or 2). With channel switching on, or with mode 8 (automatic), registers 3 and
  // 4 are left for a later channel change.
  const Case cases[] = {{"channel switching", 1, 8, false},
                        {"fixed channel, b/g", 0, 4, true},
                        {"fixed channel, b", 0, 2, true},
                        {"fixed channel, automatic", 0, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioFunction& bench = Board(RfMaxim2825, kChipRevision01000200);
    adapter_->ChannelSwitch = c.channelSwitch;
    adapter_->WirelessMode = c.wirelessMode;
    adapter_->SwitchPinByte = 1;
    EXPECT_TRUE(HalInitRf(adapter_));
    ExpectRf(bench, {{0, 0x40}, {1, 0xCA}, {2, 0x1007}, {6, 0x400}, {7, 0x0A}, {8, 0x425},
                     {9, 0x33F}, {10, 0x3C0}, {11, 0x71}, {12, 0x18}});
    if (c.synthesizer) {
      // The model derives the channel from the programmed words, so the check for channel 1
      // confirms that the two values belong together and not just that they arrived.
      ExpectRf(bench, {{3, 0x30A0}, {4, 0x3333}});
      EXPECT_EQ(bench.Rf().TunedChannel(), 1u);
    } else {
      EXPECT_FALSE(bench.Rf().RegisterWritten(3));
      EXPECT_FALSE(bench.Rf().TunedChannel().has_value());
    }
    ExpectAgc(bench, AgcTable::kSecond, 0xBF, 0x00);
    ExpectBb(bench, BasebandBlock::kOfdm,
             {{0x01, 0x80}, {0x02, 0x62}, {0x09, 0xFE}, {0x18, 0x6F}, {0x1D, 0xB5}, {0x23, 0x78},
              {0x24, 0x90}, {0x27, 0x20}});
    ExpectBb(bench, BasebandBlock::kCck,
             {{0x00, 0x88}, {0x04, 0x64}, {0x11, 0x88}, {0x13, 0xD8}, {0x41, 0x6C}, {0x43, 0x05},
              {0x4B, 0x04}});
    EXPECT_EQ(bench.bytes[RegInterfaceByte], 0x0D);
    EXPECT_EQ(bench.Stored(RegGpioEnable, 2), 0xDFu);
    EXPECT_EQ(bench.Stored(RegRfPinsEnable, 2), 0x1FFFu);
    EXPECT_EQ(bench.Stored(RegRxConfig, 4) & 1, 1u);
    EXPECT_EQ(bench.Rejections(), 0u);
    // The power-on comes after the register checks, so those see what the initialisation alone
    // left behind. The power sequence of this type programs nothing, so the model has to be on
    // already from the initialisation.
    HalSetRfPowerState(adapter_, RfOn);
    EXPECT_EQ(bench.Rf().PowerState(), RfPower::kOn);
    Again();
  }
}

TEST_F(RadioTest, Maxim2825WithoutVerification) {
  RadioFunction& bench = Board(RfMaxim2825, kChipRevision01000200);
  // Against the test above, OFDM 0x02 loses bit 5 (0x62 to 0x42), CCK 0x11 goes from 0x88 to 0x00,
  // and the interface byte goes from 0x0D to 0x3E. That test also sets SwitchPinByte, which stays
  // at the fixture's value here, so a difference between the two runs need not come from these two
  // fields alone.
  adapter_->VerificationType = 0;
  adapter_->InterfaceDebugMode = 5;
  HalInitRf(adapter_);
  ExpectBb(bench, BasebandBlock::kOfdm, {{0x02, 0x42}});
  ExpectBb(bench, BasebandBlock::kCck, {{0x11, 0x00}});
  EXPECT_EQ(bench.bytes[RegInterfaceByte], 0x3E);
  EXPECT_EQ(bench.Stored(RegGpioEnable, 2), 0xBFu);
}

// The first version's RF end state: the last word of each register in the
// write sequence, register 1 at the last index of the gain calibration (95),
// register 7 on channel 1.
RfRegisters Zpx6B01Registers(uint32_t r5) {
  // Register 5 is a parameter because its value depends on board settings such as the charge pumps
  // and the board type, as the case table further down shows.
  return {{0, 0x22F}, {1, 95},    {2, 0x44D},  {3, 0x441},  {4, 0x8BE},  {5, r5},
          {6, 0xAE6}, {7, 0x85C}, {8, 0x1F},   {9, 0x334},  {10, 0xFD4}, {11, 0x391},
          {12, 0x50}, {13, 0x6DB}, {14, 0x29}, {15, 0x914}};
}

TEST_F(RadioTest, Zpx6B01) {
  RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
  // Set to 1 beforehand so that the 0 expected after the initialisation proves that the call
  // cleared it.
  adapter_->TxPowerTracking = 1;
  EXPECT_TRUE(HalInitRf(adapter_));
  // The word is 0xBC0 with 6 in the field that starts at bit 3: 8 * 6 = 0x30, which gives 0xBF0.
  // The charge pump case below fills the same field from TXChargePump.
  ExpectRf(bench, Zpx6B01Registers(0xBC0 + 8 * 6));
  EXPECT_EQ(bench.Rf().TunedChannel(), 1u);
  EXPECT_EQ(adapter_->TxPowerTracking, 0);
  EXPECT_EQ(adapter_->RateDependentTxPower, 0);
  ExpectAgc(bench, AgcTable::kFirst, 0x9E, 0x01);
  ExpectBb(bench, BasebandBlock::kOfdm,
           {{0x00, 0x01}, {0x02, 0x62}, {0x06, 0x00}, {0x08, 0x00}, {0x0A, 0x09}, {0x18, 0xEF},
            {0x0F, 0x38}, {0x10, 0x84}, {0x12, 0x20}, {0x13, 0x20}, {0x1E, 0x95}, {0x1F, 0x75},
            {0x26, 0x90}, {0x27, 0x88}});
  // The initial gain (InitialGain 4) comes after the tables: its row in
  // 0x0D, 0x23, 0x1B and 0x1D.
  ExpectBb(bench, BasebandBlock::kOfdm, {{0x0D, 0x33}, {0x23, 0x80}, {0x1B, 0x79}, {0x1D, 0xC5}});
  // The channel's TX power comes last: the CCK filter taps 0x44-0x4B are
  // the row of its (here zero) CCK power byte.
  ExpectBb(bench, BasebandBlock::kCck,
           {{0x00, 0x98}, {0x07, 0x78}, {0x10, 0x9B}, {0x13, 0xD0}, {0x44, 0x18}, {0x4B, 0x02},
            {0x4C, 0x05}});
  EXPECT_EQ(bench.bytes[RegTxAntenna], 3);
  EXPECT_EQ(bench.Stored(RegFrontEnd, 4), 0x15C00002u);
  EXPECT_EQ(bench.Stored(RegAnalogConfig, 4), 0xA8008u);
  EXPECT_EQ(bench.Stored(RegBandConfig, 4), 0x100044u);
  EXPECT_EQ(bench.Stored(RegAnalogParam1, 4), 0xA0000B59u);
  EXPECT_EQ(bench.Stored(RegBasicRates, 2), 0xFFFFu);
  EXPECT_EQ(bench.Stored(RegRfPinsEnable, 2), 0x1BFFu);
  EXPECT_EQ(bench.bytes[RegInterfaceByte], 0x0D);
  // P1: EVM code 0x30 in page 1's 0xFF, page 0 selected again, interrupts
  // unmasked as often as masked.
  EXPECT_EQ(bench.bytes[RegPage1Evm] & 0xF0, 0x30);
  EXPECT_EQ(bench.bytes[RegPageSelect], 0);
  EXPECT_EQ(counts.masked, counts.unmasked);
  EXPECT_EQ(bench.Rejections(), 0u);

  // Powering on must not disturb the synthesizer, so the channel is checked once before and once
  // after the request.
  HalSetRfPowerState(adapter_, RfOn);
  EXPECT_EQ(bench.Rf().PowerState(), RfPower::kOn);
  EXPECT_EQ(bench.Rf().TunedChannel(), 1u);
}

TEST_F(RadioTest, Zpx6B01ByRegistryAndRevision) {
  struct Case {
    const char* name;
    ULONG revision;
    std::function<void(AdapterContext*)> set;
    RfRegisters rf;
    // A skipped write cannot be seen from a value, so registers that a setting leaves out are
    // listed here and checked for not having been written.
    std::vector<unsigned> notWritten;
    BbRegisters ofdm;
    BbRegisters cck;
  };
  // Each row lists only the registers of interest for its setting; the full set is in the test
  // above. CornerChange 1 and 2 turn register 11 from 0x391 into 0x791, and CornerChange 3 leaves
  // out registers 11 to 14 while 10 and 15 are still written. For the charge pumps, TX 3 and RX 5
  // give 0xBC0 + 3 * 8 + 5 = 0xBDD. The 2C and first cut rows share a revision and differ only in
  // b2ndCut.
  const Case cases[] = {
      {"CornerChange 1", kChipRevision01000200, [](AdapterContext* a) { a->CornerChange = 1; },
       {{11, 0x791}, {12, 0x50}, {13, 0x6FB}, {14, 0x29}}, {}, {}, {}},
      {"CornerChange 2", kChipRevision01000200, [](AdapterContext* a) { a->CornerChange = 2; },
       {{11, 0x791}, {14, 0x3E}}, {}, {}, {}},
      {"CornerChange 3", kChipRevision01000200, [](AdapterContext* a) { a->CornerChange = 3; },
       {{10, 0xFD4}, {15, 0x914}}, {11, 12, 13, 14}, {}, {}},
      {"board type 1", kChipRevision01000200, [](AdapterContext* a) { a->BoardType = 1; },
       {{5, 0xBF3}}, {}, {}, {}},
      {"charge pumps", kChipRevision01000200,
       [](AdapterContext* a) { a->TXChargePump = 3, a->RXChargePump = 5; }, {{5, 0xBC0 + 24 + 5}},
       {}, {}, {}},
      {"without PelkorVersion", kChipRevision01000200,
       [](AdapterContext* a) { a->PelkorVersion = 0; }, {{5, 0xBC2}}, {}, {}, {}},
      {"2C", kChipRevision01000100, [](AdapterContext* a) { a->b2ndCut = 1; }, {}, {},
       {{0x0A, 0x06}, {0x18, 0x6F}, {0x0F, 0x20}, {0x10, 0x04}, {0x12, 0x00}, {0x1E, 0x95},
        {0x1F, 0x55}, {0x27, 0x08}},
       {{0x07, 0xD8}, {0x13, 0x98}}},
      {"first cut", kChipRevision01000100, nullptr, {}, {},
       {{0x0F, 0x28}, {0x12, 0x00}, {0x1E, 0x90}, {0x1F, 0x34}, {0x27, 0x88}}, {}},
      {"registry switches off", kChipRevision01000200,
       [](AdapterContext* a) {
         // Against the full run above, most of these switches show up as single bits: OFDM 0x18,
         // 0x10, 0x27 and 0x26 lose bit 7 (0xEF to 0x6F, for example), CCK 0x13 loses bit 6 and
         // CCK 0x10 gains it.
         a->AGCmode = 0, a->SamplingPhase = 0, a->FastFalseAlarm = 0, a->CCKFastFalseAlarm = 0;
         a->RXAntenna = 1, a->InterfaceDebugMode = 5;
       },
       {}, {}, {{0x0A, 0x06}, {0x18, 0x6F}, {0x10, 0x04}, {0x27, 0x08}, {0x26, 0x10}},
       {{0x13, 0x90}, {0x10, 0xDB}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioFunction& bench = Board(RfZpx6B01, c.revision);
    // The first cut row has no setter, and calling an empty std::function would throw.
    if (c.set) c.set(adapter_);
    HalInitRf(adapter_);
    ExpectRf(bench, c.rf);
    for (unsigned reg : c.notWritten) EXPECT_FALSE(bench.Rf().RegisterWritten(reg)) << reg;
    ExpectBb(bench, BasebandBlock::kOfdm, c.ofdm);
    ExpectBb(bench, BasebandBlock::kCck, c.cck);
    // On this chip type debug mode 5 leaves the interface byte at 0x0D, whereas the MAX2825 run
    // above expects 0x3E in that mode.
    if (adapter_->InterfaceDebugMode == 5) {
      EXPECT_EQ(bench.bytes[RegInterfaceByte], 0x0D);
    }
    EXPECT_EQ(bench.Rejections(), 0u);
    Again();
  }
}

TEST_F(RadioTest, Zpx6B01v2) {
  // Both passes expect success and the same end state, so a calibration that is not reported as
  // done must neither fail the initialisation nor change what it leaves.
  for (bool calibrated : {false, true}) {
    SCOPED_TRACE(calibrated);
    RadioFunction& bench = Board(RfZpx6B01v2, kChipRevision01000200);
    // The cast is not checked at run time and relies on Board() having built the second-version
    // model for this type. The flag has to be set before the initialisation for it to have an
    // effect there.
    static_cast<machine::Zpx6B01v2Model&>(bench.Rf()).SetCalibrationDone(calibrated);
    EXPECT_TRUE(HalInitRf(adapter_));
    // Register 15 ends at all ones (the register argument 0xFF names it).
    ExpectRf(bench, {{0, 0x2BF}, {1, 95},    {2, 0x44D},  {3, 0x002},  {4, 0x8C3},  {5, 0x004},
                     {6, 0xE6},  {7, 0x82A}, {8, 0x3F},   {9, 0x335},  {10, 0x9D4}, {11, 0x7BB},
                     {12, 0x850}, {13, 0xCDF}, {14, 0x2B}, {15, 0xFFF}});
    // Unlike the first version, the model derives no channel after this initialisation, although
    // register 7 has been written.
    EXPECT_FALSE(bench.Rf().TunedChannel().has_value());
    EXPECT_EQ(adapter_->TxPowerTracking, 0);
    ExpectAgc(bench, AgcTable::kFirst, 0x9C, 0x02);
    ExpectBb(bench, BasebandBlock::kOfdm,
             {{0x11, 0x06}, {0x1E, 0xB3}, {0x23, 0x80}, {0x26, 0x90}, {0x27, 0x88}});
    // The initial gain's row (InitialGain 4) after the tables.
    ExpectBb(bench, BasebandBlock::kOfdm, {{0x0D, 0x33}, {0x21, 0x17}, {0x1B, 0x11}, {0x1D, 0xC5}});
    ExpectBb(bench, BasebandBlock::kCck,
             {{0x10, 0x9B}, {0x13, 0xD0}, {0x41, 0x8A}, {0x44, 0x36}, {0x4A, 0x09}, {0x4B, 0x04}});
    // The first version expects 0xA8008 here; the two words differ in bit 17 alone.
    EXPECT_EQ(bench.Stored(RegAnalogConfig, 4), 0x88008u);
    EXPECT_EQ(bench.Stored(RegRfPinsEnable, 2), 0x1BFFu);
    EXPECT_EQ(bench.Rejections(), 0u);
    HalSetRfPowerState(adapter_, RfOn);
    EXPECT_EQ(bench.Rf().PowerState(), RfPower::kOn);
    Again();
  }
}

TEST_F(RadioTest, Zpx6B02) {
  struct Case {
    const char* name;
    ULONG revision;
    UCHAR b2ndCut;
    UCHAR mode;
    BbRegisters ofdm;
    BbRegisters cck;
    ULONG frontEnd, band, analog;
    ULONG powerWord;
  };
  // The rows pair each of three chip cuts with both bands. The front-end, analog and power words
  // follow the band alone, so the 2.4 GHz row in mode B expects the same three as the rows in mode
  // G. The band word also depends on the cut: 0x10084 and 0x10040 on 2C, against 0x100084 and
  // 0x100040 on the others.
  const Case cases[] = {
      {"5 GHz", kChipRevision01000200, 0, kWirelessMode5GHz,
       {{0x00, 0x00}, {0x01, 0x02}, {0x0C, 0x41}, {0x0F, 0x38}, {0x19, 0x19}, {0x23, 0x65},
        {0x24, 0xC0}, {0x27, 0x88}},
       {{0x13, 0x90}}, 0x3DC00080, 0x100084, 0xF2205, 0x447},
      {"2.4 GHz", kChipRevision01000200, 0, kWirelessModeG,
       {{0x00, 0x01}, {0x0C, 0x01}, {0x19, 0x25}, {0x23, 0x70}, {0x24, 0x70}},
       {{0x13, 0xD0}}, 0x3DC00002, 0x100040, 0x82205, 0x47},
      {"5 GHz 2C", kChipRevision01000100, 1, kWirelessMode5GHz,
       {{0x01, 0x82}, {0x1C, 0x04}, {0x27, 0x10}},
       {{0x13, 0x90}}, 0x3DC00080, 0x10084, 0xF2205, 0x447},
      {"2.4 GHz 2C", kChipRevision01000100, 1, kWirelessModeB,
       {{0x00, 0x01}, {0x0C, 0x01}, {0x25, 0x10}},
       {{0x13, 0x90}}, 0x3DC00002, 0x10040, 0x82205, 0x47},
      {"5 GHz first cut", kChipRevision01000100, 0, kWirelessMode5GHz,
       {{0x1C, 0x84}, {0x25, 0x00}, {0x27, 0x88}},
       {}, 0x3DC00080, 0x100084, 0xF2205, 0x447},
      {"2.4 GHz first cut", kChipRevision01000100, 0, kWirelessModeG,
       {{0x00, 0x01}, {0x1C, 0x84}, {0x25, 0x10}, {0x27, 0x88}},
       {}, 0x3DC00002, 0x100040, 0x82205, 0x47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioFunction& bench = Board(RfZpx6B02, c.revision);
    adapter_->b2ndCut = c.b2ndCut;
    adapter_->CurrentWirelessMode = c.mode;
    adapter_->DIG = 1;
    EXPECT_TRUE(HalInitRf(adapter_));
    ExpectAgc(bench, AgcTable::kSecond, 0x01, 0x2A);
    ExpectBb(bench, BasebandBlock::kOfdm, c.ofdm);
    // Gain index 1's row of the band after the OFDM table.
    ExpectBb(bench, BasebandBlock::kOfdm,
             {{0x0D, 0x43}, {0x21, 0x17}, {0x1B, c.mode == kWirelessMode5GHz ? 0x7B : 0x7A},
              {0x1D, 0xB5}});
    ExpectBb(bench, BasebandBlock::kCck, c.cck);
    // These CCK values are expected in the 5 GHz rows too, so the CCK table is loaded whichever
    // band is in use.
    ExpectBb(bench, BasebandBlock::kCck,
             {{0x00, 0x98}, {0x04, 0x18}, {0x06, 0xDC}, {0x43, 0x18}, {0x44, 0x2B}, {0x47, 0x15},
              {0x4B, 0x00}});
    EXPECT_EQ(bench.Stored(RegFrontEnd, 4), c.frontEnd);
    EXPECT_EQ(bench.Stored(RegBandConfig, 4), c.band);
    EXPECT_EQ(bench.Stored(RegAnalogConfig, 4), c.analog);
    EXPECT_EQ(bench.bytes[RegTiming], 0x22);
    EXPECT_EQ(bench.bytes[RegInterfaceByte], 0x08);
    EXPECT_EQ(bench.Stored(RegRfPinsEnable, 2), 0x1FFFu);
    // Whatever InitialGain says: gain index 1, CCK level 2.
    EXPECT_EQ(adapter_->InitialGainIndex, 1);
    EXPECT_EQ(adapter_->CckCsLevel, 2);
    EXPECT_EQ(adapter_->DualBandInUse, 1);
    EXPECT_EQ(adapter_->CurrentAntenna, 0);
    EXPECT_EQ(bench.Rejections(), 0u);
    HalSetRfPowerState(adapter_, RfOn);
    // Register 1 is read only after the power-on, because its expected word belongs to the on
    // state. At 5 GHz it is the 2.4 GHz word plus 0x400: 0x47 becomes 0x447.
    EXPECT_EQ(bench.Rf().Register(1), c.powerWord);
    EXPECT_EQ(bench.Rf().PowerState(), RfPower::kOn);
    Again();
  }
}

// Types without an initialisation of their own: the RX configuration and
// the 3-wire mode (GCT and RFMD2 record theirs); of the RF chip only the
// mode word in register 5 is written (b/g: 0x1864).
TEST_F(RadioTest, OtherTypesCaptureTheThreeWireMode) {
  struct Case {
    UCHAR type;
    UCHAR captured;
  };
  // Rows with 3 take the mode from the power-save configuration byte seeded below. The rows with 0
  // and 1 expect a value of their own that differs from the seeded bits.
  for (const Case& c : {Case{RfRfmd, 3}, Case{RfPhilips, 3}, Case{RfGct, 0}, Case{RfRfmd2, 1},
                        Case{RfMaxim2822, 3}}) {
    RadioFunction& bench = Board(c.type, kChipRevision00000100);
    // The low two bits of 0x23 are 3, the mode to be captured. Bit 5 is set as well, to show that
    // the capture takes no more than those two bits.
    bench.bytes[RegPowerSaveConfig] = 0x23;
    bench.bytes[RegRxConfig] = 0x40;
    adapter_->CWLimit8 = 0;
    EXPECT_TRUE(HalInitRf(adapter_));
    EXPECT_EQ(adapter_->ThreeWireModeBits, c.captured) << int(c.type);
    EXPECT_EQ(bench.bytes[RegRxConfig], 0x40);
    // The count comes from the model because the bound depends on the chip fitted. The comparison
    // works both ways: register 5 must have been written and the others must not.
    for (unsigned reg = 0; reg < bench.Rf().RegisterCount(); ++reg) {
      EXPECT_EQ(bench.Rf().RegisterWritten(reg), reg == 5) << int(c.type) << ", register " << reg;
    }
    EXPECT_EQ(bench.Rf().Register(5), 0x1864u);
    Again();
  }
}

}  // namespace
}  // namespace hal_testing
