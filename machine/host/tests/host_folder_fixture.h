// A folder of the test's own for machine descriptions, EEPROM images and
// the machine root (the default root goes there too, through
// XDG_RUNTIME_DIR), removed afterwards together with every loaded driver
// and the kernel's state.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/host/host_run.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/win32/registry/registry.h"

namespace machine {

// The built tamsohost beside the test, as the words of a command: behind the
// emulator the tests themselves run under (TAMSO_PROGRAM_EMULATOR, the
// 32-bit build on a kernel that runs no i386 programs), else alone.
inline std::vector<std::string> HostProgramCommand() {
  std::vector<std::string> words;
#if defined(TAMSO_PROGRAM_EMULATOR)
  if (*TAMSO_PROGRAM_EMULATOR != '\0') words.push_back(TAMSO_PROGRAM_EMULATOR);
#endif
  words.push_back((ProgramFolder() / "tamsohost").string());
  return words;
}

// The same as one line for the shell.
inline std::string HostProgramLine() {
  std::string line;
  for (const std::string& word : HostProgramCommand()) line += (line.empty() ? "" : " ") + word;
  return line;
}

class HostFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tamso-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    kernel::ResetEnvironment();
  }
  void TearDown() override {
    kernel::UnloadAllDrivers();
    kernel::ResetEnvironment();
    win32::SetRegistryDatabase("");
    std::filesystem::remove_all(base_);
  }

  std::filesystem::path Write(const std::string& name, const std::string& text) {
    std::ofstream(base_ / name) << text;
    return base_ / name;
  }

  std::filesystem::path base_;
};

}  // namespace machine
