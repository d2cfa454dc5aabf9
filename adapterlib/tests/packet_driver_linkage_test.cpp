// The packet driver binds to the cards the installer lists: the machine's
// device tree lists each network card it installs under NetworkCards with
// the interface GUID of its driver key, the service's Linkage names each
// of them, and a removed card leaves the list with its driver key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "adapterlib/driver/packet_driver.h"
#include "machine/system/device_tree.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"

namespace {

namespace fs = std::filesystem;

std::string Value(const std::string& key, const char* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "(no key)";
  char data[1024] = {};
  DWORD size = sizeof data;
  const LONG result = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  return result == ERROR_SUCCESS ? std::string(data, size) : "(no value)";
}

// The interface GUID the instance's driver key holds.
std::string InterfaceIdOf(const std::string& instanceId) {
  const auto d = win32::ReadDeviceInstance(instanceId);
  if (!d) return "";
  const std::string id = Value(std::string(win32::kClassRootKey) + "\\" + d->driver, "NetCfgInstanceId");
  return id.substr(0, id.find('\0'));
}

class PacketDriverLinkageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tamso-linkage-" + std::to_string(getpid()));
    fs::remove_all(root_);
    win32::SetRegistryMachineRoot(root_.string());
    HKEY service = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, tamsolib::kPacketServiceKey, &service), ERROR_SUCCESS);
    RegCloseKey(service);
  }
  void TearDown() override {
    win32::SetRegistryDatabase("");
    fs::remove_all(root_);
  }
  static std::string Linkage(const char* name) {
    return Value(std::string(tamsolib::kPacketServiceKey) + "\\Linkage", name);
  }
  fs::path root_;
};

TEST_F(PacketDriverLinkageTest, TheInstalledCardsAreListedAndARemovedOneLeaves) {
  const machine::PciIdentity card = {0x7B5D, 0x6A11, 0x7B5D, 0x6A11, 0x20};
  machine::DeviceTree tree({{3, card, machine::kPciClassNetworkOther, "tamsonic"},
                            {5, card, machine::kPciClassNetworkOther, "tamsonic"},
                            // no driver: not a network card of the system
                            {6, card, machine::kPciClassNetworkOther, ""}},
                           [](const machine::TreeFunction&, unsigned) { return true; },
                           [](const machine::TreeFunction&) {});
  tree.Enumerate();
  const std::string first = InterfaceIdOf(tree.InstanceIdOfSlot(3));
  const std::string second = InterfaceIdOf(tree.InstanceIdOfSlot(5));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ASSERT_NE(first, second);

  tamsolib::WritePacketDriverLinkage();
  EXPECT_EQ(Linkage("Bind"), "\\Device\\" + first + '\0' + "\\Device\\" + second + '\0' + '\0');
  EXPECT_EQ(Linkage("Export"),
            "\\Device\\TqmPkt_" + first + '\0' + "\\Device\\TqmPkt_" + second + '\0' + '\0');

  // A second enumeration adds nothing.
  tree.Enumerate();
  tamsolib::WritePacketDriverLinkage();
  EXPECT_EQ(Linkage("Bind"), "\\Device\\" + first + '\0' + "\\Device\\" + second + '\0' + '\0');

  // The first card removed: it leaves the list; found again, it comes back
  // as a new instance with a new interface.
  ASSERT_TRUE(win32::DeleteDeviceInstance(tree.InstanceIdOfSlot(3)));
  tamsolib::WritePacketDriverLinkage();
  EXPECT_EQ(Linkage("Bind"), "\\Device\\" + second + '\0' + '\0');
  tree.Enumerate();
  const std::string again = InterfaceIdOf(tree.InstanceIdOfSlot(3));
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again, first);
  tamsolib::WritePacketDriverLinkage();
  EXPECT_EQ(Linkage("Bind"), "\\Device\\" + again + '\0' + "\\Device\\" + second + '\0' + '\0');
}

}  // namespace
