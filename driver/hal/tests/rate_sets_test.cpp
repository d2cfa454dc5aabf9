// Rate sets: the adapter's own set from the RateSetting values, the split
// into the Supported and Extended Supported Rates elements, the rates a
// set gives in each wireless mode, and the basic-rate and response-rate
// registers a set programs (read back from the card's I/O window).
#include <gtest/gtest.h>

#include <vector>

#include "driver/hal/rate/rate_state.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

constexpr uint32_t RegBasicRates = 0x2C;
constexpr uint32_t RegResponseRate = 0x34;

// 802.11b/g: the four CCK rates basic, the eight OFDM rates not.
const std::vector<UCHAR> kMixedSet = {0x82, 0x84, 0x8B, 0x96, 12, 18, 24, 36, 48, 72, 96, 108};

class RateSetsTest : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    function = &Board(1, 0x00000200);
  }
  RadioFunction* function = nullptr;
};

TEST_F(RateSetsTest, SplitIntoSupportedAndExtendedRatesByMode) {
  struct Case {
    const char* why;
    UCHAR mode;
    std::vector<UCHAR> rates, supported, extended;
  } const cases[] = {
      {"802.11b/g: the CCK rates first, the OFDM rates in the extension", kWirelessModeG, kMixedSet,
       {0x82, 0x84, 0x8B, 0x96}, {12, 18, 24, 36, 48, 72, 96, 108}},
      {"802.11b/g keeps the source order", kWirelessModeG, {108, 0x82, 12, 0x96},
       {0x82, 0x96}, {108, 12}},
      {"802.11b: every rate in Supported Rates", kWirelessModeB, {0x82, 0x84, 11, 22}, {0x82, 0x84, 11, 22}, {}},
      {"5 GHz: every rate in Supported Rates", kWirelessMode5GHz, {0x8C, 18, 0x98, 36}, {0x8C, 18, 0x98, 36}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    UCHAR supported[16] = {}, extended[16] = {};
    ULONG ns = 99, ne = 99;
    HalSplitRateSet(adapter_, c.mode, c.rates.data(), c.rates.size(), supported, &ns, extended, &ne);
    EXPECT_EQ(std::vector<UCHAR>(supported, supported + ns), c.supported);
    EXPECT_EQ(std::vector<UCHAR>(extended, extended + ne), c.extended);
  }
  ULONG ns = 99, ne = 99;
  HalSplitRateSet(adapter_, kWirelessModeB, nullptr, 4, nullptr, &ns, nullptr, &ne);
  EXPECT_EQ(ns + ne, 0u) << "no source clears both elements";
}

TEST_F(RateSetsTest, ChoicesOfASetInEachMode) {
  struct Case {
    const char* why;
    UCHAR mode;
    std::vector<UCHAR> rates;
    UCHAR highest, lowest, lastBasic, firstBasic, secondBasic, lastCck, lastOfdm;
  } const cases[] = {
      {"802.11b/g mixed set", kWirelessModeG, kMixedSet, 108, 2, 22, 2, 4, 22, 0},
      {"the same set in 802.11b: OFDM rates are not valid", kWirelessModeB, kMixedSet, 22, 2, 22, 2, 4, 22, 0},
      {"the same set at 5 GHz: no basic rate is valid", kWirelessMode5GHz, kMixedSet, 108, 12, 0, 0, 0, 22, 0},
      {"{2, 4} at 5 GHz: nothing valid", kWirelessMode5GHz, {2, 4}, 0, 0, 0, 0, 0, 0, 0},
      {"OFDM basic rates", kWirelessModeG, {0x8C, 18, 0x98, 0xB0, 108}, 108, 12, 48, 12, 24, 0, 48},
      {"the empty set", kWirelessModeG, {}, 0, 0, 0, 0, 0, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const UCHAR* r = c.rates.data();
    const ULONG n = c.rates.size();
    EXPECT_EQ(HalGetHighestRate(adapter_, c.mode, r, n), c.highest);
    EXPECT_EQ(HalGetLowestRate(adapter_, c.mode, r, n), c.lowest);
    EXPECT_EQ(HalGetLastBasicRate(adapter_, c.mode, r, n), c.lastBasic);
    EXPECT_EQ(HalGetFirstBasicRate(adapter_, c.mode, r, n), c.firstBasic);
    EXPECT_EQ(HalGetSecondBasicRate(adapter_, c.mode, r, n), c.secondBasic);
    EXPECT_EQ(HalGetLastCckBasicRate(r, n), c.lastCck);
    EXPECT_EQ(HalGetLastOfdmBasicRate(r, n), c.lastOfdm);
  }
  const std::vector<UCHAR> tooMany(128, 0x96);
  EXPECT_EQ(HalGetHighestRate(adapter_, kWirelessModeB, tooMany.data(), tooMany.size()), 0)
      << "a count above 127 holds nothing";
}

TEST_F(RateSetsTest, OwnSetFromTheRateSettings) {
  // 1 Mb/s basic, 2 Mb/s offered, 5.5 Mb/s not offered, the rest basic by
  // default; 9 and 54 Mb/s not offered.
  adapter_->RateSetting1 = 2;
  adapter_->RateSetting2 = 1;
  adapter_->RateSetting5_5 = 0;
  adapter_->RateSetting11 = 2;
  for (UCHAR* s : {&adapter_->RateSetting6, &adapter_->RateSetting12, &adapter_->RateSetting18,
                   &adapter_->RateSetting24, &adapter_->RateSetting36, &adapter_->RateSetting48}) {
    *s = 1;
  }
  adapter_->RateSetting9 = 0;
  adapter_->RateSetting54 = 0;
  EXPECT_EQ(HalBuildSupportedRates(adapter_, kWirelessModeB), 3u);
  EXPECT_EQ(std::vector<UCHAR>(adapter_->SupportedRates, adapter_->SupportedRates + 3),
            (std::vector<UCHAR>{0x82, 4, 0x96}));
  EXPECT_EQ(HalBuildSupportedRates(adapter_, kWirelessModeG), 9u);
  EXPECT_EQ(std::vector<UCHAR>(adapter_->SupportedRates, adapter_->SupportedRates + 9),
            (std::vector<UCHAR>{0x82, 4, 0x96, 12, 24, 36, 48, 72, 96}));
  EXPECT_EQ(HalBuildSupportedRates(adapter_, kWirelessMode5GHz), 6u);

  // Filtering a BSS's set by the same settings, in place.
  UCHAR bss[] = {0x82, 0x84, 0x8B, 0x96, 18, 0x98, 108, 36};
  EXPECT_EQ(HalFilterRateSetBySettings(adapter_, bss, 8, FALSE), 5u);
  EXPECT_EQ(std::vector<UCHAR>(bss, bss + 8), (std::vector<UCHAR>{0x82, 0x84, 0x96, 0x98, 36, 0, 0, 0}));
  UCHAR basic[] = {0x82, 0x84, 0x96, 0x98};
  EXPECT_EQ(HalFilterRateSetBySettings(adapter_, basic, 4, TRUE), 2u) << "only rates configured basic";
  EXPECT_EQ(std::vector<UCHAR>(basic, basic + 4), (std::vector<UCHAR>{0x82, 0x96, 0, 0}));
}

TEST_F(RateSetsTest, AppliedSetProgramsRateWordsAndRegisters) {
  struct Case {
    const char* why;
    UCHAR mode;
    bool ap;
    std::vector<UCHAR> rates;
    USHORT lowest, basic, management, second;
    uint32_t bitmap, response;
  } const cases[] = {
      // Bits 0-3 the basic CCK rates, 4-8 the mandatory OFDM rates though
      // not basic, 15 always; response: 24 Mb/s (index 8) high, 1 Mb/s low.
      {"802.11b/g mixed set", kWirelessModeG, false, kMixedSet, 2, 22, 2, 4, 0x81FF, 0x80},
      // 11 Mb/s (index 3) high, 1 Mb/s low; no 9 Mb/s bit in 802.11b.
      {"802.11b", kWirelessModeB, false, {0x82, 0x84, 11, 0x96}, 2, 22, 2, 4, 0x800B, 0x30},
      // Nothing valid: the 5 GHz default rate 6 Mb/s (index 4) everywhere.
      {"{2, 4} at 5 GHz", kWirelessMode5GHz, false, {2, 4}, 12, 12, 12, 12, 0x8020, 0x84},
      // Basic 6 and 12 Mb/s (indices 4 and 6) and the 9 Mb/s bit.
      {"access point at 5 GHz: management at 9 Mb/s", kWirelessMode5GHz, true, {0x8C, 18, 0x98}, 12, 24, 18,
       24, 0x8070, 0x85},
      {"access point in 802.11b/g: management at 1 Mb/s", kWirelessModeG, true, {0x8C, 18, 0x98}, 12, 24, 2,
       24, 0x8070, 0x80},
      {"the same set as a station: management at 6 Mb/s", kWirelessModeG, false, {0x8C, 18, 0x98}, 12, 24, 12,
       24, 0x8070, 0x84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    adapter_->CurrentWirelessMode = c.mode;
    adapter_->WirelessMode = c.mode;
    adapter_->ActingAsAp = c.ap ? 1 : 0;
    HalApplyRateSet(adapter_, c.mode, c.rates.data(), c.rates.size());
    EXPECT_EQ(adapter_->LowestRate, c.lowest);
    EXPECT_EQ(adapter_->BasicRate, c.basic);
    EXPECT_EQ(adapter_->ManagementRate, c.management);
    EXPECT_EQ(adapter_->SecondBasicRate, c.second);
    EXPECT_EQ(function->Stored(RegBasicRates, 2), c.bitmap);
    EXPECT_EQ(adapter_->BasicRateBitmap, c.bitmap);
    EXPECT_EQ(function->Stored(RegResponseRate, 1), c.response);
    EXPECT_EQ(adapter_->ResponseRateMirror, c.response);
  }
}

// 802.11's rule for a control response: the highest rate of the BSS's basic
// rate set not above the answered frame's rate and of its modulation
// (DSSS/CCK or OFDM); when the set has none, the highest mandatory rate of
// that modulation (1, 2, 5.5, 11; 6, 12, 24 Mb/s) not above it. Rates in
// 500 kb/s units, bit 7 marking a basic rate.
TEST_F(RateSetsTest, ResponseBasicRateIsTheHighestBasicRateNotAboveTheFrameOfItsModulation) {
  // Basic: 1, 2, 5.5, 11, 6 and 12 Mb/s; 9 and 18 Mb/s offered only.
  const std::vector<UCHAR> mixed = {0x82, 0x84, 0x8B, 0x96, 0x8C, 18, 0x98, 36};
  // Basic: 1 and 2 Mb/s; every OFDM rate offered only.
  const std::vector<UCHAR> cckBasic = {0x82, 0x84, 0x0B, 0x16, 12, 18, 24, 36, 48, 72, 96, 108};
  struct Case {
    const char* why;
    std::vector<UCHAR> rates;
    UCHAR rate, expected;
  } const cases[] = {
      {"54 Mb/s: 12 Mb/s, the highest OFDM basic rate", mixed, 108, 24},
      {"9 Mb/s: 6 Mb/s, 12 Mb/s is above it", mixed, 18, 12},
      {"6 Mb/s: itself, it is basic", mixed, 12, 12},
      {"5.5 Mb/s: itself, never an OFDM rate", mixed, 11, 11},
      {"1 Mb/s: itself", mixed, 2, 2},
      {"11 Mb/s over 1 and 2 Mb/s basic: 2 Mb/s", cckBasic, 22, 4},
      {"24 Mb/s with no OFDM basic rate: the mandatory 24 Mb/s", cckBasic, 48, 48},
      {"18 Mb/s with no OFDM basic rate: the mandatory 12 Mb/s", cckBasic, 36, 24},
      {"54 Mb/s, the empty set: the mandatory 24 Mb/s", {}, 108, 48},
      {"2 Mb/s, the empty set: itself, mandatory", {}, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(HalGetResponseBasicRate(c.rates.data(), c.rates.size(), c.rate), c.expected);
  }
}

TEST_F(RateSetsTest, OfdmRatesOfABssAndTheMandatoryRates) {
  struct Case {
    std::vector<UCHAR> rates;
    bool ofdm;
  } const cases[] = {
      {{0x82, 0x84, 0x8B, 0x96}, false}, {{0x82, 0x84, 0x8B, 0x96, 0x8C}, true}, {{0x82, 44}, false},
      {{23}, true},  {{43}, true},  {{45}, true}, {{0xFF}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(HalRatesHaveOfdm(c.rates.data(), c.rates.size()) != 0, c.ofdm);
  adapter_->CurrentWirelessMode = kWirelessModeG;
  EXPECT_TRUE(HalIsMandatoryOfdmRate(adapter_, 48));
  EXPECT_FALSE(HalIsMandatoryOfdmRate(adapter_, 72));
  adapter_->CurrentWirelessMode = kWirelessMode5GHz;
  EXPECT_FALSE(HalIsMandatoryOfdmRate(adapter_, 48));
}

TEST_F(RateSetsTest, PhyDefaults) {
  adapter_->AutoRateFallbackStep = 2;
  adapter_->PreambleMode = 3;
  adapter_->UnclaimedInterrupts = 9;
  adapter_->DigLowSignal = 1;
  adapter_->DeadZoneState = 2;
  adapter_->DeadZoneRetryRatio = 70;
  adapter_->ProtectionMode = 2;
  adapter_->BbRegister1LowBits = 5;
  adapter_->Register99LowBits = 7;
  adapter_->EepromCckTxPower[13] = 9;
  adapter_->CckTxPower[0] = 9;
  adapter_->EepromOfdmTxPower[161] = 9;
  adapter_->OfdmTxPower[36] = 9;
  HalInitPhyDefaults(adapter_);
  EXPECT_EQ(adapter_->DigLowSignal, 0);
  EXPECT_EQ(adapter_->FalseAlarmLow, 37u);
  EXPECT_EQ(adapter_->FalseAlarmHigh, 512u);
  EXPECT_EQ(adapter_->DeadZoneState, 0);
  EXPECT_EQ(adapter_->DeadZoneRetryRatio, 20u);
  EXPECT_EQ(adapter_->ProtectionMode, 0);
  EXPECT_EQ(adapter_->BbRegister1LowBits, 0);
  EXPECT_EQ(adapter_->Register99LowBits, 0);
  EXPECT_EQ(adapter_->EepromCckTxPower[13], 0);
  EXPECT_EQ(adapter_->CckTxPower[0], 0);
  EXPECT_EQ(adapter_->EepromOfdmTxPower[161], 0);
  EXPECT_EQ(adapter_->OfdmTxPower[36], 0);
  EXPECT_EQ(adapter_->FallbackStepValue, 4);
  EXPECT_EQ(adapter_->BasicRateBitmap, 0xFFFF);
  EXPECT_EQ(adapter_->ResponseRateMirror, 0xB4);
  EXPECT_EQ(adapter_->LastCckBasicRate, 2);
  EXPECT_EQ(adapter_->LastOfdmBasicRate, 12);
  EXPECT_EQ(adapter_->PreambleState, 3);
  EXPECT_EQ(adapter_->SignalStrength, -1);
  EXPECT_EQ(adapter_->UnclaimedInterrupts, 0);
}

}  // namespace
}  // namespace hal_testing
