// Test bench of the radio layer on the machine's adapter card: a card whose
// EEPROM names the RF chip, plugged into a PCI bus, with the adapter record
// as the initialisation leaves it before the radio.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/hal/tests/radio_bench.h"
#include "machine/card/adapter_card.h"
#include "machine/eeprom/default_image.h"
#include "machine/bus/pci_bus.h"

namespace hal_testing {

class RadioCardTest : public kernel::testing::CheckedEnvironment {
 protected:
  void TearDown() override {
    Unplug();
    CheckedEnvironment::TearDown();
  }
  // Lets go of the card (it stays in its slot) and frees the adapter.
  void Unplug() {
    if (card_ != nullptr) kernel::DetachPciFunction(card_);
    if (adapter_ != nullptr) MpFreeAdapter(adapter_);
    card_ = nullptr;
    adapter_ = nullptr;
  }

  // A card whose EEPROM names the RF chip, on a MAC chip of the revision
  // code; the adapter as the initialisation leaves it before the radio.
  void PlugCard(UCHAR rfType, unsigned revisionCode, ULONG revision) {
    PlugCard(rfType, revisionCode, revision, machine::DefaultBoardData(rfType));
  }
  void PlugCard(UCHAR rfType, unsigned revisionCode, ULONG revision,
                const machine::BoardData& board) {
    machine::AdapterCardConfig config;
    config.eepromImage = machine::BuildEepromImage(board, machine::EepromPart::k93C46);
    config.straps.revisionCode = revisionCode;
    config.straps.boardType = 2;
    auto card = std::make_unique<machine::AdapterCard>(config);
    ASSERT_EQ(card->LoadError(), "");
    card_ = card.get();
    ASSERT_EQ(bus_.Plug(nextSlot_++, std::move(card)), "");
    kernel::AttachPciFunction(card_);
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    SetRadioDefaults(adapter_);
    adapter_->IoBase = card_->Resources().IoBase;
    adapter_->RfChipType = rfType;
    adapter_->ChipRevision = revision;
    adapter_->CurrentWirelessMode = kWirelessModeG;
    ASSERT_NE(card_->Rf(), nullptr);
  }

  machine::PciBus bus_;
  unsigned nextSlot_ = 0;
  machine::AdapterCard* card_ = nullptr;
  AdapterContext* adapter_ = nullptr;
};

}  // namespace hal_testing
