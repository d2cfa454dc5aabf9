// Building the machine, loading the driver, starting and stopping the
// cards and collecting the report.
#include "machine/host/host_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "machine/air/access_point/access_point.h"
#include "machine/host/air_playback.h"
#include "machine/host/card_pnp.h"
#include "machine/system/device_tree.h"
#include "machine/host/card_state.h"
#include "machine/host/interface_feed.h"
#include "machine/host/kernel_services.h"
#include "machine/host/machine_registry.h"
#include "machine/host/request_socket.h"
#include "machine/host/run_loop.h"
#include "machine/host/tap_protocol.h"
#include "machine/host/wireless_config_service.h"
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/system/configuration.h"
#include "platform/kernel/protocols/counting_protocol.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/clock/run_seed.h"
#include "platform/win32/registry/registry.h"

namespace machine {

using namespace hostlink;  // the request protocol the host serves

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

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A request of user mode to stop the driver of a device instance before it
// removes the instance. An instance id is printable text; anything else in
// it is a lie about what it is.
// The tree's current instance id that a device request names (matched as
// the system matches instance ids, without regard to case); empty when
// none. *malformed when the id is not printable.
std::string NamedInstance(DeviceTree& tree, const std::vector<TreeFunction>& functions, const OidCall& call,
                          bool* malformed) {
  const std::string id(static_cast<const char*>(call.buffer), call.dataLength);
  *malformed = false;
  for (char c : id)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
      *malformed = true;
      return {};
    }
  for (const TreeFunction& f : functions) {
    const std::string current = tree.InstanceIdOfSlot(f.slot);
    if (!current.empty() && SameText(current, id)) return current;
  }
  return {};
}

OidRequestResult StopInstance(DeviceTree& tree, const std::vector<TreeFunction>& functions,
                              const OidCall& call) {
  bool malformed = false;
  const std::string id = NamedInstance(tree, functions, call, &malformed);
  if (malformed) return kOidRequestMalformed;
  return !id.empty() && tree.StopInstance(id) ? kOidRequestDone : kOidRequestNoSuchCard;
}

OidRequestResult StartInstance(DeviceTree& tree, const std::vector<TreeFunction>& functions, OidCall& call) {
  bool malformed = false;
  const std::string id = NamedInstance(tree, functions, call, &malformed);
  if (malformed) return kOidRequestMalformed;
  if (id.empty()) return kOidRequestNoSuchCard;
  call.status = tree.StartDevice(id) ? 0 : 0xC0000001;  // NDIS_STATUS_FAILURE
  return kOidRequestDone;
}

// The card in `slot` pulled out: gone from the bus first (what the driver
// reads from then on is all ones), then the driver is told of the surprise
// removal, and the device tree stops it and lets the instance go.
OidRequestResult PullCard(Machine& machine, const std::vector<std::unique_ptr<PnpCard>>& cards, DeviceTree& tree,
                          const HostReport& report, uint32_t slot) {
  for (size_t i = 0; i < cards.size(); ++i) {
    if (report.cards[i].slot != slot) continue;
    if (!cards[i]->Up()) return kOidRequestNoSuchCard;
    machine.Bus().SurpriseRemove(slot);
    kernel::PnPEventNotify(cards[i]->Miniport(), NdisDevicePnPEventSurpriseRemoved);
    return tree.Pull(slot) ? kOidRequestDone : kOidRequestNoSuchCard;
  }
  return kOidRequestNoSuchCard;
}

// The service name of a kernel-service request: one key name, printable,
// without separators; empty when it is not one.
std::string ServiceName(const OidCall& call) {
  const std::string name(static_cast<const char*>(call.buffer), call.dataLength);
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E || c == '\\' || c == '/')
      return {};
  return name;
}

// Serves user-mode requests until the run is over: OID requests to the
// cards, the device-tree requests of the SetupAPI and configuration
// manager calls of other processes, their service managers' starts and
// stops of kernel drivers, and frames from outside played into the air.
void KeepRunning(Machine& machine, const std::vector<std::unique_ptr<PnpCard>>& cards, DeviceTree& tree,
                 const std::vector<TreeFunction>& functions, KernelServices& services, HostReport& report,
                 const HostOptions& options) {
  const OidCallHandler oid = [&](OidCall& call) { return CallCard(cards, report, call); };
  RequestHandlers handlers;
  handlers[kOidRequestQuery] = oid;
  handlers[kOidRequestSet] = oid;
  handlers[kDeviceRequestStop] = [&](OidCall& call) { return StopInstance(tree, functions, call); };
  handlers[kDeviceRequestStart] = [&](OidCall& call) { return StartInstance(tree, functions, call); };
  handlers[kDeviceRequestReenumerate] = [&](OidCall&) {
    tree.Enumerate();
    return kOidRequestDone;
  };
  handlers[kServiceRequestStart] = [&](OidCall& call) {
    const std::string name = ServiceName(call);
    if (name.empty()) return kOidRequestMalformed;
    call.status = services.StartKernelService(name, "");
    return kOidRequestDone;
  };
  for (uint32_t kind : {kPacketRequestSend, kPacketRequestReceive, kPacketRequestQuery, kPacketRequestSet,
                        kPacketRequestReset, kDeriroRequestSend, kDeriroRequestReceive, kDeriroRequestQuery,
                        kDeriroRequestSet, kDeriroRequestReset, kAegispRequestSend, kAegispRequestReceive,
                        kAegispRequestQuery, kAegispRequestSet, kAegispRequestReset, kAegispRequestStatus,
                        kVxdRequestSend, kVxdRequestReceive, kVxdRequestQuery, kVxdRequestSet, kVxdRequestReset})
    handlers[kind] = [&](OidCall& call) { return services.ServePacketRequest(call); };
  handlers[kVxdRequestBind] = [&](OidCall& call) { return services.BindVxd(call.slot); };
  handlers[kVxdRequestUnbind] = [&](OidCall& call) { return services.UnbindVxd(call.slot); };
  handlers[kServiceRequestStop] = [&](OidCall& call) {
    const std::string name = ServiceName(call);
    if (name.empty()) return kOidRequestMalformed;
    services.StopKernelService(name);
    return kOidRequestDone;
  };
  AirPlayback playback(machine.Air(), report.root);
  handlers[kAirRequestPlay] = [&](OidCall& call) { return playback.Play(call); };
  handlers[kAirRequestSwitchOff] = [&](OidCall& call) {
    air::AccessPoint* ap =
        machine.AccessPointNamed(std::string(static_cast<const char*>(call.buffer), call.dataLength));
    if (ap == nullptr) return kOidRequestNoSuchCard;
    ap->Leave();
    return kOidRequestDone;
  };
  handlers[kAirRequestSwitchOn] = [&](OidCall& call) {
    air::AccessPoint* ap =
        machine.AccessPointNamed(std::string(static_cast<const char*>(call.buffer), call.dataLength));
    if (ap == nullptr) return kOidRequestNoSuchCard;
    ap->Arrive();
    return kOidRequestDone;
  };
  handlers[kDeviceRequestPull] = [&](OidCall& call) { return PullCard(machine, cards, tree, report, call.slot); };
  std::string error;
  auto server = RequestSocketServer::Start(report.root, std::move(handlers), error);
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
// reverse order and marks their instances stopped in the device tree.
void RunCards(Machine& machine, HostReport& report, const HostOptions& options) {
  const std::vector<MachineCard> cards = machine.Cards();
  // The cards whose protocol side is a TAP interface: the interfaces are
  // made before any card starts, so one that cannot be made stops the run
  // as a distribution system's does. Each binding goes before its card
  // stops; the objects outlive the cards.
  std::vector<std::unique_ptr<TapProtocol>> taps(cards.size());
  for (size_t i = 0; i < cards.size(); ++i) {
    const std::string& name = cards[i].description->protocolTap;
    if (name.empty()) continue;
    taps[i] = std::make_unique<TapProtocol>();
    std::string error;
    if (!taps[i]->Open(name, error)) {
      report.error = "card in slot " + std::to_string(cards[i].description->slot) + ": protocol TAP: " + error;
      return;
    }
    report.cards[i].protocolTap = taps[i]->Interface();
  }
  // Each card that came up gets the protocol NDIS binds above it (the TAP
  // interface's, or one that also keeps the card's interface record for IP
  // Helper); the protocols outlive the cards' stop.
  std::vector<std::unique_ptr<FeedingProtocol>> protocols;
  std::vector<FeedingProtocol*> protocolOfCard(cards.size(), nullptr);
  std::vector<std::unique_ptr<PnpCard>> started;
  for (const MachineCard& c : cards) started.push_back(std::make_unique<PnpCard>(c));
  auto startCard = [&](size_t i, std::optional<unsigned> classIndex) {
    started[i]->Start(kDriverService, report.cards[i], classIndex);
    if (!started[i]->Up()) return;
    if (taps[i]) {
      report.cards[i].protocolTapError.clear();
      report.cards[i].protocol = taps[i]->Bind(started[i]->Miniport(), report.cards[i].protocolTapError);
    } else {
      auto& protocol = protocols.emplace_back(std::make_unique<FeedingProtocol>(cards[i].description->slot));
      protocolOfCard[i] = protocol.get();
      report.cards[i].protocol = protocol->Start(started[i]->Miniport());
    }
    report.cards[i].state = ReadCardState(started[i]->Card(), started[i]->Miniport());
    report.cards[i].state->channelSwitchOff = ChannelSwitchOff(report.cards[i].classKeyIndex);
  };
  for (size_t i = 0; i < cards.size(); ++i) startCard(i, std::nullopt);

  auto note = [&](const std::string& line) {
    if (options.cardNote) options.cardNote(line);
  };
  // The device tree user mode reads: one instance per card, with the class
  // key it started with. A card removed there stops; re-enumerated, it
  // starts again as a new instance under its new driver key.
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
  KernelServices* servicesOfTree = nullptr;  // set once the services are made
  DeviceTree tree(
      functions,
      [&](const TreeFunction& f, unsigned driverKeyIndex) {
        const size_t i = cardOfSlot(f.slot);
        if (enumerated && !started[i]->Up()) {
          startCard(i, driverKeyIndex);
          char line[160];
          std::snprintf(line, sizeof line, "card in slot %u started again (class key %s): initialise 0x%08X%s", f.slot,
                        report.cards[i].classKeyIndex.c_str(), report.cards[i].initializeStatus,
                        started[i]->Up() ? " (success)" : "");
          note(line);
        }
        // The tree has written the driver key's interface identifier.
        if (started[i]->Up() && protocolOfCard[i] != nullptr && report.cards[i].protocol) {
          char index[8];
          std::snprintf(index, sizeof index, "%04u", driverKeyIndex);
          protocolOfCard[i]->Publish(started[i]->Miniport(), *report.cards[i].protocol, index);
          TakeUpWirelessInterface(machine.Description().osVersion, InterfaceIdOfDriverKey(index));
        }
        return started[i]->Up();
      },
      [&](const TreeFunction& f) {
        const size_t i = cardOfSlot(f.slot);
        const bool wasUp = started[i]->Up();
        if (protocolOfCard[i] != nullptr) protocolOfCard[i]->Withdraw();
        protocolOfCard[i] = nullptr;
        if (servicesOfTree != nullptr) servicesOfTree->DropCard(f.slot);
        if (taps[i]) taps[i]->Unbind();
        started[i]->Stop();
        report.cards[i].state.reset();
        if (wasUp) note("card in slot " + std::to_string(f.slot) + " stopped (its device instance is removed)");
      });
  tree.Enumerate();
  enumerated = true;
  win32::SetDeviceTreeHost(&tree);
  // The kernel drivers the machine's processes start and stop: the
  // packet protocol drivers bind to the up cards their Linkage names.
  KernelServices services(
      kDriverService,
      [&](const std::string& interfaceId) {
        for (size_t i = 0; i < cards.size(); ++i) {
          if (!started[i]->Up()) continue;
          const unsigned slot = cards[i].description->slot;
          const auto instance = win32::ReadDeviceInstance(tree.InstanceIdOfSlot(slot));
          if (!instance || instance->driver.empty()) continue;
          HKEY key = nullptr;
          const std::string path = std::string(win32::kClassRootKey) + "\\" + instance->driver;
          if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
          char text[64] = {};
          DWORD size = sizeof text - 1;
          const LONG read =
              RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
          RegCloseKey(key);
          if (read == ERROR_SUCCESS && SameText(text, interfaceId)) return int(slot);
        }
        return -1;
      },
      note);
  services.SetMiniportOfSlot([&](unsigned slot) -> NDIS_HANDLE {
    const size_t i = cardOfSlot(slot);
    return i < started.size() && started[i]->Up() && cards[i].description->slot == slot ? started[i]->Miniport()
                                                                                          : nullptr;
  });
  servicesOfTree = &services;
  win32::SetServiceHost(&services);
  if (options.keepRunning) {
    KeepRunning(machine, started, tree, functions, services, report, options);
  } else if (options.started) {
    options.started(report);
  }
  win32::SetServiceHost(nullptr);
  win32::SetDeviceTreeHost(nullptr);
  // The packet protocol driver lets go of the cards before they stop.
  for (const MachineCard& c : cards) services.DropCard(c.description->slot);
  for (const auto& tap : taps)
    if (tap) tap->Unbind();
  servicesOfTree = nullptr;
  for (FeedingProtocol*& protocol : protocolOfCard) {
    if (protocol != nullptr) protocol->Withdraw();
    protocol = nullptr;
  }
  while (!started.empty()) {
    started.back()->Stop();
    started.pop_back();
  }
  tree.MarkStopped();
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
    if (!card.Up() || !card.protocolTapError.empty()) return false;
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
  // Set before anything of the machine is built: every generator of the
  // run starts from it.
  if (options.seed) kernel::SetRunSeed(*options.seed);
  report.runSeed = kernel::RunSeed();
  // A stall of the clock during the run is one of its violations.
  kernel::ReportClockStalls(options.stallBound);
  struct StallsToStandardError {
    ~StallsToStandardError() { kernel::Clock::Get().SetStallReport(kernel::Clock::kDefaultStallBound, nullptr); }
  } afterTheRun;

  DescriptionResult parsed = ReadMachineDescription(description);
  if (parsed.error.empty())
    parsed.error = ApplyTapChoices(parsed.description, options.protocolTaps, options.distributionTaps);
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
  StartWirelessConfigService(run.machine->Description().osVersion);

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
