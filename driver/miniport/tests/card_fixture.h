// Fixture of the tests that drive the chip model directly: an adapter card
// in a slot of a PCI bus, attached to the kernel so that the driver's port
// calls reach it, and a fresh adapter record whose I/O base is the card's.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "driver/miniport/core/adapter.h"
#include "machine/card/adapter_card.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/tests/checked_environment.h"

namespace miniport_testing {

class CardFixture : public kernel::testing::CheckedEnvironment {
 protected:
  static constexpr unsigned kSlot = 2;

  void SetUp() override {
    CheckedEnvironment::SetUp();
    auto card = std::make_unique<machine::AdapterCard>(CardConfig());
    card_ = card.get();
    ASSERT_EQ(bus_.Plug(kSlot, std::move(card)), "");
    kernel::AttachPciFunction(card_);
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->MiniportHandle = &handleTarget_;
    adapter_->IoBase = card_->Resources().IoBase;
  }
  void TearDown() override {
    kernel::DetachPciFunction(card_);
    MpFreeAdapter(adapter_);
    CheckedEnvironment::TearDown();
  }

  machine::ChipModel& Chip() { return card_->Chip(); }
  // The card a test plugs (its straps: board type, LEDs, radio switch).
  virtual machine::AdapterCardConfig CardConfig() const { return {}; }

  int handleTarget_ = 0;
  machine::PciBus bus_;
  machine::AdapterCard* card_ = nullptr;
  AdapterContext* adapter_ = nullptr;
};

}  // namespace miniport_testing
