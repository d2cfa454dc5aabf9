// What the host program (and a test standing in for it) asks of the kernel
// environment: load a driver module as NDIS loads a miniport, say how
// registration is answered, and see what registered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DRIVER_OBJECT;
struct NDIS_STRING;

namespace kernel {

using Status = uint32_t;  // an NDIS status code

// How the environment answers miniport registration. With RefuseNdis51 a
// registration of major version 5, minor version 1 is refused with
// NDIS_STATUS_BAD_VERSION, as an NDIS 5.0 system refuses it.
struct RegistrationPolicy {
  bool RefuseNdis51 = false;
  bool RefuseNdis50 = false;  // likewise for 5.0 (a system that takes neither)
};
void SetRegistrationPolicy(const RegistrationPolicy& policy);

// One call of the registration routine, refused or not.
struct RegistrationAttempt {
  uint8_t MajorVersion = 0;
  uint8_t MinorVersion = 0;
  uint32_t CharacteristicsLength = 0;   // length the driver passed
  Status Result = 0;
  std::vector<std::string> Handlers;    // names of the filled handler slots
};

struct LoadedDriver {
  std::string Path;
  Status EntryStatus = 0;                  // what DriverEntry returned
  std::vector<RegistrationAttempt> Attempts;
  bool Registered() const;                 // the last attempt succeeded
  void* Module = nullptr;                  // dlopen handle (for dlsym), null when linked in
  bool WrapperTerminated = false;          // the driver gave its wrapper back
};

// Loads the module with dlopen, creates its driver object and registry path
// ("\Registry\Machine\System\CurrentControlSet\Services\<service>") and calls
// its DriverEntry. False with `error` set when the module or its entry point
// cannot be loaded.
bool LoadDriverModule(const std::string& path, const std::string& service,
                      LoadedDriver& out, std::string& error);

// Calls a DriverEntry linked into the calling program as LoadDriverModule
// calls a module's (tests of a driver built in).
using DriverEntryFunction = uint32_t (*)(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath);
void CallDriverEntry(DriverEntryFunction entry, const std::string& service, LoadedDriver& out);

// Unloads every loaded module and forgets all registrations (tests).
void UnloadAllDrivers();

}  // namespace kernel
