// The NIC start as the chip model sees it on a card brought up through the
// driver's initialise handler, with the board's EEPROM and the registry
// settings of each case: the chip holds the station address, the RX
// configuration, the ring bases, the fixed set-up values with the
// configuration writes locked again, and the engines running; the radio is
// on or off by the settings; a reset NDIS asks for keeps the beacon ring
// and the network type of a running IBSS, restores the basic rates and
// leaves a key table with exactly the default keys.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <string>

#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/chip/chip_registers.h"
#include "machine/rf/rf_model.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace {

namespace chip = machine::chip;
using miniport_testing::Query;
using miniport_testing::Set;
using miniport_testing::UlongBytes;

constexpr std::array<uint8_t, 6> kAddress = {0x00, 0x0E, 0x2E, 0x12, 0x34, 0x56};
constexpr uint32_t kRingAlignment = 256;

class NicStartTest : public miniport_testing::StartedCardFixture {
 protected:
  // A card of the board data with the registry settings given, started
  // (the start's survey is not waited for: the chip is set up by then).
  void StartWith(machine::BoardData board, const std::map<std::string, DWORD>& settings = {},
                 machine::ChipStraps straps = {}, bool ndis50 = false) {
    for (const auto& [name, value] : settings) SetDword(name.c_str(), value);
    PlugCard(board, machine::kDefaultCardIdentity, straps);
    ASSERT_EQ(Start({.ndis50 = ndis50, .awaitSurvey = false}), NDIS_STATUS_SUCCESS);
  }
  static machine::BoardData Board() {
    machine::BoardData board = machine::DefaultBoardData();
    board.stationAddress = kAddress;
    return board;
  }
  void ResetCard() {
    BOOLEAN addressing = FALSE;
    ASSERT_EQ(kernel::ResetMiniport(miniport_, &addressing), NDIS_STATUS_SUCCESS);
  }
};

TEST_F(NicStartTest, ChipRunsWithAddressRingsAndConfiguration) {
  StartWith(Board());
  machine::ChipModel& c = card_->Chip();
  EXPECT_GE(c.SoftResets(), 1u);
  EXPECT_EQ(Stored(chip::kRegMacAddress0), 0x122E0E00u);
  EXPECT_EQ(Stored(chip::kRegMacAddress4), 0x5634u);
  EXPECT_EQ(Stored(chip::kRegCommand), 0x0Cu);
  // Every ring has its own base, each transmit ring on a 256-byte boundary.
  const uint32_t tx[] = {Stored(chip::kRegTxLowRing), Stored(chip::kRegTxNormalRing),
                         Stored(chip::kRegTxHighRing), Stored(chip::kRegBeaconRing)};
  std::set<uint32_t> bases(std::begin(tx), std::end(tx));
  bases.insert(Stored(chip::kRegRxRing));
  EXPECT_EQ(bases.size(), 5u);
  EXPECT_EQ(bases.count(0), 0u);
  for (uint32_t base : tx) EXPECT_EQ(base % kRingAlignment, 0u) << std::hex << base;
  EXPECT_EQ(Stored(chip::kRegNetworkType), 0u);
  EXPECT_EQ(Stored(chip::kRegMiscEC), 0x3Fu);
  EXPECT_EQ(Stored(chip::kRegMiscF4), 0xFFFFu);
  EXPECT_EQ(Stored(chip::kRegMisc52) & 0x21u, 0x21u);
  EXPECT_EQ(Stored(chip::kRegMisc53) & 0x30u, 0x30u);
  EXPECT_FALSE(c.ConfigWritesEnabled());
  EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOn);
  EXPECT_TRUE(kernel::ErrorLog().empty());
}

// No encryption (code 6) through the vendor OID, then a reset: the start
// it runs clears every entry (key type 4) and no key is in use. The
// security register is 0 with the registry's "no WEP" (DataEncAlg 1);
// with 40-bit WEP configured (and no key text) the chip encrypts and
// decrypts (bits 1 and 2).
TEST_F(NicStartTest, AResetWithoutACipherLeavesOnlyClearedKeyEntries) {
  for (const auto& [dataEncAlg, security] : {std::pair<DWORD, uint32_t>{1, 0x00}, {2, 0x06}}) {
    SCOPED_TRACE(testing::Message() << "DataEncAlg " << dataEncAlg);
    StartWith(Board(), {{"DataEncAlg", dataEncAlg}});
    ASSERT_EQ(Set(miniport_, OID_ZX_ENCRYPTION_ALGORITHM, UlongBytes(6)).status, NDIS_STATUS_SUCCESS);
    ResetCard();
    for (unsigned e = 0; e < 16; ++e)
      EXPECT_EQ(card_->Chip().Keys().Word(e, 0), 0x8000u | 4 << 2 | (e & 3)) << "entry " << e;
    EXPECT_EQ(Stored(chip::kRegSecurityConfig), security);
    EXPECT_EQ(Stored(chip::kRegCommand), 0x0Cu);
    EXPECT_TRUE(kernel::ErrorLog().empty());
    Stop();
  }
}

// The RX configuration word from the registry settings and the board's RX
// configuration bits (EEPROM board flags: 1 bit 29, 2 bit 30), with bit 0
// when CWLimit8 is 1.
TEST_F(NicStartTest, ReceiveConfigurationWord) {
  struct Case {
    DWORD earlyRx, crcErrors, control, cwLimit8;
    uint8_t rxConfigSelect;
    uint32_t word;
  };
  const Case cases[] = {
      // 0x1014170E | 0x00080000 | 7 << 13 | 0x20000000 | 0x80000000
      {7, 0, 1, 0, 1, 0xB01CF70E},
      // 0x1014170E | 0x20 | 4 << 13 | 0x40000000
      {4, 1, 0, 0, 2, 0x5014972E},
      {0, 0, 0, 1, 0, 0x1014170F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "early RX " << c.earlyRx);
    machine::BoardData board = Board();
    board.rxConfigSelect = c.rxConfigSelect;
    StartWith(board, {{"EarlyRxThreshold", c.earlyRx},
                      {"AcceptCRC32ErrorPacket", c.crcErrors},
                      {"AcceptACF", c.control},
                      {"CWLimit8", c.cwLimit8}});
    EXPECT_EQ(Stored(chip::kRegRxConfig) & ~chip::kRxConfigEeprom93C56, c.word);
    Stop();
  }
}

TEST_F(NicStartTest, RadioOnOrOffBySettings) {
  struct Case {
    DWORD rfOff;
    unsigned boardType;
    bool on;
  };
  for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "RFOff " << c.rfOff << ", board " << c.boardType);
    machine::ChipStraps straps;
    straps.boardType = c.boardType;
    StartWith(Board(), {{"RFOff", c.rfOff}}, straps);
    EXPECT_EQ(card_->Rf()->PowerState() == machine::RfPower::kOn, c.on);
    const auto answer = Query(miniport_, OID_ZX_RADIO_OFF, 4);
    ASSERT_EQ(answer.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(answer.Ulong(), c.rfOff);
    Stop();
  }
}

// An IBSS the card started by itself (NDIS 5.0, network type 0 in the
// registry) and then a reset: the network type and the beacon ring stay as
// the IBSS left them, the basic rates (which the chip's soft reset clears)
// are as before, and the address and the engines are as before.
TEST_F(NicStartTest, ResetKeepsBeaconRingAndNetworkTypeAndRestoresBasicRates) {
  SetString("SSID", "nic-start-ibss");
  StartWith(Board(), {{"NetworkType", 0}}, {}, true);
  for (int i = 0; i < 200 && Stored(chip::kRegNetworkType) == 0; ++i)
    kernel::Clock::Get().SleepFor(50 * kernel::Clock::kMillisecond);
  const uint32_t networkType = Stored(chip::kRegNetworkType);
  ASSERT_NE(networkType, 0u) << "the card started no IBSS";
  const uint32_t beaconRing = Stored(chip::kRegBeaconRing);
  const uint32_t basicRates = Stored(chip::kRegBasicRates);
  ASSERT_NE(basicRates, 0u);
  const unsigned resets = card_->Chip().SoftResets();

  ResetCard();
  EXPECT_GT(card_->Chip().SoftResets(), resets);
  EXPECT_EQ(Stored(chip::kRegNetworkType), networkType);
  EXPECT_EQ(Stored(chip::kRegBeaconRing), beaconRing);
  EXPECT_EQ(Stored(chip::kRegBasicRates), basicRates);
  EXPECT_EQ(Stored(chip::kRegMacAddress0), 0x122E0E00u);
  EXPECT_EQ(Stored(chip::kRegCommand), 0x0Cu);
}

// The radio switch's input pin: switch-pin byte 1 in the EEPROM makes
// general-purpose bit 5 an input, any other value bit 6.
TEST_F(NicStartTest, RadioSwitchInputBitByTheSwitchPin) {
  for (const uint8_t pin : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(testing::Message() << "switch pin " << int(pin));
    machine::BoardData board = Board();
    board.switchPin = pin;
    StartWith(board);
    const uint32_t input = pin == 1 ? 0x20u : 0x40u;
    EXPECT_EQ(Stored(chip::kRegGpioEnable) & input, 0u);
    Stop();
  }
}

}  // namespace
