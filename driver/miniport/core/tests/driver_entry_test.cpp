// The built driver module loaded as the host loads it: registration as
// NDIS 5.1 with the handler slots it fills, the fallback to 5.0 where 5.1 is
// refused, and the driver-wide version byte each leaves.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"

namespace {

using kernel::LoadedDriver;
using kernel::RegistrationPolicy;

// In the order of the characteristics record.
const std::vector<std::string> kFilledSlots = {
    "CheckForHangHandler",     "DisableInterruptHandler", "EnableInterruptHandler",
    "HaltHandler",             "HandleInterruptHandler",  "InitializeHandler",
    "ISRHandler",              "QueryInformationHandler", "ResetHandler",
    "SetInformationHandler",   "ReturnPacketHandler",     "SendPacketsHandler",
    "CancelSendPacketsHandler", "PnPEventNotifyHandler", "AdapterShutdownHandler"};

// Each test loads the module afresh, since registration happens while it loads. The resulting
// LoadedDriver record holds every registration attempt, and the tests compare it with what the
// driver left in its own version byte.
class DriverEntryTest : public kernel::testing::CheckedEnvironment {
 protected:
  void TearDown() override {
    // The modules go before the base class takes down the environment they were loaded into.
    kernel::UnloadAllDrivers();
    CheckedEnvironment::TearDown();
  }
  LoadedDriver Load() {
    LoadedDriver driver;
    std::string error;
    // EXPECT is used because the ASSERT macros cannot return from a function that has a result.
    EXPECT_TRUE(kernel::LoadDriverModule(TAMSONIC_MODULE_PATH, "tamsonic64", driver, error)) << error;
    return driver;
  }
  static int VersionByte(const LoadedDriver& driver) {
    // Reads the byte out of the loaded module itself, so the module must not be unloaded yet. A
    // missing symbol gives -1, distinct from the 0 and 1 the driver stores.
    auto* byte = static_cast<const UCHAR*>(dlsym(driver.Module, "NdisVersionIs51"));
    return byte == nullptr ? -1 : *byte;
  }
};

TEST_F(DriverEntryTest, RegistersAsNdis51WithItsHandlers) {
  LoadedDriver driver = Load();
  EXPECT_EQ(driver.EntryStatus, NDIS_STATUS_SUCCESS);
  // Stops the test here if the count is wrong, because the lines below index the attempts.
  ASSERT_EQ(driver.Attempts.size(), 1u);
  EXPECT_EQ(driver.Attempts[0].MajorVersion, 5);
  EXPECT_EQ(driver.Attempts[0].MinorVersion, 1);
  EXPECT_EQ(driver.Attempts[0].CharacteristicsLength, sizeof(NDIS51_MINIPORT_CHARACTERISTICS));
  // The vectors are compared in order, so a handler that is missing, extra or in another place
  // fails the test.
  EXPECT_EQ(driver.Attempts[0].Handlers, kFilledSlots);
  EXPECT_EQ(VersionByte(driver), 1);
  EXPECT_FALSE(driver.WrapperTerminated);
  EXPECT_NE(kernel::CreateMiniportInstance("tamsonic64", nullptr), nullptr);
}

TEST_F(DriverEntryTest, FallsBackToNdis50WhenTheSystemRefuses51) {
  RegistrationPolicy policy;
  policy.RefuseNdis51 = true;
  // The policy has to be set before Load, because the driver registers during the load.
  kernel::SetRegistrationPolicy(policy);
  LoadedDriver driver = Load();
  EXPECT_EQ(driver.EntryStatus, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(driver.Attempts.size(), 2u);
  EXPECT_EQ(driver.Attempts[0].MinorVersion, 1);
  EXPECT_EQ(driver.Attempts[0].Result, NDIS_STATUS_BAD_VERSION);
  EXPECT_EQ(driver.Attempts[1].MajorVersion, 5);
  EXPECT_EQ(driver.Attempts[1].MinorVersion, 0);
  EXPECT_EQ(driver.Attempts[1].Result, NDIS_STATUS_SUCCESS);
  // The same record goes in the second time; NDIS 5.0 sees the handlers
  // of its own record, without the three slots 5.1 added.
  EXPECT_EQ(driver.Attempts[1].CharacteristicsLength, driver.Attempts[0].CharacteristicsLength);
  std::vector<std::string> slots50 = kFilledSlots;
  for (const char* added : {"CancelSendPacketsHandler", "PnPEventNotifyHandler", "AdapterShutdownHandler"}) {
    std::erase(slots50, added);
  }
  // Erasing a name that is not in the list removes nothing, so this check catches a misspelt one:
  // 15 slots must become 12.
  EXPECT_EQ(slots50.size(), kFilledSlots.size() - 3);
  EXPECT_EQ(driver.Attempts[1].Handlers, slots50);
  // The byte follows the version that was accepted, not the one first tried.
  EXPECT_EQ(VersionByte(driver), 0);
  EXPECT_FALSE(driver.WrapperTerminated);
  EXPECT_NE(kernel::CreateMiniportInstance("tamsonic64", nullptr), nullptr);
}

TEST_F(DriverEntryTest, ReturnsTheSecondRefusalAndLeavesNoDriverBehind) {
  RegistrationPolicy policy;
  policy.RefuseNdis51 = true;
  policy.RefuseNdis50 = true;
  kernel::SetRegistrationPolicy(policy);
  LoadedDriver driver = Load();
  EXPECT_EQ(driver.EntryStatus, NDIS_STATUS_BAD_VERSION);
  EXPECT_EQ(driver.Attempts.size(), 2u);
  EXPECT_FALSE(driver.Registered());
  // The byte is 0 here just as after a successful fallback, so it cannot show a refusal by itself;
  // the entry status, Registered and WrapperTerminated do.
  EXPECT_EQ(VersionByte(driver), 0);
  EXPECT_TRUE(driver.WrapperTerminated);
  // With no registration left under the name, no instance can be created from it.
  EXPECT_EQ(kernel::CreateMiniportInstance("tamsonic64", nullptr), nullptr);
}

}  // namespace
