// Building the machine, loading the driver, starting and stopping the
// cards and collecting the report.
#include "machine/host/host_run.h"

#include <cstring>
#include <system_error>

#include "machine/host/card_pnp.h"
#include "machine/device_tree.h"
#include "machine/host/card_state.h"
#include "machine/host/machine_registry.h"
#include "machine/host/request_socket.h"
#include "machine/host/run_loop.h"
#include "platform/kernel/checking.h"
#include "platform/kernel/configuration.h"
#include "platform/kernel/counting_protocol.h"
#include "platform/kernel/miniport_host.h"
#include "platform/win32/registry.h"

namespace machine {

namespace {

// True when the card's class key sets ChannelSwitch to 0 (as a number or
// as decimal text); absent, the setting is on.
bool ChannelSwitchOff(const std::string& classKeyIndex) {
  HKEY key = nullptr;
  const std::string path = kernel::AdapterClassKeyPath(std::stoul(classKeyIndex));
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char data[32] = {};
  DWORD type = 0;
  DWORD size = sizeof data - 1;
  const LONG result =
      RegQueryValueExA(key, "ChannelSwitch", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  if (type == REG_DWORD && size == sizeof(DWORD)) {
    DWORD value = 0;
    std::memcpy(&value, data, sizeof value);
    return value == 0;
  }
  return type == REG_SZ && std::string(data) == "0";
}

// An OID request from user mode, to the card in the request's slot.
OidRequestResult CallCard(const std::vector<std::unique_ptr<PnpCard>>& cards,
                          const HostReport& report, OidCall& call) {
  for (size_t i = 0; i < cards.size(); ++i) {
    if (report.cards[i].slot != call.slot) continue;
    if (!cards[i]->Up()) return kOidRequestNoSuchCard;
    ULONG done = 0;
    ULONG needed = 0;
    call.status = call.query ? kernel::QueryInformation(cards[i]->Miniport(), call.oid, call.buffer,
                                                        call.length, &done, &needed)
                             : kernel::SetInformation(cards[i]->Miniport(), call.oid, call.buffer,
                                                      call.length, &done, &needed);
    call.bytesDone = done;
    call.bytesNeeded = needed;
    return kOidRequestDone;
  }
  return kOidRequestNoSuchCard;
}

// Serves user-mode requests until the run is over.
void KeepRunning(const std::vector<std::unique_ptr<PnpCard>>& cards, HostReport& report,
                 const HostOptions& options) {
  std::string error;
  auto server = RequestSocketServer::Start(
      report.root, [&](OidCall& call) { return CallCard(cards, report, call); }, error);
  if (!server) {
    report.error = "request socket: " + error;
    return;
  }
  report.requestSocket = server->Path();
  if (options.started) options.started(report);
  RunUntilStopped(options.runFor);
}

// Starts every card in slot order, reads what each started card shows,
// keeps the machine running when asked, then stops the cards in the
// reverse order.
void RunCards(Machine& machine, HostReport& report, const HostOptions& options) {
  const std::vector<MachineCard> cards = machine.Cards();
  // Each card that came up gets the protocol NDIS binds above it; the
  // protocols outlive the cards' stop.
  std::vector<std::unique_ptr<kernel::CountingProtocol>> protocols;
  std::vector<std::unique_ptr<PnpCard>> started;
  for (size_t i = 0; i < cards.size(); ++i) {
    auto card = std::make_unique<PnpCard>(cards[i]);
    card->Start(kDriverService, report.cards[i]);
    if (card->Up()) {
      auto& protocol = protocols.emplace_back(std::make_unique<kernel::CountingProtocol>());
      report.cards[i].protocol = protocol->Start(card->Miniport());
      report.cards[i].state = ReadCardState(card->Card(), card->Miniport());
      report.cards[i].state->channelSwitchOff = ChannelSwitchOff(report.cards[i].classKeyIndex);
    }
    started.push_back(std::move(card));
  }
  // The device tree user mode reads: one instance per card, with the class
  // key it started with. A card removed there stops; re-enumerated, it
  // starts again.
  std::vector<TreeFunction> functions;
  for (const MachineCard& c : cards)
    functions.push_back({c.description->slot, c.description->identity, kPciClassNetworkOther, kDriverService,
                         c.description->classIndex});
  auto cardOfSlot = [&](unsigned slot) -> size_t {
    for (size_t i = 0; i < cards.size(); ++i)
      if (cards[i].description->slot == slot) return i;
    return 0;
  };
  bool enumerated = false;
  DeviceTree tree(
      functions,
      [&](const TreeFunction& f, unsigned) {
        const size_t i = cardOfSlot(f.slot);
        if (enumerated && !started[i]->Up()) started[i]->Start(kDriverService, report.cards[i]);
        return started[i]->Up();
      },
      [&](const TreeFunction& f) { started[cardOfSlot(f.slot)]->Stop(); });
  tree.Enumerate();
  enumerated = true;
  win32::SetDeviceTreeHost(&tree);
  if (options.keepRunning) {
    KeepRunning(started, report, options);
  } else if (options.started) {
    options.started(report);
  }
  win32::SetDeviceTreeHost(nullptr);
  while (!started.empty()) {
    started.back()->Stop();
    started.pop_back();
  }
  for (size_t i = 0; i < cards.size(); ++i) {
    if (const ChipTransmitter* tx = machine.TransmitterInSlot(cards[i].description->slot)) {
      report.cards[i].framesSent = tx->FramesSent();
      report.cards[i].framesFailed = tx->FramesFailed();
    }
  }
  report.capture = machine.Air().CapturePath();
}

}  // namespace

bool HostReport::Succeeded() const {
  if (!error.empty() || !driver.Registered() || !violations.empty()) return false;
  for (const HostCardReport& card : cards) {
    if (!card.Up()) return false;
  }
  return true;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

HostRun RunMachine(const std::filesystem::path& description, const HostOptions& options) {
  HostRun run;
  HostReport& report = run.report;
  report.descriptionFile = description;

  DescriptionResult parsed = ReadMachineDescription(description);
  if (!parsed.error.empty()) {
    report.error = parsed.error;
    return run;
  }
  report.descriptionFile = parsed.description.file;
  report.osVersion = parsed.description.osVersion;
  report.refuseNdis51 = parsed.description.refuseNdis51;
  report.root = parsed.description.root;
  const std::string moduleFile =
      parsed.description.driverModule.empty() ? kDriverModuleFile : parsed.description.driverModule;

  run.machine = Machine::Build(std::move(parsed.description), report.error);
  if (!run.machine) return run;
  for (const MachineCard& c : run.machine->Cards()) {
    HostCardReport& card = report.cards.emplace_back();
    card.slot = c.description->slot;
    card.identity = c.description->identity;
    card.rfChip = c.description->rfChip;
    card.classKeyIndex = c.description->classKeyIndex;
    card.resources = c.card->Resources();
  }
  report.error = OpenMachineRegistry(run.machine->Description());
  if (!report.error.empty()) return run;

  const std::filesystem::path folder =
      options.moduleFolder.empty() ? ProgramFolder() : options.moduleFolder;
  if (folder.empty()) {
    report.error = "cannot tell the program's own folder (/proc/self/exe)";
    return run;
  }
  kernel::SetRegistrationPolicy({.RefuseNdis51 = report.refuseNdis51});
  const std::filesystem::path module = folder / moduleFile;
  report.error = CheckModuleWidth(module, report.driverWidthBits);
  if (!report.error.empty()) {
    report.driver.Path = module.string();
    return run;
  }
  std::string error;
  if (!kernel::LoadDriverModule(module.string(), kDriverService, report.driver, error)) {
    report.error = error.empty() ? "the driver module could not be loaded" : error;
    if (report.driver.Path.empty()) report.driver.Path = module.string();
    return run;
  }
  if (report.driver.Registered()) RunCards(*run.machine, report, options);
  for (const kernel::Violation& v : kernel::Violations()) {
    report.violations.push_back(std::string(kernel::ViolationName(v.Kind)) + ": " + v.What);
  }
  return run;
}

}  // namespace machine
