// A fixture for tests of what the driver reads from the registry: a
// machine root of its own with a fresh registry database, and one adapter
// whose class key instance exists and is open for the test to fill.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/kernel/system/configuration.h"
#include "platform/win32/registry/registry.h"

namespace kernel::testing {

class ClassKeyFixture : public ::testing::Test {
 protected:
  explicit ClassKeyFixture(ULONG classIndex) : classIndex_(classIndex) {}

  void SetUp() override {
    char pattern[] = "/tmp/tamso-classkey-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    win32::SetRegistryMachineRoot(root_);
    kernel::SetAdapterClassKey(Context(), classIndex_);
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kernel::AdapterClassKeyPath(classIndex_).c_str(),
                            &key_),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    kernel::ForgetAdapterClassKey(Context());
    RegCloseKey(key_);
    win32::SetRegistryDatabase("");
    std::filesystem::remove_all(root_);
  }

  // The configuration handle the adapter's reads go through.
  NDIS_HANDLE Context() { return &context_; }

  HKEY key_ = nullptr;  // the adapter's class key, open for writing

 private:
  ULONG classIndex_;
  int context_ = 0;
  std::string root_;
};

}  // namespace kernel::testing
