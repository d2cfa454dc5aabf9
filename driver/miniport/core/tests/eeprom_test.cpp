// The EEPROM reader against the machine's adapter card: the driver's port
// calls go through the kernel's port routing into the chip model, whose
// EEPROM command register drives the pin-level 93C46/93C56 model. The
// expected values come from the board data the images are built from.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "driver/hal/channel/channel_plan_countries.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/eeprom.h"
#include "driver/miniport/init/eeprom_board_data.h"
#include "machine/card/adapter_card.h"
#include "machine/eeprom/board_data_layout.h"
#include "machine/eeprom/default_image.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"

namespace {

using machine::BoardData;
using machine::EepromPart;
namespace bd = machine::board_data;

// Every PlugCard uses this one slot, so a test that goes through several cards replaces bus_
// before it plugs the next.
constexpr unsigned kSlot = 3;
// Bit 0 of the first byte is clear, which makes this an individual address that the reader
// accepts; the group override further down starts with 0x03.
constexpr std::array<UCHAR, 6> kOverride = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// A board whose every table entry differs, so a byte read from the wrong
// place shows.
BoardData DistinctBoard() {
  BoardData data = machine::DefaultBoardData(bd::RfMaxim2825);
  data.stationAddress = {0x00, 0x0E, 0x2E, 0x5A, 0x6B, 0x7C};
  data.version = 0x105;
  data.channelPlan = 6;
  data.carrierSenseBase = 0x23;
  data.switchPin = 1;
  // The stored bit is inverted: a set bit 0 in the flags byte reads back as RfPowerStateOption 0.
  data.rfPowerStateOption = false;
  data.defaultAntenna = 1;
  data.rxConfigSelect = 2;
  data.radioSwitchOffLevel = false;
  data.ledType = 4;
  // The three power tables start at 0x40, 0x60 and 0x80, so a wrong value tells both the table and
  // the entry it came from: 0x62 is the third 2.4 GHz OFDM entry.
  for (size_t i = 0; i < data.cckTxPower.size(); ++i) data.cckTxPower[i] = UCHAR(0x40 + i);
  for (size_t i = 0; i < data.ofdmTxPower24GHz.size(); ++i) data.ofdmTxPower24GHz[i] = UCHAR(0x60 + i);
  for (size_t i = 0; i < data.ofdmTxPower5GHz.size(); ++i) data.ofdmTxPower5GHz[i] = UCHAR(0x80 + i);
  // Zeros stand between non-zero entries, so the test sees the fallback to 20 applied entry by
  // entry and not to the table as a whole.
  data.signalCalibration = {11, 0, 33, 0};
  return data;
}

// Fixture that calls the EEPROM reader directly on an adapter context, with no miniport
// initialization around it. A test sets the adapter's fields, plugs a card and then reads. Tests
// with several cards repeat the same ending in each pass: detach the card, clear card_, replace
// bus_.
class EepromTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
  }
  void TearDown() override {
    // The card still exists here, since bus_ is destroyed only after TearDown. Loops that detached
    // their last card left card_ null, so nothing is detached twice.
    if (card_ != nullptr) kernel::DetachPciFunction(card_);
    MpFreeAdapter(adapter_);
    CheckedEnvironment::TearDown();
  }

  // Puts a card with the image into a slot and attaches it as the host does.
  void PlugCard(EepromPart part, const std::vector<uint16_t>& image, unsigned boardType = 0) {
    machine::AdapterCardConfig config;
    config.eepromPart = part;
    config.eepromImage = image;
    config.straps.boardType = boardType;
    auto card = std::make_unique<machine::AdapterCard>(config);
    ASSERT_EQ(card->LoadError(), "");
    // The plain pointer has to be taken before the move below, which hands the card to the bus and
    // leaves the local pointer empty.
    card_ = card.get();
    ASSERT_EQ(bus_.Plug(kSlot, std::move(card)), "");
    kernel::AttachPciFunction(card_);
    // The reader reaches the card through IoBase alone, so it must hold the address of the card
    // just attached, not that of an earlier pass.
    adapter_->IoBase = card_->Resources().IoBase;
  }

  // Stands for an address set in the registry. The bytes and the flag go together: the flag makes
  // the reader keep CurrentAddress instead of filling it from the EEPROM. Call it before the read.
  void Override(const std::array<UCHAR, 6>& address) {
    std::copy(address.begin(), address.end(), adapter_->CurrentAddress);
    adapter_->AddressOverridden = TRUE;
  }

  std::array<UCHAR, 6> Current() const {
    std::array<UCHAR, 6> a;
    std::copy(adapter_->CurrentAddress, adapter_->CurrentAddress + 6, a.begin());
    return a;
  }
  std::array<UCHAR, 6> Permanent() const {
    std::array<UCHAR, 6> a;
    std::copy(adapter_->PermanentAddress, adapter_->PermanentAddress + 6, a.begin());
    return a;
  }

  // Adds each comparison as 0 or 1. The count covers the whole kernel log, so a loop that expects
  // one entry per pass compares with the count taken before the read.
  size_t HardwareFailureEntries() const {
    size_t n = 0;
    for (const auto& record : kernel::ErrorLog()) n += record.Code == NDIS_ERROR_CODE_HARDWARE_FAILURE;
    return n;
  }

  // Owns the plugged card. Assigning a new bus destroys the card, so it must be detached first.
  machine::PciBus bus_;
  // Not owned; null whenever no card is attached, which TearDown relies on.
  machine::AdapterCard* card_ = nullptr;
  AdapterContext* adapter_ = nullptr;
};

// A part with the number of address bits its read command carries. The 93C46 has 64 words, which 6
// bits just cover. The 93C56 has 128 words, but its commands take 8 bits, one of them unused.
struct PartCase {
  EepromPart part;
  UCHAR addressBits;
};
const PartCase kParts[] = {{EepromPart::k93C46, 6}, {EepromPart::k93C56, 8}};

TEST_F(EepromTest, ReadsEveryWordOfBothPartSizes) {
  for (const PartCase& c : kParts) {
    std::vector<uint16_t> image(machine::GeometryOf(c.part).words);
    // The low byte of w * 0x0301 is w itself, so no two words of an image are equal and a read
    // from a wrong address shows. Word 0 is 0xA55A, word 1 is 0xA65B.
    for (size_t w = 0; w < image.size(); ++w) image[w] = uint16_t(0xA55A ^ (w * 0x0301));
    PlugCard(c.part, image);
    // The width must be right before any word is read: with a wrong number of address bits the
    // part would take the command bits in the wrong places.
    ASSERT_EQ(MpEepromAddressBits(adapter_->IoBase), c.addressBits);
    for (USHORT w = 0; w < image.size(); ++w) {
      ASSERT_EQ(MpEepromReadWord(adapter_->IoBase, c.addressBits, w), image[w]) << "word " << w;
    }
    // Detach comes before the new bus destroys the card, and card_ is cleared so that TearDown
    // does not touch a dead object. The fresh bus has the slot free for the next part.
    kernel::DetachPciFunction(card_);
    card_ = nullptr;
    bus_ = machine::PciBus();
  }
}

TEST_F(EepromTest, BoardDataComesFromTheImageOnBothPartSizes) {
  const BoardData data = DistinctBoard();
  for (const PartCase& c : kParts) {
    // Clears only the EepromData base of the adapter, so values read from the first part cannot
    // pass for values read from the second. The settings the test needs are made after it.
    NdisZeroMemory(static_cast<EepromData*>(adapter_), sizeof(EepromData));
    // This setting asks the reader to take the plan stored in the image; with any plain plan
    // number the setting would stay.
    adapter_->ChannelPlan = kChannelPlanFromEeprom;
    adapter_->TxPowerTracking = 1;
    PlugCard(c.part, machine::BuildEepromImage(data, c.part));

    ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(adapter_->EepromAddressBits, c.addressBits);
    EXPECT_FALSE(adapter_->EepromInvalid);
    EXPECT_EQ(adapter_->EepromVersion, data.version);
    EXPECT_EQ(Permanent(), data.stationAddress);
    EXPECT_EQ(Current(), data.stationAddress);
    EXPECT_EQ(adapter_->RfChipType, data.rfChipType);
    EXPECT_EQ(adapter_->ChannelPlan, data.channelPlan);
    for (size_t ch = 1; ch <= 14; ++ch) {
      EXPECT_EQ(adapter_->EepromCckTxPower[ch - 1], data.cckTxPower[ch - 1]) << ch;
      EXPECT_EQ(adapter_->CckTxPower[ch - 1], data.cckTxPower[ch - 1]) << ch;
      // The CCK arrays are indexed by channel - 1, the OFDM arrays by the channel number itself.
      // For channel 1 the test finds 0x40 at CCK index 0 and 0x60 at OFDM index 1.
      EXPECT_EQ(adapter_->EepromOfdmTxPower[ch], data.ofdmTxPower24GHz[ch - 1]) << ch;
      EXPECT_EQ(adapter_->OfdmTxPower[ch], data.ofdmTxPower24GHz[ch - 1]) << ch;
    }
    for (size_t i = 0; i < bd::kChannels5GHz.size(); ++i) {
      // The image packs the 5 GHz powers in the order of kChannels5GHz, while the adapter keeps
      // them under the channel number, in the same array as the 2.4 GHz ones.
      UCHAR ch = bd::kChannels5GHz[i];
      EXPECT_EQ(adapter_->EepromOfdmTxPower[ch], data.ofdmTxPower5GHz[i]) << int(ch);
    }
    // Stored 0 reads as 20.
    EXPECT_EQ(std::vector<UCHAR>(adapter_->SignalCalibration, adapter_->SignalCalibration + 4),
              (std::vector<UCHAR>{11, 20, 33, 20}));
    EXPECT_EQ(adapter_->SwitchPinByte, 1);
    EXPECT_EQ(adapter_->BoardFlags, machine::BoardFlagsByte(data));
    EXPECT_TRUE(adapter_->AntennaDiversitySupported);
    EXPECT_EQ(adapter_->CarrierSenseBase, data.carrierSenseBase);
    EXPECT_EQ(adapter_->RfPowerStateOption, 0);
    EXPECT_EQ(adapter_->DefaultAntennaOption, 1);
    // RX select 2 gives bit 30. The version test below covers the other values: 1 gives bit 29, 0
    // and 3 give neither.
    EXPECT_EQ(adapter_->RxConfigBoardBits, kRxConfigBoardBit30);
    EXPECT_EQ(adapter_->GEPRFOffState, 0);
    EXPECT_EQ(adapter_->LedType, 4);
    EXPECT_EQ(adapter_->TxPowerTracking, 1) << "LED type 4 leaves tracking alone";
    EXPECT_EQ(adapter_->RFOff, 0);
    EXPECT_EQ(adapter_->RadioOff, 0);

    kernel::DetachPciFunction(card_);
    card_ = nullptr;
    bus_ = machine::PciBus();
  }
  EXPECT_EQ(HardwareFailureEntries(), 0u);
}

TEST_F(EepromTest, BoardOptionsByVersionAndFlags) {
  struct Case {
    uint16_t version;
    // Where the version decides which word counts, the two bytes differ: the 0x104 row has LED
    // code 2 at 0x19 and code 5 at 0x1B, so reading the wrong word gives the wrong LED type.
    UCHAR flags19, flags1B;  // board flags stored at words 0x19 and 0x1B
    UCHAR tracking;          // TxPowerTracking before
    UCHAR ledType, trackingAfter, rfOffState;
    ULONG rxBits;
    UCHAR rfPowerOption, defaultAntenna, csBase;
    const char* why;
  };
  // Flag bytes: bits 5-7 LED code, bit 4 RF-off level, bits 2-3 RX select,
  // bit 1 antenna, bit 0 inverted power option.
  const Case cases[] = {
      {0x101, 0x7F, 0x7F, 0, 9, 0, 9, kRxConfigBoardBit29, 1, 0, kDefaultCarrierSenseBase,
       "0x101 stores no options: the defaults, LED and tracking kept"},
      {0x102, 3 << 5 | 0x04, 0, 0, 2, 1, 9, kRxConfigBoardBit29, 1, 0, 0x23,
       "0x102: flags at 0x19, LED code 3 turns tracking on, no RF-off level yet"},
      {0x103, 0x10 | 0x0C | 0x03, 0, 1, 0, 1, 1, 0, 0, 1, 0x23,
       "0x103: RF-off level used, RX select 3 sets neither bit"},
      {0x104, 2 << 5, 5 << 5, 1, 2, 0, 0, 0, 1, 0, 0x23,
       "0x104 reads 0x19: LED code 2 turns tracking off"},
      {0x105, 2 << 5, 5 << 5, 1, 5, 1, 0, 0, 1, 0, 0x23, "0x105 reads 0x1B"},
      {0x105, 0, 6 << 5, 1, 0, 1, 0, 0, 1, 0, 0x23, "LED code 6 gives 0"},
  };
  // Tracing the 0x102 row: 3 << 5 | 0x04 is 0x64. Bits 5-7 hold code 3, which gives LED type 2
  // with tracking on; bits 2-3 hold 1, which gives RX bit 29; bit 0 is clear, so the power option
  // is 1. Bit 4 is not used before 0x103, so the RF-off state keeps its old 9.
  for (const Case& c : cases) {
    BoardData data = machine::DefaultBoardData();
    data.version = c.version;
    data.carrierSenseBase = 0x23;
    data.antennaDiversity = false;
    std::vector<uint16_t> image = machine::BuildEepromImage(data, EepromPart::k93C46);
    // Written over the finished image, so the row's raw byte is what the reader gets, whatever
    // flags the board data would have produced.
    image[bd::kWordBoardFlagsBefore105] = c.flags19;
    image[bd::kWordBoardFlags] = c.flags1B;
    NdisZeroMemory(static_cast<EepromData*>(adapter_), sizeof(EepromData));
    // No row gets 9 from a flags byte, so a 9 after the read means the reader left the field
    // alone.
    adapter_->LedType = 9;
    adapter_->GEPRFOffState = 9;
    adapter_->TxPowerTracking = c.tracking;
    PlugCard(EepromPart::k93C46, image);

    ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(adapter_->LedType, c.ledType) << c.why;
    EXPECT_EQ(adapter_->TxPowerTracking, c.trackingAfter) << c.why;
    EXPECT_EQ(adapter_->GEPRFOffState, c.rfOffState) << c.why;
    EXPECT_EQ(adapter_->RxConfigBoardBits, c.rxBits) << c.why;
    EXPECT_EQ(adapter_->RfPowerStateOption, c.rfPowerOption) << c.why;
    EXPECT_EQ(adapter_->DefaultAntennaOption, c.defaultAntenna) << c.why;
    EXPECT_EQ(adapter_->CarrierSenseBase, c.csBase) << c.why;
    // The image stores diversity as off. A 0x101 board still reports it as supported, because the
    // stored option is not used before 0x102.
    EXPECT_EQ(adapter_->AntennaDiversitySupported, c.version <= 0x101 ? 1 : 0) << c.why;

    kernel::DetachPciFunction(card_);
    card_ = nullptr;
    bus_ = machine::PciBus();
  }
}

TEST_F(EepromTest, ChannelPlanIsTakenOnlyWhenTheSettingAsksForIt) {
  BoardData data = machine::DefaultBoardData();
  data.channelPlan = 7;
  PlugCard(EepromPart::k93C46, machine::BuildEepromImage(data, EepromPart::k93C46));
  // A plain plan number, different from the stored 7, so it must survive the read.
  adapter_->ChannelPlan = 2;
  ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(adapter_->ChannelPlan, 2);
}

TEST_F(EepromTest, BoardTypeFromTheStraps) {
  struct Case {
    unsigned straps;
    UCHAR boardType;
    UCHAR boardVersion;
  } const cases[] = {{0, 0, 3}, {1, 1, kBoardType1Version}, {2, 2, 3}};
  for (const Case& c : cases) {
    // Set again in each pass, because board type 1 replaces it and the row after that expects to
    // find 3 untouched.
    adapter_->WyxBoardVersion = 3;
    PlugCard(EepromPart::k93C46,
             machine::BuildEepromImage(machine::DefaultBoardData(), EepromPart::k93C46), c.straps);
    ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS);
    EXPECT_EQ(adapter_->BoardType, c.boardType) << c.straps;
    EXPECT_EQ(adapter_->WyxBoardVersion, c.boardVersion) << c.straps;
    kernel::DetachPciFunction(card_);
    card_ = nullptr;
    bus_ = machine::PciBus();
  }
}

// Images without a usable station address: the signature is missing, or
// the stored address is a group address.
struct UnusableCase {
  const char* why;
  // A function rather than a finished image: the image is built when its pass runs, and the test
  // can tell the group address case by comparing the pointer.
  std::vector<uint16_t> (*image)();
  // True where the reader gives up at the signature; false where it reads the rest of the board
  // data and rejects only the address.
  bool invalidSignature;
};
std::vector<uint16_t> BlankImage() { return machine::BlankEepromImage(EepromPart::k93C46); }
std::vector<uint16_t> BadSignatureImage() {
  // The rest of the image is the distinct board with LED type 4, so an LedType of 0 after the read
  // proves that the reader stopped at the signature.
  return machine::BadSignatureEepromImage(DistinctBoard(), EepromPart::k93C46);
}
std::vector<uint16_t> GroupAddressImage() {
  BoardData data = DistinctBoard();
  data.stationAddress = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  return machine::BuildEepromImage(data, EepromPart::k93C46);
}
std::vector<uint16_t> ZeroAddressImage() {
  BoardData data = DistinctBoard();
  // Bit 0 of the first byte is clear here, so a test for group addresses alone would let this one
  // through.
  data.stationAddress = {};
  return machine::BuildEepromImage(data, EepromPart::k93C46);
}
const UnusableCase kUnusable[] = {
    {"blank part", BlankImage, true},
    {"bad signature", BadSignatureImage, true},
    {"group address", GroupAddressImage, false},
    {"all-zero address", ZeroAddressImage, false},
};

TEST_F(EepromTest, WithoutAUsableAddressTheRadioStartsOffAndTheLogSaysSo) {
  for (const UnusableCase& c : kUnusable) {
    NdisZeroMemory(static_cast<EepromData*>(adapter_), sizeof(EepromData));
    // Each pass ends with the radio off, so both flags are reset or the next pass would succeed
    // without the reader doing anything.
    adapter_->RFOff = 0;
    adapter_->RadioOff = 0;
    adapter_->ChannelPlan = 3;
    adapter_->RfChipType = 0;
    // With an empty ring, the one event of this pass is the first record and the total is 1. The
    // kernel error log is not cleared, hence the count taken below.
    MpClearEventLog(adapter_);
    size_t failures = HardwareFailureEntries();
    PlugCard(EepromPart::k93C46, c.image());

    // A missing address is no failure of the read: the call succeeds, and the radio flags and the
    // logs carry the news.
    ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS) << c.why;
    EXPECT_EQ(Permanent(), (std::array<UCHAR, 6>{})) << c.why;
    EXPECT_EQ(Current(), (std::array<UCHAR, 6>{})) << c.why;
    EXPECT_EQ(adapter_->RFOff, 1) << c.why;
    EXPECT_EQ(adapter_->RadioOff, 1) << c.why;
    EXPECT_EQ(HardwareFailureEntries(), failures + 1) << c.why;
    EXPECT_EQ(adapter_->EventLog.TotalCount, 1u) << c.why;
    EXPECT_EQ(adapter_->EventLog.Records[0].ReasonId, EventReasonRadioOff) << c.why;
    if (c.invalidSignature) {
      EXPECT_TRUE(adapter_->EepromInvalid) << c.why;
      EXPECT_EQ(adapter_->RfChipType, kRfTypeInvalidEeprom) << c.why;
      EXPECT_EQ(adapter_->ChannelPlan, 0) << c.why;
      EXPECT_EQ(adapter_->LedType, 0) << c.why << ": nothing further is read";
    } else {
      // A group address marks the EEPROM invalid, an all-zero one does not. The chip type is read
      // in both cases.
      EXPECT_EQ(adapter_->EepromInvalid, c.image == GroupAddressImage) << c.why;
      EXPECT_EQ(adapter_->RfChipType, bd::RfMaxim2825) << c.why;
    }
    kernel::DetachPciFunction(card_);
    card_ = nullptr;
    bus_ = machine::PciBus();
  }
}

TEST_F(EepromTest, ARegistryAddressKeepsTheRadioOnWhateverTheEeprom) {
  for (const UnusableCase& c : kUnusable) {
    NdisZeroMemory(static_cast<EepromData*>(adapter_), sizeof(EepromData));
    adapter_->RFOff = 0;
    adapter_->RadioOff = 0;
    Override(kOverride);
    PlugCard(EepromPart::k93C46, c.image());

    ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS) << c.why;
    EXPECT_EQ(Current(), kOverride) << c.why;
    // The override fills only the address in use; the permanent one still shows that the EEPROM
    // had none.
    EXPECT_EQ(Permanent(), (std::array<UCHAR, 6>{})) << c.why;
    EXPECT_EQ(adapter_->RFOff, 0) << c.why;
    EXPECT_EQ(adapter_->RadioOff, 0) << c.why;
    // Nothing resets this count between passes, so zero here covers the earlier passes as well.
    EXPECT_EQ(HardwareFailureEntries(), 0u) << c.why;
    kernel::DetachPciFunction(card_);
    card_ = nullptr;
    bus_ = machine::PciBus();
  }
}

TEST_F(EepromTest, AGroupAddressOverrideDoesNotGoOnTheAir) {
  // Bit 0 of 0x03 marks a group address. The image holds a good address, yet the radio must go
  // off: the check is on the address in use, and the stored one does not step in for a bad
  // override.
  Override({0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  PlugCard(EepromPart::k93C46, machine::BuildEepromImage(DistinctBoard(), EepromPart::k93C46));
  ASSERT_EQ(MpReadEepromBoardData(adapter_), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(Permanent(), DistinctBoard().stationAddress);
  EXPECT_EQ(adapter_->RadioOff, 1);
  EXPECT_EQ(HardwareFailureEntries(), 1u);
}

}  // namespace
