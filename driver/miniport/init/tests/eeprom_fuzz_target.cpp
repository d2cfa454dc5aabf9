// Fuzz target of the EEPROM content: the first byte of an input names the
// part (93C46, 93C56, 93C66), the rest is an image file of it as a board
// maker writes one. The machine reads the file (a file that does not fit
// the part is cut or padded to it, so that the driver still sees its
// bytes), a card with that EEPROM is brought up by the initialise handler
// and halted again. Whatever the words say, nothing outside a buffer may
// be touched and the kernel's checking mode must record nothing.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/miniport/core/miniport_handlers.h"
#include "machine/card/adapter_card.h"
#include "machine/eeprom/default_image.h"
#include "machine/eeprom/image_file.h"
#include "machine/system/machine_description.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/win32/registry/registry.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "eeprom fuzz: %s\n", what);
  std::abort();
}

constexpr unsigned kSlot = 3;

// Virtual time, a machine root with the adapter's class key and the driver
// entered, once for the run; the root goes at exit.
const std::filesystem::path& Root() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::filesystem::path& root = *[] {
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
    kernel::ResetEnvironment();
    char pattern[] = "/tmp/tamso-eeprom-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("no machine root");
    win32::SetRegistryMachineRoot(pattern);
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(0).c_str(), &key) != ERROR_SUCCESS)
      Fail("no class key");
    RegCloseKey(key);
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(&DriverEntry, "tamsonic", driver);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Root(), ignored);
    });
    return new std::filesystem::path(pattern);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::filesystem::path& root = Root();
  const machine::EepromPart parts[] = {machine::EepromPart::k93C46, machine::EepromPart::k93C56,
                                       machine::EepromPart::k93C66};
  const machine::EepromPart part = parts[data[0] % 3];
  const std::filesystem::path file = root / "board.eeprom";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  machine::EepromImageRead read = machine::ReadEepromImageFile(file, part);
  const unsigned words = machine::GeometryOf(part).words;
  if (read.error.empty() && read.words.size() != words) Fail("an image accepted at the wrong size");
  if (!read.error.empty()) {
    // Cut or padded with blank words, as a part holds no more and no less.
    read.words.assign(words, 0xFFFF);
    for (size_t i = 0; i + 1 < size - 1 && i / 2 < words; i += 2)
      read.words[i / 2] = uint16_t(data[1 + i] | data[2 + i] << 8);
  }

  machine::AdapterCardConfig config;
  config.identity = machine::kDefaultCardIdentity;
  config.eepromPart = part;
  config.eepromImage = read.words;
  machine::PciBus bus;
  auto owned = std::make_unique<machine::AdapterCard>(config);
  machine::AdapterCard* card = owned.get();
  if (!card->LoadError().empty()) Fail("an image of the part's size refused");
  if (!bus.Plug(kSlot, std::move(owned)).empty()) Fail("no slot");
  NDIS_HANDLE miniport = kernel::CreateMiniportInstance("tamsonic", card);
  if (miniport == nullptr) Fail("no instance");
  kernel::SetAdapterClassKey(miniport, 0);
  if (kernel::InitializeMiniport(miniport) == NDIS_STATUS_SUCCESS) kernel::HaltMiniport(miniport);
  kernel::ForgetAdapterClassKey(miniport);
  kernel::DestroyMiniportInstance(miniport);
  if (!kernel::Violations().empty()) Fail(kernel::DescribeViolations().c_str());
  return 0;
}
