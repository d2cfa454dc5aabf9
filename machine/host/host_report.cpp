// The host's report in the words the program prints.
#include <cstdio>
#include <sstream>

#include "machine/host/host_run.h"
#include "platform/kernel/ndis_status.h"

namespace machine {

namespace {

std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

std::string StatusText(kernel::Status status) {
  std::string text = Hex(status, 8);
  if (status == NDIS_STATUS_SUCCESS) text += " (success)";
  else if (status == NDIS_STATUS_BAD_VERSION) text += " (bad version)";
  return text;
}

}  // namespace

std::string FormatReport(const HostReport& r) {
  std::ostringstream out;
  out << "machine " << r.descriptionFile.string() << "\n";
  if (!r.root.empty()) {
    out << "  os version " << r.osVersion.major << "." << r.osVersion.minor << ", NDIS 5.1 "
        << (r.refuseNdis51 ? "registration refused" : "registration accepted") << "\n";
    out << "  root " << r.root.string() << "\n";
  }
  for (const HostCardReport& c : r.cards) {
    const kernel::PciResources& res = c.resources;
    out << "card in slot " << c.slot << ": " << Hex(c.identity.vendorId, 4) << ":"
        << Hex(c.identity.deviceId, 4) << " subsystem " << Hex(c.identity.subsystemVendorId, 4)
        << ":" << Hex(c.identity.subsystemId, 4) << " revision " << Hex(c.identity.revision, 2)
        << ", RF chip " << RfChipName(c.rfChip) << "\n";
    out << "  I/O " << Hex(res.IoBase, 4) << "-" << Hex(res.IoBase + res.IoLength - 1, 4)
        << ", memory " << Hex(res.MemoryBase, 8) << " (" << res.MemoryLength << " bytes)"
        << ", interrupt " << res.InterruptLevel << ", class key " << c.classKeyIndex << "\n";
  }
  if (!r.driver.Path.empty()) {
    out << "driver " << r.driver.Path << "\n";
    if (r.driver.Attempts.empty() && r.error.empty())
      out << "  DriverEntry " << StatusText(r.driver.EntryStatus) << ", no registration\n";
    for (const kernel::RegistrationAttempt& a : r.driver.Attempts) {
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
  if (!r.error.empty()) out << "error: " << r.error << "\n";
  else if (!r.driver.Registered()) out << "error: the driver did not register\n";
  return out.str();
}

}  // namespace machine
