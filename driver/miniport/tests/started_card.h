// A card brought up through the driver's entry and initialise handler by a
// program that has no test fixture to report to (the benchmarks and the
// fuzz targets): virtual time and a fresh kernel, a machine root of its
// own with the adapter's class key, the default card in a slot of its own
// bus, and one started miniport instance. A step that fails aborts with
// the owner's name. `Stop` halts and removes the instance; the machine
// root goes with the object.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/tests/start_survey.h"
#include "machine/card/adapter_card.h"
#include "machine/eeprom/default_image.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/win32/registry/registry.h"

namespace miniport_testing {

class StartedCard {
 public:
  explicit StartedCard(const char* owner) : owner_(owner) {
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
    kernel::ResetEnvironment();
    char pattern[] = "/tmp/tamso-card-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("no machine root");
    root = pattern;
    win32::SetRegistryMachineRoot(root);
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(0).c_str(), &key) != ERROR_SUCCESS)
      Fail("no class key");
    RegCloseKey(key);
    machine::AdapterCardConfig config;
    config.identity = machine::kDefaultCardIdentity;
    config.eepromImage =
        machine::BuildEepromImage(machine::DefaultBoardData(), machine::EepromPart::k93C46);
    auto owned = std::make_unique<machine::AdapterCard>(config);
    card = owned.get();
    if (!bus.Plug(kSlot, std::move(owned)).empty()) Fail("no slot");
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(&DriverEntry, "tamsonic", driver);
    miniport = kernel::CreateMiniportInstance("tamsonic", card);
    if (miniport == nullptr) Fail("no instance");
    kernel::SetAdapterClassKey(miniport, 0);
    const NDIS_STATUS status = kernel::InitializeMiniport(miniport);
    if (status != NDIS_STATUS_SUCCESS) {
      std::fprintf(stderr, "%s: initialise 0x%08X\n", owner_, status);
      Fail("the card did not come up");
    }
    adapter = static_cast<AdapterContext*>(kernel::MiniportContext(miniport));
    if (!WaitForSurveyEnd(adapter)) Fail("the start's survey did not end");
  }
  ~StartedCard() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  StartedCard(const StartedCard&) = delete;
  StartedCard& operator=(const StartedCard&) = delete;

  void Stop() {
    kernel::HaltMiniport(miniport);
    kernel::ForgetAdapterClassKey(miniport);
    kernel::DestroyMiniportInstance(miniport);
    win32::SetRegistryDatabase("");
  }

  [[noreturn]] void Fail(const char* what) const {
    std::fprintf(stderr, "%s: %s\n", owner_, what);
    std::abort();
  }

  std::string root;
  machine::PciBus bus;
  machine::AdapterCard* card = nullptr;
  NDIS_HANDLE miniport = nullptr;
  AdapterContext* adapter = nullptr;

 private:
  static constexpr unsigned kSlot = 3;
  const char* owner_;
};

// The one card of a whole run (a fuzz target's), made on the first call:
// it is never stopped (the machine's threads may still run at exit), but
// its machine root goes when the run ends.
template <class Card>
Card* CardOfTheRun() {
  static Card* card = [] {
    Card* started = new Card;
    static const std::string root = started->root;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    return started;
  }();
  return card;
}

}  // namespace miniport_testing
