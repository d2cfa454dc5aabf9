// What `tamsohost run` does, as a library call: read the description,
// build the machine, open its registry, set the registration policy, load
// the driver module (the one for this host's width, or the one the
// description names) from the program's own folder, start every card
// through PnP in slot order, collect what each card shows, stop every
// started card again and hand back the report. The program only prints
// the report; tests call RunMachine in-process.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/miniport/oid/vendor_oids.h"
#include "machine/host/driver_module.h"
#include "machine/host/tap_choice.h"
#include "machine/system/machine.h"
#include "machine/rf/rf_model.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/protocols/counting_protocol.h"
#include "platform/kernel/miniport/kernel_host.h"

namespace machine {


// An entry the driver wrote into the system error log.
struct HostErrorLogEntry {
  uint32_t code = 0;
  std::vector<uint32_t> values;
};

// A record of the driver's event ring as the event-log query answers it.
struct HostEvent {
  uint64_t time = 0;  // since the driver started, 0.1 s units
  uint32_t category = 0;
  uint32_t reasonId = 0;
  uint32_t oldValue = 0;
  uint32_t newValue = 0;
  std::string reasonText;
};

// The answer of the event-log query, taken apart.
struct HostEventLog {
  kernel::Status status = 0;  // of the query
  uint32_t bytesWritten = 0;
  EventLogReplyHeader header{};  // valid when status is success
  std::vector<HostEvent> events;  // newest first
  std::string error;  // a reply that does not add up; empty when it does
};

// What a card shows while the driver runs it, read from the machine's side
// (the chip's registers and the RF chip model), not from the driver.
struct HostCardState {
  std::array<uint8_t, 6> stationAddress{};  // the chip's address registers
  std::optional<RfChipType> rfChip;         // the RF chip model on the board
  std::optional<unsigned> tunedChannel;     // nothing: the synthesizer is not tuned
  // The band the dual-band chip's band programming selected; nothing on a
  // single-band chip, or before a band was selected.
  std::optional<RfBand> selectedBand;
  bool channelSwitchOff = false;            // its ChannelSwitch setting is 0
  RfPower radioPower = RfPower::kOff;
  uint32_t tsf = 0;  // the chip's TSF register (microseconds)
  HostEventLog eventLog;
};

struct HostCardReport {
  unsigned slot = 0;
  PciIdentity identity;
  uint8_t rfChip = 0;
  std::string classKeyIndex;
  kernel::PciResources resources;

  // PnP start.
  bool startAttempted = false;
  std::string startError;  // what the host could not set up; empty when it could
  kernel::Status initializeStatus = 0;
  std::vector<HostErrorLogEntry> errorLog;  // written while it initialised
  std::optional<HostCardState> state;       // once it came up
  // The bound protocol's start, once it came up.
  std::optional<kernel::ProtocolStart> protocol;
  // The TAP interface the protocol side is bound to (its name as the
  // kernel gave it; empty: none), and what the interface refused when it
  // took the card's address or carrier (empty when nothing).
  std::string protocolTap;
  std::string protocolTapError;
  // Frames the card's transmit engine finished on the air during the run.
  uint64_t framesSent = 0;
  uint64_t framesFailed = 0;
  // The driver initialised the card.
  bool Up() const {
    return startAttempted && startError.empty() && initializeStatus == 0;
  }
};

struct HostReport {
  std::string error;  // empty when the machine was built and the module loaded
  std::filesystem::path descriptionFile;
  OsVersion osVersion;
  bool refuseNdis51 = false;
  std::filesystem::path root;
  std::filesystem::path capture;  // the capture of the air
  std::vector<HostCardReport> cards;
  kernel::LoadedDriver driver;
  unsigned driverWidthBits = 0;  // of the module file (ELF class); 0 when unread
  // What the kernel's checking mode recorded during the run ("kind: what").
  std::vector<std::string> violations;
  std::filesystem::path requestSocket;  // served while the machine ran; empty when not
  // The seed of the run (platform/kernel/clock/run_seed.h): the machine's and the
  // driver's generators draw from it, so the run repeats from it.
  uint64_t runSeed = 0;
  // Built, loaded, registered, every card came up, and no violation.
  bool Succeeded() const;
};

struct HostOptions {
  // Where the driver module is looked for; empty: the folder of the
  // running program (never the current directory).
  std::filesystem::path moduleFolder;
  // After the start the machine keeps running and serves user-mode OID
  // requests on its request socket, for `runFor` of machine time or, when
  // that is empty, until a stop is asked for (run_loop.h); then the cards
  // stop. Without it the cards stop right after the start.
  bool keepRunning = false;
  std::optional<kernel::Clock::Time> runFor{};
  // The run seed; none: the process's (kernel::kDefaultRunSeed unless set).
  std::optional<uint64_t> seed{};
  // A participant of the clock that holds virtual time this long in real
  // time while a wait is due is a violation of the run.
  kernel::Clock::Time stallBound = kernel::Clock::kDefaultStallBound;
  // Called once the cards have started and their state is read, before
  // the machine runs on (the program prints the report there).
  std::function<void(const HostReport&)> started{};
  // Called with a line for each card that stops or starts again while the
  // machine runs (a device removed or re-enumerated by user mode).
  std::function<void(const std::string&)> cardNote{};
  // TAP interfaces chosen on the command line, over the description's:
  // the protocol side of cards and the distribution systems of access
  // points (tap_choice.h).
  std::vector<TapChoice> protocolTaps{};
  std::vector<TapChoice> distributionTaps{};
};

struct HostRun {
  std::unique_ptr<Machine> machine;  // outlives the driver's use of it
  HostReport report;
};

[[nodiscard]] HostRun RunMachine(const std::filesystem::path& description,
                                 const HostOptions& options = {});

// The report as the program prints it.
std::string FormatReport(const HostReport& report);

// The folder of the running program, from /proc/self/exe.
std::filesystem::path ProgramFolder();

}  // namespace machine
