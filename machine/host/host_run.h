// What `tamsohost run` does, as a library call: read the description,
// build the machine, set the registration policy, load the driver module
// from the program's own folder and collect what happened in a report.
// The program only prints the report; tests call RunMachine in-process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/kernel/kernel_host.h"

namespace machine {

// The module NDIS would load for the x64 build, and the service it runs as.
inline constexpr const char* kDriverModuleFile = "tamsonic64.so";
inline constexpr const char* kDriverService = "tamsonic";

struct HostOptions {
  // Where the driver module is looked for; empty: the folder of the
  // running program (never the current directory).
  std::filesystem::path moduleFolder;
};

struct HostCardReport {
  unsigned slot = 0;
  PciIdentity identity;
  uint8_t rfChip = 0;
  std::string classKeyIndex;
  kernel::PciResources resources;
};

struct HostReport {
  std::string error;  // empty when the machine was built and the module loaded
  std::filesystem::path descriptionFile;
  OsVersion osVersion;
  bool refuseNdis51 = false;
  std::filesystem::path root;
  std::vector<HostCardReport> cards;
  kernel::LoadedDriver driver;
  // Built, loaded and registered.
  bool Succeeded() const { return error.empty() && driver.Registered(); }
};

struct HostRun {
  std::unique_ptr<Machine> machine;  // lives as long as the driver uses it
  HostReport report;
};

[[nodiscard]] HostRun RunMachine(const std::filesystem::path& description,
                                 const HostOptions& options = {});

// The report as the program prints it.
std::string FormatReport(const HostReport& report);

// The folder of the running program, from /proc/self/exe.
std::filesystem::path ProgramFolder();

}  // namespace machine
