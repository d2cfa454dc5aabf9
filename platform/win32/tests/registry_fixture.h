// A fresh machine root per test: the registry database of the test lives in
// a temporary folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win32/registry/registry.h"

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tamso-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ + "/machine";
    win32::SetRegistryMachineRoot(root_);
  }
  void TearDown() override {
    win32::SetRegistryDatabase("");
    std::filesystem::remove_all(base_);
  }

  // Creates (or opens) a key and hands back its handle.
  HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
  }

  std::string base_;
  std::string root_;
};
