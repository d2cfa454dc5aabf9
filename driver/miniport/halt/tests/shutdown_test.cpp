// The shutdown handler on a simulated card after a real bring-up. Board
// type 2 with Enable_S5_WOL on leaves the chip armed to wake the system:
// radio on, PME status cleared and PME enabled, wake-up and magic-packet
// wake on, unicast wake off and the five pattern slots off in the chip.
// Every other board or setting stops the chip with the radio off. Under
// NDIS 5.0 the handler is registered by a successful start only and is
// gone after the halt; under 5.1 it is the characteristics slot.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/interrupts/interrupts.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "driver/miniport/power/wake_slots.h"
#include "machine/card/adapter_card.h"
#include "machine/chip/chip_registers.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"

namespace {

namespace chip = machine::chip;

constexpr uint32_t kPmcsrHigh = machine::kPciPmcsr + 1;
constexpr uint8_t kPmeStatus = 0x80;
constexpr uint8_t kPmeEnable = 0x01;
// A value every wake-slot register holds before the shutdown; the slot
// registers run on page 1 from the first mask word to the last CRC word.
constexpr uint32_t kWakeFill = 0xA5A5A5A5;
constexpr uint32_t kWakeRegistersEnd = chip::kRegWakeCrc + 4 * chip::kWakeCrcWords;
// The wake bits: I/O 0x52, configuration 0xD8 (wake-up enable), 0x59
// (magic-packet wake), 0x5E (unicast wake).
constexpr uint32_t kMisc52WakeBits = 0x21;
constexpr uint32_t kWakeEnable = 0x04;
constexpr uint32_t kMagicPacketWake = 0x20;
constexpr uint32_t kUnicastWake = 0x02;

struct PortWrite {
  uint32_t offset;
  uint32_t value;
  bool operator==(const PortWrite&) const = default;
};

// The card as the driver reaches it, with every port write it makes while
// recording.
class RecordingCard : public miniport_testing::ForwardingCard {
 public:
  using ForwardingCard::ForwardingCard;
  void WritePort(uint32_t port, uint32_t value, unsigned width) override {
    if (recording) writes.push_back({port - Card().Resources().IoBase, value});
    Card().WritePort(port, value, width);
  }

  bool recording = false;
  std::vector<PortWrite> writes;
};

class ShutdownTest : public miniport_testing::StartedCardFixture {
 protected:
  // A card of the board type on the default board, reached through a
  // recorder.
  void PlugRecordedCard(unsigned boardType = 0) {
    machine::ChipStraps straps;
    straps.boardType = boardType;
    PlugCard(machine::DefaultBoardData(), machine::kDefaultCardIdentity, straps);
    recorder_ = std::make_unique<RecordingCard>(*card_);
  }
  // Registers the driver, as NDIS 5.0 when `ndis50`, and initialises it
  // on the recorder.
  NDIS_STATUS StartRecorded(bool ndis50 = false) {
    return Start({.function = recorder_.get(), .ndis50 = ndis50});
  }

  // Straight to the card, as something before the driver left it.
  void Poke(uint32_t offset, uint32_t value, unsigned width = 1) {
    card_->WritePort(card_->Resources().IoBase + offset, value, width);
  }
  void PokeProtected(uint32_t offset, uint32_t value) {
    Poke(chip::kRegEepromCommand, chip::kEepromModeConfigWrite);
    Poke(offset, value);
    Poke(chip::kRegEepromCommand, chip::kEepromModeNormal);
  }
  // What the shutdown must change: every bit it sets is clear, every bit it
  // clears is set, the PME status is latched with PME not enabled, and
  // every wake-slot register holds a pattern.
  void PrepareChip() {
    Poke(chip::kRegNetworkType, 0x08);
    Poke(chip::kRegMisc52, 0);
    PokeProtected(chip::kRegConfigD8, 0);
    PokeProtected(chip::kRegConfig5E, chip::kConfig5EPage1 | kUnicastWake);
    for (uint32_t off = chip::kRegWakeMaskShort; off < kWakeRegistersEnd; off += 4) Poke(off, kWakeFill, 4);
    PokeProtected(chip::kRegConfig5E, kUnicastWake);
    uint8_t pm = kPmeEnable;
    card_->Config().Write(kPmcsrHigh, &pm, 1);
    card_->Config().SignalPme();
    pm = 0;
    card_->Config().Write(kPmcsrHigh, &pm, 1);
    ASSERT_EQ(card_->Config().Byte(kPmcsrHigh), kPmeStatus);
    ASSERT_EQ(Stored(chip::kRegConfig5E) & kUnicastWake, kUnicastWake);
    ASSERT_EQ(Stored(chip::kRegConfig59) & kMagicPacketWake, 0u);
  }

  // Every wake-slot register on page 1: the masks of slots 0-4 then the
  // three CRC words.
  std::vector<uint32_t> WakeSlotRegisters() {
    std::vector<uint32_t> words;
    for (uint32_t off = chip::kRegWakeMaskShort; off < kWakeRegistersEnd; off += 4) {
      words.push_back(card_->Chip().StoredOnPage(1, off));
    }
    return words;
  }

  std::unique_ptr<RecordingCard> recorder_;
};

TEST_F(ShutdownTest, BoardTypeAndSettingChooseWakeFromShutdownOrStop) {
  struct Case {
    unsigned boardType;
    DWORD s5Wol;
    bool ndis50;
    bool wakes;
    const char* why;
  };
  const Case cases[] = {
      {2, 1, false, true, "board type 2 with Enable_S5_WOL: armed to wake"},
      {2, 0, false, false, "board type 2 without Enable_S5_WOL: stopped"},
      {0, 1, false, false, "board type 0 with Enable_S5_WOL: stopped"},
      {1, 1, false, false, "board type 1 with Enable_S5_WOL: stopped"},
      {0, 0, true, false, "through the handler registered under NDIS 5.0"},
      {2, 1, true, true, "armed to wake through the handler registered under NDIS 5.0"},
  };
  // Wake slots after the wake path: the 16 mask words 0, each slot's CRC
  // 0xFFFF (the last word holds slot 4 alone, upper half 0).
  std::vector<uint32_t> slotsOff(chip::kWakeShortSlots * chip::kWakeShortMaskWords +
                                     chip::kWakeLongSlots * chip::kWakeLongMaskWords,
                                 0);
  slotsOff.insert(slotsOff.end(), {0xFFFFFFFF, 0xFFFFFFFF, 0x0000FFFF});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlugRecordedCard(c.boardType);
    SetDword("Enable_S5_WOL", c.s5Wol);
    // The radio starts in the state the shutdown must leave.
    SetDword("RFOff", c.wakes ? 1 : 0);
    ASSERT_EQ(StartRecorded(c.ndis50), NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Adapter()->BoardType, c.boardType);
    ASSERT_EQ(card_->Rf()->PowerState(), c.wakes ? machine::RfPower::kOff : machine::RfPower::kOn);
    PrepareChip();
    const unsigned resets = card_->Chip().SoftResets();
    const std::vector<uint32_t> slotsBefore = WakeSlotRegisters();

    recorder_->recording = true;
    kernel::Shutdown(miniport_);
    recorder_->recording = false;

    EXPECT_EQ(Adapter()->Halting, 1);
    EXPECT_EQ(Stored(chip::kRegInterruptMask), 0u);
    if (c.wakes) {
      EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOn);
      EXPECT_EQ(Stored(chip::kRegMisc52) & kMisc52WakeBits, kMisc52WakeBits);
      EXPECT_EQ(card_->Config().Byte(kPmcsrHigh), kPmeEnable) << "PME status cleared, PME enabled";
      EXPECT_EQ(Stored(chip::kRegConfigD8) & kWakeEnable, kWakeEnable);
      EXPECT_EQ(Stored(chip::kRegConfig59) & kMagicPacketWake, kMagicPacketWake);
      EXPECT_EQ(Stored(chip::kRegConfig5E) & kUnicastWake, 0u);
      EXPECT_EQ(card_->Chip().Page(), 0u);
      EXPECT_EQ(WakeSlotRegisters(), slotsOff);
      EXPECT_EQ(card_->Chip().SoftResets(), resets);
    } else {
      EXPECT_EQ(card_->Rf()->PowerState(), machine::RfPower::kOff);
      EXPECT_EQ(Stored(chip::kRegNetworkType), 0u);
      EXPECT_EQ(card_->Chip().SoftResets(), resets + 1);
      // No link, then the software reset, then the halt mode of the EEPROM
      // command register, in this order before the radio goes off.
      const std::vector<PortWrite> stop = {{chip::kRegNetworkType, 0},
                                           {chip::kRegCommand, chip::kCommandSoftReset},
                                           {chip::kRegEepromCommand, chip::kEepromModeHalt}};
      std::vector<PortWrite> seen;
      for (const PortWrite& w : recorder_->writes) {
        if (seen.size() < stop.size() && w == stop[seen.size()]) seen.push_back(w);
      }
      EXPECT_EQ(seen, stop);
      // Nothing of the wake set-up.
      EXPECT_EQ(card_->Config().Byte(kPmcsrHigh), kPmeStatus);
      EXPECT_EQ(Stored(chip::kRegConfigD8) & kWakeEnable, 0u);
      EXPECT_EQ(WakeSlotRegisters(), slotsBefore);
    }
    Stop();
  }
}

TEST_F(ShutdownTest, Ndis50RegistersTheHandlerAfterASuccessfulStartUntilTheHalt) {
  PlugRecordedCard();
  ASSERT_EQ(StartRecorded(/*ndis50=*/true), NDIS_STATUS_SUCCESS);
  PVOID context = nullptr;
  EXPECT_EQ(kernel::RegisteredShutdownHandler(miniport_, &context), &MpShutdown);
  EXPECT_EQ(context, Adapter());
  Halt();
  // The halt deregistered it itself: the kernel reports a registration
  // the halt left behind.
  EXPECT_TRUE(kernel::Violations().empty()) << kernel::DescribeViolations();
  EXPECT_EQ(kernel::RegisteredShutdownHandler(miniport_), nullptr);
  Stop();

  PlugRecordedCard();
  kernel::FailNextInterruptRegistration();
  ASSERT_NE(StartRecorded(/*ndis50=*/true), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(kernel::RegisteredShutdownHandler(miniport_), nullptr) << "after a failed start";
  Stop();

  // Under 5.1 the characteristics slot is the handler; nothing registered.
  PlugRecordedCard();
  ASSERT_EQ(StartRecorded(/*ndis50=*/false), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(kernel::RegisteredShutdownHandler(miniport_), nullptr);
  EXPECT_EQ(kernel::MiniportHandlers(miniport_)->AdapterShutdownHandler, &MpShutdown);
}

}  // namespace

namespace {

// Turning a wake slot off leaves the interrupt mask as it found it: masked
// stays masked (as in the shutdown), unmasked stays unmasked.
TEST_F(ShutdownTest, DisablingAWakeSlotLeavesTheInterruptMaskAsFound) {
  PlugRecordedCard();
  ASSERT_EQ(StartRecorded(), NDIS_STATUS_SUCCESS);
  for (bool masked : {true, false}) {
    SCOPED_TRACE(masked ? "masked" : "unmasked");
    if (masked) {
      MpDisableInterrupt(Adapter());
    } else {
      MpEnableInterrupt(Adapter());
    }
    const uint32_t before = Stored(chip::kRegInterruptMask);
    ASSERT_EQ(before == 0, masked);
    for (UCHAR slot = 0; slot < kWakeSlotCount; ++slot) {
      MpDisableWakeSlot(Adapter(), slot);
      EXPECT_EQ(Stored(chip::kRegInterruptMask), before) << "slot " << unsigned(slot);
    }
  }
}

}  // namespace
