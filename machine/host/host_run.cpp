// Building the machine, loading the driver and collecting the report.
#include "machine/host/host_run.h"

#include <system_error>

namespace machine {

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

  run.machine = Machine::Build(std::move(parsed.description), report.error);
  if (!run.machine) return run;
  for (const MachineCard& c : run.machine->Cards()) {
    report.cards.push_back({c.description->slot, c.description->identity, c.description->rfChip,
                            c.description->classKeyIndex, c.card->Resources()});
  }

  const std::filesystem::path folder =
      options.moduleFolder.empty() ? ProgramFolder() : options.moduleFolder;
  if (folder.empty()) {
    report.error = "cannot tell the program's own folder (/proc/self/exe)";
    return run;
  }
  kernel::SetRegistrationPolicy({.RefuseNdis51 = report.refuseNdis51});
  std::string error;
  if (!kernel::LoadDriverModule((folder / kDriverModuleFile).string(), kDriverService,
                                report.driver, error)) {
    report.error = error.empty() ? "the driver module could not be loaded" : error;
    if (report.driver.Path.empty()) report.driver.Path = (folder / kDriverModuleFile).string();
  }
  return run;
}

}  // namespace machine
