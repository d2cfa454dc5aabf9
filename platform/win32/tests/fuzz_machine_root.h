// A scratch machine root for a fuzz target: one folder per process, made on
// first use under a name unique to the run, set as the registry's machine
// root, and removed at exit. The fuzz entry point is called many times in
// one process, so the folder is made once and every input reuses it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win32/registry/registry.h"

namespace fuzz_machine_root_detail {
// Never destroyed: the clean-up at exit still needs it.
inline std::filesystem::path* root = nullptr;

inline void Remove() {
  win32::SetRegistryDatabase("");
  std::error_code ignored;
  std::filesystem::remove_all(*root, ignored);
}
}  // namespace fuzz_machine_root_detail

// The folder /tmp/tamso-<name>-XXXXXX of this process. `prepare` lays out
// what the target's machine holds before the registry is pointed at it;
// both arguments count on the first call only.
inline const std::filesystem::path& FuzzMachineRoot(const char* name,
                                                    void (*prepare)(const std::filesystem::path&) = nullptr) {
  namespace detail = fuzz_machine_root_detail;
  if (detail::root == nullptr) {
    std::string pattern = std::string("/tmp/tamso-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    detail::root = new std::filesystem::path(pattern);
    std::atexit(detail::Remove);
    if (prepare != nullptr) prepare(*detail::root);
    win32::SetRegistryMachineRoot(detail::root->string());
  }
  return *detail::root;
}
