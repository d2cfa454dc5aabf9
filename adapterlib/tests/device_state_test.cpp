// Disabling and enabling an adapter's network device by its interface
// identifier, over the machine's device tree in this process: the driver
// stops and starts as the host does it, and the configuration manager
// reports the device disabled and started again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapterlib/client/client_api_seams.h"
#include "machine/system/device_tree.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

// Checks that ZX_NicChangeState, given an interface identifier, stops or starts the matching
// device of an in-process device tree. The fixture builds a tree of two identical cards whose
// start and stop callbacks record their calls, and installs it as the win32 layer's host.
// InterfaceIdOf follows a device instance's driver value to its class key and reads
// NetCfgInstanceId there, giving an empty string on failure. After a change, the recorded calls
// show the driver's side and StatusOf the configuration manager's.
std::string InterfaceIdOf(const std::string& instanceId) {
  const auto d = win32::ReadDeviceInstance(instanceId);
  if (!d) return "";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(win32::kClassRootKey) + "\\" + d->driver).c_str(), 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return "";
  char data[260] = {};
  DWORD size = sizeof data;
  RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return data;
}

struct Status {
  ULONG flags = 0;
  ULONG problem = 0;
};

// These checks are EXPECT because gtest's ASSERT macros return without a value, which a function
// returning Status cannot do.
Status StatusOf(const std::string& instanceId) {
  DEVINST node = 0;
  Status s;
  EXPECT_EQ(CM_Locate_DevNodeA(&node, const_cast<char*>(instanceId.c_str()), CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
  EXPECT_EQ(CM_Get_DevNode_Status(&s.flags, &s.problem, node, 0), CR_SUCCESS);
  return s;
}

class DeviceStateTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    const machine::PciIdentity card = {0x7B5D, 0x6A11, 0x7B5D, 0x6A11, 0x20};
    // Both cards share one PCI identity, so the recorded slot is what shows which of them a
    // callback was for.
    tree_ = std::make_unique<machine::DeviceTree>(
        std::vector<machine::TreeFunction>{{3, card, machine::kPciClassNetworkOther, "tamsonic"},
                                           {5, card, machine::kPciClassNetworkOther, "tamsonic"}},
        [this](const machine::TreeFunction& f, unsigned driverKey) {
          started_.push_back({f.slot, driverKey});
          return startSucceeds_;
        },
        [this](const machine::TreeFunction& f) { stopped_.push_back(f.slot); });
    tree_->Enumerate();
    win32::SetDeviceTreeHost(tree_.get());
    // Drops any starts recorded during enumeration, so that started_ counts only those a test
    // causes.
    started_.clear();
  }
  void TearDown() override {
    // The host is a raw pointer to the tree, so it is withdrawn before the tree is destroyed.
    win32::SetDeviceTreeHost(nullptr);
    tree_.reset();
    RegistryFixture::TearDown();
  }

  std::unique_ptr<machine::DeviceTree> tree_;
  std::vector<std::pair<unsigned, unsigned>> started_;  // slot, driver key index
  std::vector<unsigned> stopped_;
  bool startSucceeds_ = true;
};

TEST_F(DeviceStateTest, DisablingStopsTheDriverAndEnablingStartsItWithItsDriverKey) {
  const std::string instance = tree_->InstanceIdOfSlot(5);
  const std::string id = InterfaceIdOf(instance);
  ASSERT_FALSE(id.empty());
  const std::string driver = win32::ReadDeviceInstance(instance)->driver;
  // The last four characters are read as hexadecimal: an ending of 0010 means index 16, not 10.
  const unsigned driverKey = std::stoul(driver.substr(driver.size() - 4), nullptr, 16);

  EXPECT_EQ(tamsolib::ZX_NicChangeState(id.c_str(), 0), 1);
  EXPECT_EQ(stopped_, std::vector<unsigned>{5});
  Status s = StatusOf(instance);
  EXPECT_TRUE(s.flags & DN_HAS_PROBLEM);
  EXPECT_FALSE(s.flags & DN_STARTED);
  EXPECT_EQ(s.problem, CM_PROB_DISABLED);
  // The other card is untouched.
  EXPECT_TRUE(StatusOf(tree_->InstanceIdOfSlot(3)).flags & DN_STARTED);

  EXPECT_EQ(tamsolib::ZX_NicChangeState(id.c_str(), 1), 1);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], std::make_pair(5u, driverKey));
  s = StatusOf(instance);
  EXPECT_TRUE(s.flags & DN_STARTED);
  EXPECT_EQ(s.problem, 0u);

  // Enabling a device that runs starts nothing.
  EXPECT_EQ(tamsolib::ZX_NicChangeState(id.c_str(), 1), 1);
  EXPECT_EQ(started_.size(), 1u);
}

TEST_F(DeviceStateTest, AnIdentifierNoDeviceHasChangesNothing) {
  // A result of 1 does not prove that a device changed, since an unmatched or empty identifier
  // gives it too; the checks below look at the callbacks and the status instead.
  EXPECT_EQ(tamsolib::ZX_NicChangeState("{00000000-0000-0000-0000-000000000000}", 0), 1);
  EXPECT_EQ(tamsolib::ZX_NicChangeState("", 0), 1);
  EXPECT_TRUE(stopped_.empty());
  EXPECT_TRUE(StatusOf(tree_->InstanceIdOfSlot(5)).flags & DN_STARTED);
}

TEST_F(DeviceStateTest, ADriverThatDoesNotComeBackIsAFailedChange) {
  const std::string instance = tree_->InstanceIdOfSlot(3);
  const std::string id = InterfaceIdOf(instance);
  ASSERT_EQ(tamsolib::ZX_NicChangeState(id.c_str(), 0), 1);
  // The start callback reads this flag at each call, so clearing it after the disable makes the
  // next enable fail.
  startSucceeds_ = false;
  EXPECT_EQ(tamsolib::ZX_NicChangeState(id.c_str(), 1), 0);
  const Status s = StatusOf(instance);
  EXPECT_FALSE(s.flags & DN_STARTED);
  EXPECT_EQ(s.problem, CM_PROB_FAILED_START);
}

}  // namespace
