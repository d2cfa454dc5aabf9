// Fixture of the tests that bring a real card up through the driver's
// entry and initialise handler: a machine root of the test's own with the
// adapter's class key open for the settings, a simulated card plugged into
// a slot of a fresh bus and attached to an air of the test's own as its
// radio, the start (which waits for the start's survey), halt and stop of
// one miniport instance on it, and a teardown that leaves the kernel as a
// fresh test finds it.
// `ForwardingCard` is the card as the driver reaches it, for tests that
// change one or two of its calls.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/tests/start_survey.h"
#include "machine/card/adapter_card.h"
#include "machine/air/medium/medium.h"
#include "machine/card/card_radio.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/win32/registry/registry.h"

namespace miniport_testing {

// Every call goes on to the card unchanged; a test card overrides the
// calls it changes and reaches the card itself through `Card()`.
class ForwardingCard : public kernel::PciFunction {
 public:
  explicit ForwardingCard(machine::AdapterCard& card) : card_(card) {}

  uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length) override {
    return card_.ReadConfig(offset, buffer, length);
  }
  uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length) override {
    return card_.WriteConfig(offset, buffer, length);
  }
  uint32_t ReadPort(uint32_t port, unsigned width) override { return card_.ReadPort(port, width); }
  void WritePort(uint32_t port, uint32_t value, unsigned width) override {
    card_.WritePort(port, value, width);
  }
  uint32_t ReadMemory(uint32_t offset, unsigned width) override { return card_.ReadMemory(offset, width); }
  void WriteMemory(uint32_t offset, uint32_t value, unsigned width) override {
    card_.WriteMemory(offset, value, width);
  }
  kernel::PciResources Resources() const override { return card_.Resources(); }
  void Attach(kernel::PhysicalMemory* memory, kernel::InterruptLine* line) override {
    card_.Attach(memory, line);
  }

 protected:
  machine::AdapterCard& Card() const { return card_; }

 private:
  machine::AdapterCard& card_;
};

// What a start varies: the function the instance is created on (the
// plugged card when null), registration as NDIS 5.0 (5.1 refused),
// whether the instance is given its class key, and whether the start
// waits for its survey.
struct StartOptions {
  kernel::PciFunction* function = nullptr;
  bool ndis50 = false;
  bool classKey = true;
  // Start returns once the survey the start begins is over (else at once,
  // for the tests of what the initialise handler itself leaves).
  bool awaitSurvey = true;
  // NDIS's periodic hang check runs as on a real system; a test that
  // forces the link by hand, or makes the hang checks itself, turns it off.
  bool hangChecks = true;
};

class StartedCardFixture : public kernel::testing::CheckedEnvironment {
 protected:
  static constexpr unsigned kSlot = 3;
  static constexpr ULONG kClassIndex = 0;
  static constexpr const char* kService = "tamsonic";

  void SetUp() override {
    CheckedEnvironment::SetUp();
    ClearFaults();
    char pattern[] = "/tmp/tamso-started-card-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    win32::SetRegistryMachineRoot(root_);
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(kClassIndex).c_str(), &key_),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    Stop();
    radio_.reset();
    RegCloseKey(key_);
    win32::SetRegistryDatabase("");
    std::filesystem::remove_all(root_);
    ClearFaults();
    kernel::SetRegistrationPolicy({});
    kernel::UnloadAllDrivers();
    CheckedEnvironment::TearDown();
  }

  // The faults a test injects beyond the resource faults, cleared with
  // them at set-up, at teardown and whenever the test calls ClearFaults.
  virtual void ClearTestFaults() {}
  void ClearFaults() {
    kernel::ClearResourceFaults();
    ClearTestFaults();
  }

  void SetDword(const char* keyword, DWORD value) {
    ASSERT_EQ(RegSetValueExA(key_, keyword, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
  }

  void SetString(const char* keyword, const std::string& value) {
    ASSERT_EQ(RegSetValueExA(key_, keyword, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
  }

  // A card with the given identity, the board's EEPROM and the board's
  // straps, on a fresh bus, and on the air as its radio from then on: the
  // previous card goes with its bus and its radio.
  void PlugCard(const machine::BoardData& board = machine::DefaultBoardData(),
                machine::PciIdentity identity = machine::kDefaultCardIdentity,
                machine::ChipStraps straps = {}) {
    board_ = board;
    machine::AdapterCardConfig config;
    config.identity = identity;
    config.straps = straps;
    config.eepromImage = machine::BuildEepromImage(board, machine::EepromPart::k93C46);
    radio_.reset();
    auto owned = std::make_unique<machine::AdapterCard>(config);
    card_ = owned.get();
    bus_ = std::make_unique<machine::PciBus>();
    ASSERT_EQ(bus_->Plug(kSlot, std::move(owned)), "");
    radio_ = std::make_unique<machine::CardRadio>(*card_, medium_, "card");
  }

  // Registers the driver and runs the initialise handler on a new
  // instance; the adapter is up when it succeeds, and its start's survey
  // is over on return.
  NDIS_STATUS Start(const StartOptions& options = {}) {
    kernel::RegistrationPolicy policy;
    policy.RefuseNdis51 = options.ndis50;
    kernel::SetRegistrationPolicy(policy);
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(&DriverEntry, kService, driver);
    EXPECT_TRUE(driver.Registered());
    miniport_ = kernel::CreateMiniportInstance(kService, options.function != nullptr ? options.function : card_);
    EXPECT_NE(miniport_, nullptr);
    if (options.classKey) kernel::SetAdapterClassKey(miniport_, kClassIndex);
    if (!options.hangChecks) kernel::SetPeriodicHangCheck(miniport_, false);
    const NDIS_STATUS status = kernel::InitializeMiniport(miniport_);
    up_ = status == NDIS_STATUS_SUCCESS;
    if (up_ && options.awaitSurvey) {
      EXPECT_TRUE(WaitForSurveyEnd(Adapter())) << "the start's survey did not end";
    }
    return status;
  }
  // Runs the halt handler if the adapter is up.
  void Halt() {
    if (up_) kernel::HaltMiniport(miniport_);
    up_ = false;
  }
  // Halts if still up and destroys the instance, so that the next card
  // can be plugged and started.
  void Stop() {
    Halt();
    if (miniport_ == nullptr) return;
    kernel::ForgetAdapterClassKey(miniport_);
    kernel::DestroyMiniportInstance(miniport_);
    miniport_ = nullptr;
  }

  AdapterContext* Adapter() { return static_cast<AdapterContext*>(kernel::MiniportContext(miniport_)); }
  uint32_t Stored(uint32_t offset) { return card_->Chip().Stored(offset); }

  // The air the card is on (no one else is there unless the test puts a
  // peer on it); declared before the bus so that it outlives the card.
  machine::air::Medium medium_;
  std::unique_ptr<machine::PciBus> bus_;
  machine::AdapterCard* card_ = nullptr;
  std::unique_ptr<machine::CardRadio> radio_;
  machine::BoardData board_{};  // the plugged card's board data
  NDIS_HANDLE miniport_ = nullptr;
  bool up_ = false;  // a start succeeded and no halt has run since

 private:
  HKEY key_ = nullptr;
  std::string root_;
};

}  // namespace miniport_testing
