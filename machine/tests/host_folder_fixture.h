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

#include "platform/kernel/kernel_host.h"
#include "platform/kernel/miniport_host.h"
#include "platform/win32/registry.h"

namespace machine {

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
