// The NIC start against the chip model: after MpStartNic the chip holds the
// station address, the RX and TX configuration, the ring bases, a key table
// with exactly the default keys, the fixed set-up values with the
// configuration writes locked again, and the engines running; the radio is
// on or off by the settings; a reset keeps the beacon ring and the network
// type and restores the basic rates.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "driver/hal/rate/rate_state.h"
#include "driver/miniport/core/cipher_state.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/tests/card_fixture.h"
#include "machine/chip/chip_registers.h"

namespace {

namespace chip = machine::chip;

constexpr std::array<UCHAR, 6> kAddress = {0x00, 0x0E, 0x2E, 0x12, 0x34, 0x56};

class NicStartTest : public miniport_testing::CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    std::memcpy(adapter_->CurrentAddress, kAddress.data(), kAddress.size());
    adapter_->RfChipType = RfMaxim2825;
    adapter_->RxRingStartPhysical = 0x00123400;
    adapter_->TxLowQueue.StartPhysical = 0x00200000;
    adapter_->TxNormalQueue.StartPhysical = 0x00210000;
    adapter_->TxHighQueue.StartPhysical = 0x00220000;
    adapter_->BeaconRing.StartPhysical = 0x00230000;
    // A rate set of 1 and 2 Mb/s basic, 5.5 and 11 Mb/s, as the rate code
    // keeps its basic rates and writes them to the chip.
    const UCHAR rates[] = {0x82, 0x84, 0x0B, 0x16};
    HalSetBasicRateBitmap(adapter_, 2, rates, sizeof rates);
    rateSetWord_ = Stored(chip::kRegBasicRates);
  }
  uint32_t Stored(uint32_t offset) { return Chip().Stored(offset); }
  uint32_t rateSetWord_ = 0;
};

TEST_F(NicStartTest, ChipRunsWithAddressRingsAndConfiguration) {
  adapter_->EncAlgorithm = 6;  // no encryption
  adapter_->TxCompletion.Frames = 5;
  adapter_->BeaconInterruptsA = 3;
  ASSERT_EQ(MpStartNic(adapter_), NDIS_STATUS_SUCCESS);

  EXPECT_EQ(Chip().SoftResets(), 1u);
  EXPECT_EQ(Stored(chip::kRegMacAddress0), 0x122E0E00u);
  EXPECT_EQ(Stored(chip::kRegMacAddress4), 0x5634u);
  EXPECT_EQ(Stored(chip::kRegCommand), 0x0Cu);
  EXPECT_EQ(Stored(chip::kRegRxRing), 0x00123400u);
  EXPECT_EQ(Stored(chip::kRegTxLowRing), 0x00200000u);
  EXPECT_EQ(Stored(chip::kRegTxNormalRing), 0x00210000u);
  EXPECT_EQ(Stored(chip::kRegTxHighRing), 0x00220000u);
  EXPECT_EQ(Stored(chip::kRegBeaconRing), 0x00230000u);
  EXPECT_EQ(Stored(chip::kRegNetworkType), 0u);
  // The soft reset clears the register; the start writes the rate set's.
  EXPECT_EQ(rateSetWord_ & 0x3u, 0x3u);  // 1 and 2 Mb/s, indices 0 and 1
  EXPECT_EQ(Stored(chip::kRegBasicRates), rateSetWord_);
  EXPECT_EQ(Stored(chip::kRegMiscEC), 0x3Fu);
  EXPECT_EQ(Stored(chip::kRegMiscF4), 0xFFFFu);
  EXPECT_EQ(Stored(chip::kRegMisc52) & 0x21u, 0x21u);
  EXPECT_EQ(Stored(chip::kRegMisc53) & 0x30u, 0x30u);
  EXPECT_FALSE(Chip().ConfigWritesEnabled());
  EXPECT_EQ(adapter_->TxConfigMode, 3u);
  EXPECT_EQ(adapter_->DevicePowerState, kDevicePowerD0);
  EXPECT_EQ(adapter_->QueriedPowerState, kDevicePowerD0);
  EXPECT_EQ(adapter_->TxCompletion.Frames, 0u);
  EXPECT_EQ(adapter_->BeaconInterruptsA, 0u);
  // Every entry cleared (no encryption: key type 4), no key in use.
  for (unsigned e = 0; e < 16; ++e)
    EXPECT_EQ(Chip().Keys().Word(e, 0), 0x8000u | 4 << 2 | (e & 3)) << "entry " << e;
  EXPECT_EQ(Stored(chip::kRegSecurityConfig), 0x06u);
  EXPECT_TRUE(kernel::ErrorLog().empty());
}

TEST_F(NicStartTest, ReceiveConfigurationWord) {
  struct Case {
    USHORT earlyRx;
    UCHAR crcErrors, control, cwLimit8;
    ULONG boardBits;
    uint32_t word;
  };
  const Case cases[] = {
      // 0x1014170E | 0x00080000 | 7 << 13 | 0x20000000 | 0x80000000
      {7, 0, 1, 0, 0x20000000, 0xB01CF70E},
      // 0x1014170E | 0x20 | 4 << 13 | 0x40000000
      {4, 1, 0, 0, 0x40000000, 0x5014972E},
      {0, 0, 0, 1, 0, 0x1014170E},
  };
  for (const Case& c : cases) {
    adapter_->EarlyRxThreshold = c.earlyRx;
    adapter_->AcceptCRC32ErrorPacket = c.crcErrors;
    adapter_->AcceptACF = c.control;
    adapter_->CWLimit8 = c.cwLimit8;
    adapter_->RxConfigBoardBits = c.boardBits;
    // The MAC configuration alone: the RF initialisation of the start
    // rewrites the register from the kept word afterwards.
    ASSERT_EQ(MpProgramMacConfig(adapter_), 0u);
    EXPECT_EQ(adapter_->RxConfigWord, c.word);
    EXPECT_EQ(Stored(chip::kRegRxConfig) & ~chip::kRxConfigEeprom93C56, c.word | c.cwLimit8)
        << "early RX " << c.earlyRx;
  }
}

TEST_F(NicStartTest, RadioOnOrOffBySettings) {
  struct Case {
    UCHAR rfOff, boardType;
    RfPowerStateValue state;
  };
  for (const Case c : {Case{0, 0, RfOn}, Case{1, 0, RfOff}, Case{1, 2, RfOff}}) {
    adapter_->RFOff = c.rfOff;
    adapter_->BoardType = c.boardType;
    ASSERT_EQ(MpStartNic(adapter_), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(adapter_->RfPowerState, c.state) << "RFOff " << int(c.rfOff);
    EXPECT_EQ(adapter_->RFOff, c.rfOff);
    EXPECT_EQ(adapter_->LastSwitchState, 1);  // a board without a switch input
  }
}

TEST_F(NicStartTest, ResetKeepsBeaconRingAndNetworkTypeAndRestoresBasicRates) {
  ASSERT_EQ(MpStartNic(adapter_), NDIS_STATUS_SUCCESS);
  Chip().Write(chip::kRegNetworkType, 2, 1);
  adapter_->BeaconRing.StartPhysical = 0x00990000;
  adapter_->SavedBasicRates = 0x0153;
  adapter_->ResetActive = 1;
  ASSERT_EQ(MpStartNic(adapter_), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Stored(chip::kRegNetworkType), 2u);
  EXPECT_EQ(Stored(chip::kRegBeaconRing), 0x00230000u);
  EXPECT_EQ(Stored(chip::kRegBasicRates), 0x0153u);
  EXPECT_EQ(Stored(chip::kRegMacAddress0), 0x122E0E00u);
  EXPECT_EQ(Stored(chip::kRegCommand), 0x0Cu);
}

TEST_F(NicStartTest, RadioSwitchInputBitByTheSwitchPin) {
  for (const UCHAR pin : {UCHAR(1), UCHAR(0)}) {
    Chip().Write(chip::kRegGpioEnable, 0xFF, 1);
    adapter_->SwitchPinByte = pin;
    ASSERT_EQ(MpStartNic(adapter_), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Stored(chip::kRegGpioEnable), pin == 1 ? 0xDFu : 0xBFu);
  }
}

}  // namespace
