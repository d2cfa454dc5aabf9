// A machine for the clean-up tools' tests: its root with the registry and
// drive C: (the Windows folder and its INF folders), and its device tree,
// whose functions start and stop by a recording stand-in for the host's
// PnP start (the tools see only the tree).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "machine/system/device_tree.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"

namespace tools_test {

namespace fs = std::filesystem;

inline constexpr machine::PciIdentity kBrandCard = {0x7B5D, 0x6A11, 0x7B5D, 0x6A11, 0x20};
inline constexpr machine::PciIdentity kChipDefault = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
inline constexpr machine::PciIdentity kOtherVendor = {0x10EC, 0x8139, 0x10EC, 0x8139, 0x10};

class ToolMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tamso-tools-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    win32::SetRegistryMachineRoot(root_.string());
    windows_ = root_ / "drive_c" / "windows";
    for (const char* sub : {"inf", "inf/other", "inf/internet"}) fs::create_directories(windows_ / sub);
  }
  void TearDown() override {
    win32::SetDeviceTreeHost(nullptr);
    tree_.reset();
    kernel::Clock::Get().CancelAll();
    win32::SetRegistryDatabase("");
    fs::remove_all(root_);
  }

  // The tree of these functions, enumerated and installed as the host.
  void BuildTree(std::vector<machine::TreeFunction> functions) {
    tree_ = std::make_unique<machine::DeviceTree>(
        std::move(functions),
        [this](const machine::TreeFunction& f, unsigned index) {
          started_.push_back(f.slot);
          return true;
        },
        [this](const machine::TreeFunction& f) { stopped_.push_back(f.slot); });
    tree_->Enumerate();
    win32::SetDeviceTreeHost(tree_.get());
  }
  static machine::TreeFunction Function(unsigned slot, const machine::PciIdentity& id, const char* service = "tamsonic") {
    return {slot, id, machine::kPciClassNetworkOther, service};
  }

  // A test data INF copied into a folder under a name of its own.
  void PlaceInf(const char* dataFile, const fs::path& folder, const std::string& name) {
    fs::copy_file(fs::path(TAMSO_TOOLS_TEST_DATA) / dataFile, folder / name, fs::copy_options::overwrite_existing);
  }
  void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  // The files of drive C:, relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "drive_c"))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root_ / "drive_c").string());
    std::sort(files.begin(), files.end());
    return files;
  }

  fs::path root_;
  fs::path windows_;
  std::unique_ptr<machine::DeviceTree> tree_;
  std::vector<unsigned> started_;
  std::vector<unsigned> stopped_;
};

}  // namespace tools_test
