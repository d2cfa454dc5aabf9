// The host's report in the words the program prints.
#include <cstdio>
#include <sstream>

#include "driver/miniport/core/event_ring.h"
#include "machine/host/host_run.h"
#include "platform/kernel/ndis_status.h"

namespace machine {

namespace {

// `digits` is a minimum: Hex(0x1F, 4) gives "0x001F", while a larger value takes the digits it
// needs. The longest result for 32 bits, "0xFFFFFFFF", fits the buffer.
std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

// The number is printed whether or not the table has a name for it, so a status missing from the
// table still shows in full.
std::string StatusText(kernel::Status status) {
  struct Named {
    kernel::Status status;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {NDIS_STATUS_SUCCESS, "success"},
      {NDIS_STATUS_FAILURE, "failure"},
      {NDIS_STATUS_RESOURCES, "resources"},
      {NDIS_STATUS_NOT_SUPPORTED, "not supported"},
      {NDIS_STATUS_BAD_VERSION, "bad version"},
      {NDIS_STATUS_ADAPTER_NOT_FOUND, "adapter not found"},
      {NDIS_STATUS_INVALID_LENGTH, "invalid length"},
      {NDIS_STATUS_UNSUPPORTED_MEDIA, "unsupported media"},
      {NDIS_STATUS_RESOURCE_CONFLICT, "resource conflict"},
  };
  std::string text = Hex(status, 8);
  for (const Named& n : kNames) {
    if (n.status == status) return text + " (" + n.name + ")";
  }
  return text;
}

// Does for error-log codes what StatusText does for statuses; the tables are separate because the
// two are different sets of codes.
std::string ErrorCodeText(uint32_t code) {
  struct Named {
    uint32_t code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {NDIS_ERROR_CODE_RESOURCE_CONFLICT, "resource conflict"},
      {NDIS_ERROR_CODE_OUT_OF_RESOURCES, "out of resources"},
      {NDIS_ERROR_CODE_HARDWARE_FAILURE, "hardware failure"},
      {NDIS_ERROR_CODE_ADAPTER_NOT_FOUND, "adapter not found"},
      {NDIS_ERROR_CODE_INTERRUPT_CONNECT, "interrupt connect"},
      {NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS, "bad I/O base address"},
      {NDIS_ERROR_CODE_ADAPTER_DISABLED, "adapter disabled"},
  };
  std::string text = Hex(code, 8);
  for (const Named& n : kNames) {
    if (n.code == code) return text + " (" + n.name + ")";
  }
  return text;
}

std::string CategoryText(uint32_t category) {
  switch (category) {
    case kEventCategoryDeauthOrRescan: return "deauth/rescan";
    case kEventCategoryLink: return "link";
    case kEventCategoryAntenna: return "antenna";
    case kEventCategoryRoaming: return "roaming";
    case kEventCategoryRate: return "rate";
    case kEventCategoryCarrierSense: return "carrier sense";
    // A category without a name keeps its number, so the record can still be told from others.
    default: return "category " + std::to_string(category);
  }
}

std::string PowerText(RfPower power) {
  switch (power) {
    case RfPower::kOn: return "on";
    case RfPower::kSleep: return "asleep";
    case RfPower::kOff: return "off";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a new one.
  return "?";
}

std::string AddressText(const std::array<uint8_t, 6>& address) {
  // Six pairs of digits, five colons and the closing NUL make 18.
  char buffer[18];
  std::snprintf(buffer, sizeof buffer, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1],
                address[2], address[3], address[4], address[5]);
  return buffer;
}

// A record time of 0.1 s units as seconds with one decimal.
std::string TimeText(uint64_t tenths) {
  // 1234 tenths come out as "123.4 s".
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

void FormatEventLog(const HostEventLog& log, std::ostringstream& out) {
  // Without a successful query there is neither a header nor a record, so the status is all there
  // is to print.
  if (log.status != NDIS_STATUS_SUCCESS) {
    out << "  event ring: query answered " << StatusText(log.status) << "\n";
    return;
  }
  out << "  event ring: " << log.events.size() << " records, " << log.header.TotalCount
      << " events logged (" << log.bytesWritten << " bytes answered)\n";
  // No return is needed here: QueryEventLog takes no records from a reply it finds bad, so the
  // loop below has nothing to print.
  if (!log.error.empty()) out << "    bad reply: " << log.error << "\n";
  for (const HostEvent& e : log.events) {
    // A record without text falls back to its number, as in "reason 12".
    out << "    " << TimeText(e.time) << "  " << CategoryText(e.category) << "  "
        << (e.reasonText.empty() ? "reason " + std::to_string(e.reasonId) : e.reasonText)
        << " (" << e.oldValue << " -> " << e.newValue << ")\n";
  }
}

void FormatCardStart(const HostCardReport& c, std::ostringstream& out) {
  out << "start of the card in slot " << c.slot << " (class key " << c.classKeyIndex << "): ";
  // A start that failed this early never reached the initialise handler, so its status would mean
  // nothing.
  if (!c.startError.empty()) {
    out << "not started: " << c.startError << "\n";
    return;
  }
  out << "initialise " << StatusText(c.initializeStatus) << "\n";
  for (const HostErrorLogEntry& e : c.errorLog) {
    out << "  error log " << ErrorCodeText(e.code);
    for (uint32_t v : e.values) out << " " << Hex(v, 3);
    out << "\n";
  }
  // The state is missing when initialise failed, and also when the card's device instance was
  // removed during the run, as stopping it there resets the state.
  if (!c.state) return;
  const HostCardState& s = *c.state;
  out << "  station address " << AddressText(s.stationAddress);
  if (s.rfChip) {
    out << ", RF chip " << RfChipName(*s.rfChip) << ", ";
    // Band and channel are optional each on their own: a chip may have a band selected and still
    // not be tuned.
    if (s.selectedBand) out << (*s.selectedBand == RfBand::k5GHz ? "5 GHz" : "2.4 GHz") << " band selected, ";
    // The channel switch setting is given as the reason only when there is no channel; a tuned
    // chip shows its channel whatever the setting.
    out << (s.tunedChannel        ? "channel " + std::to_string(*s.tunedChannel)
            : s.channelSwitchOff ? "not tuned (channel switch off)"
                                 : "not tuned")
        << ", radio " << PowerText(s.radioPower);
  } else {
    out << ", no RF chip the EEPROM names";
  }
  out << ", TSF " << s.tsf << " us\n";
  if (c.protocol) {
    const kernel::ProtocolStart& p = *c.protocol;
    out << "  protocol bound: " << p.supportedOids.size() << " OIDs supported, lookahead "
        << p.lookahead << ", packet filter " << StatusText(p.packetFilterStatus)
        << ", multicast list " << StatusText(p.multicastStatus) << "\n";
  }
  // The interface is opened before any card starts, so its name can be there without a bound
  // protocol; an error from the binding follows the name.
  if (!c.protocolTap.empty()) {
    out << "  protocol side on TAP interface " << c.protocolTap;
    if (!c.protocolTapError.empty()) out << ": " << c.protocolTapError;
    out << "\n";
  }
  FormatEventLog(s.eventLog, out);
  out << "  frames sent " << c.framesSent << ", failed " << c.framesFailed << "\n";
}

}  // namespace

// RunMachine can return at any stage with the report partly filled, so each section is printed
// only when the fields it rests on were set. The closing error line sums up the outcome.
std::string FormatReport(const HostReport& r) {
  std::ostringstream out;
  out << "machine " << r.descriptionFile.string() << "\n";
  // The root is filled in together with the OS version once the description has been read, so an
  // empty root means that neither is known.
  if (!r.root.empty()) {
    out << "  os version " << r.osVersion.major << "." << r.osVersion.minor << ", NDIS 5.1 "
        << (r.refuseNdis51 ? "registration refused" : "registration accepted") << "\n";
    out << "  root " << r.root.string() << "\n";
  }
  out << "  run seed " << r.runSeed << "\n";
  // What each card is and which resources it has are listed for every card built, even when the
  // run ended before any driver was loaded.
  for (const HostCardReport& c : r.cards) {
    const kernel::PciResources& res = c.resources;
    out << "card in slot " << c.slot << ": " << Hex(c.identity.vendorId, 4) << ":"
        << Hex(c.identity.deviceId, 4) << " subsystem " << Hex(c.identity.subsystemVendorId, 4)
        << ":" << Hex(c.identity.subsystemId, 4) << " revision " << Hex(c.identity.revision, 2)
        << ", RF chip " << RfChipName(c.rfChip) << "\n";
    // The port range is printed with its last port included: base 0xD000 with length 0x100 reads
    // 0xD000-0xD0FF.
    out << "  I/O " << Hex(res.IoBase, 4) << "-" << Hex(res.IoBase + res.IoLength - 1, 4)
        << ", memory " << Hex(res.MemoryBase, 8) << " (" << res.MemoryLength << " bytes)"
        << ", interrupt " << res.InterruptLevel << ", class key " << c.classKeyIndex << "\n";
  }
  if (!r.capture.empty()) out << "air capture " << r.capture.string() << "\n";
  // RunMachine sets the path for a refused module too, so the report still names the file, with
  // its width if that could be read.
  if (!r.driver.Path.empty()) {
    out << "driver " << r.driver.Path;
    if (r.driverWidthBits != 0) out << " (" << r.driverWidthBits << "-bit module)";
    out << "\n";
    if (r.driver.Attempts.empty() && r.error.empty())
      out << "  DriverEntry " << StatusText(r.driver.EntryStatus) << ", no registration\n";
    for (const kernel::RegistrationAttempt& a : r.driver.Attempts) {
      // The casts make the versions print as numbers; a byte-wide type would be streamed as a
      // character.
      out << "  registration as NDIS " << unsigned(a.MajorVersion) << "."
          << unsigned(a.MinorVersion) << " (" << a.CharacteristicsLength
          << " bytes): " << StatusText(a.Result) << "\n";
      if (a.Result == NDIS_STATUS_SUCCESS) {
        out << "    handlers:";
        for (const std::string& h : a.Handlers) out << " " << h;
        out << "\n";
      }
    }
    if (r.error.empty()) out << "  DriverEntry " << StatusText(r.driver.EntryStatus) << "\n";
  }
  size_t down = 0;
  size_t tapsRefused = 0;
  for (const HostCardReport& c : r.cards) {
    // A card whose start was never tried, as when a TAP interface could not be opened, is not
    // counted as down; the run's error explains it.
    if (!c.startAttempted) continue;
    FormatCardStart(c, out);
    // These counts are used only when nothing more basic went wrong; see the chain at the end.
    if (!c.Up()) ++down;
    if (!c.protocolTapError.empty()) ++tapsRefused;
  }
  for (const std::string& v : r.violations) out << "violation: " << v << "\n";
  // Only the first cause that applies is named, from the most basic to the most particular, since
  // an earlier one often brings the later ones about. With two violations and one card down, this
  // line speaks of the violations. The conditions follow those of HostReport::Succeeded, so a
  // condition added there needs a branch here.
  if (!r.error.empty()) out << "error: " << r.error << "\n";
  else if (!r.driver.Registered()) out << "error: the driver did not register\n";
  else if (!r.violations.empty())
    out << "error: " << r.violations.size() << " violations of the kernel's rules\n";
  else if (down != 0)
    out << "error: " << down << " of " << r.cards.size() << " cards did not come up\n";
  else if (tapsRefused != 0)
    out << "error: " << tapsRefused << " protocol TAP interfaces refused the card's address or carrier\n";
  return out.str();
}

}  // namespace machine
