// The device information record: records written by Python from the
// format's description parse to their fields or fail with the code of
// their fault; Tamsoview's built-in record carries its file version in
// both places; the update query's path from a record and the "VenFlag"
// option.
#include <string>
#include <vector>

#include "platform/win32/resources/version_info.h"
#include "utility/support/updates/setup_launcher.h"
#include "utility/support/tests/update_fixture.h"
#include "utility/support/updates/update_checker.h"

namespace {

// Each test controls where a record comes from and then reads it back through its getters. The
// parse test has a Python script write the .rec files first, and Record() loads them as raw bytes.
// The other two set the program's version resource, which the whole process shares, before a
// DeviceRecordSource builds a record from it, so the order of set and fetch decides what they see.
class DeviceRecordTest : public UpdateTest {
 protected:
  std::vector<uint8_t> Record(const std::string& name) {
    const std::string bytes = ReadFile(Files() + "/" + name + ".rec");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }
  // Each DWORD holds two 16-bit parts with the earlier one in the high word, so an ms of
  // 0x00020001 stands for 2.1.
  static void SetFileVersion(DWORD ms, DWORD ls) {
    win32::VersionResource resource;
    resource.fileVersionMS = ms;
    resource.fileVersionLS = ls;
    win32::SetProgramVersionResource(resource);
  }
};

TEST_F(DeviceRecordTest, ParsesRecordsAndRefusesBadOnesWithTheirCode) {
  ASSERT_EQ(Python("update_files.py records " + Files()), 0);
  // One object takes both good records in turn, so the later count of 0 also shows that Parse
  // drops the two entries of the first.
  DeviceInfoRecord record;
  record.Parse(Record("good"));
  EXPECT_EQ(record.ProductId(), 0x1234);
  EXPECT_EQ(record.Name(), "Card");
  EXPECT_EQ(record.HardwareVersion().Text(), "4.3.2.1");
  EXPECT_EQ(record.FirmwareVersion().Text(), "9.8.7.6");
  EXPECT_EQ(record.Value1(), 11u);
  EXPECT_EQ(record.Value2(), 22u);
  EXPECT_EQ(record.Value3(), 33u);
  ASSERT_EQ(record.SubDeviceCount(), 2u);
  const PackageRecord& first = *record.SubDevice(0);
  EXPECT_EQ(first.Word1, 7);
  EXPECT_EQ(first.HardwareVersion.Text(), "1.2.3.4");
  EXPECT_EQ(first.FirmwareVersion.Text(), "5.6.7.8");
  EXPECT_EQ(first.Word2, 9);
  EXPECT_EQ(first.Word3, 10);
  EXPECT_EQ(first.Name, "radio");
  EXPECT_EQ(first.ProductId, 0x1234);
  // The second has no name of its own: it carries the first's.
  EXPECT_EQ(record.SubDevice(1)->Name, "radio");
  EXPECT_EQ(record.SubDevice(1)->FirmwareVersion.Text(), "0.0.0.2");
  EXPECT_EQ(record.SubDevice(2), nullptr);

  record.Parse(Record("no_subdevices"));
  EXPECT_EQ(record.SubDeviceCount(), 0u);
  EXPECT_EQ(record.Name(), "Card");

  struct Case {
    const char* file;
    uint32_t code;
  };
  const Case faults[] = {
      {"version_1_1", ProtocolFailure::kWrongFormatVersion}, {"version_2_0", ProtocolFailure::kWrongFormatVersion},
      {"total_one_less", ProtocolFailure::kBadSize},         {"wrong_magic", ProtocolFailure::kWrongMagic},
      {"wrong_sub_magic", ProtocolFailure::kWrongMagic},     {"sub_size_too_big", ProtocolFailure::kBadSize},
      {"short", ProtocolFailure::kBadSize},
  };
  for (const Case& c : faults) {
    SCOPED_TRACE(c.file);
    try {
      // Each fault gets a fresh record, and Parse has to throw to keep ADD_FAILURE from being
      // reached. Another kind of exception is not caught here and fails the test as well.
      DeviceInfoRecord bad;
      bad.Parse(Record(c.file));
      ADD_FAILURE() << "parsed";
    } catch (const ProtocolFailure& failure) {
      EXPECT_EQ(failure.Code(), c.code);
    }
  }
}

TEST_F(DeviceRecordTest, TheBuiltInRecordCarriesTheProgramsFileVersion) {
  // 2.1.3.300: each part cut to its low byte.
  SetFileVersion(MAKELONG(1, 2), MAKELONG(300, 3));
  SetupLauncher launcher(nullptr, 0, 0, 0);
  DeviceRecordSource source(launcher);
  const DeviceInfoRecord record = source.FetchRecord(0);
  EXPECT_EQ(record.ProductId(), 0xFFFB);
  EXPECT_EQ(record.Name(), "Update App");
  EXPECT_EQ(record.HardwareVersion().Text(), "1.0.0.0");
  // 300 is 0x12C and its low byte 0x2C is 44, so the last part reads 44; 2, 1 and 3 fit a byte and
  // stay as they are.
  EXPECT_EQ(record.FirmwareVersion().Text(), "2.1.3.44");
  EXPECT_EQ(record.Value1(), 0u);
  EXPECT_EQ(record.Value2(), 0u);
  EXPECT_EQ(record.Value3(), 1u);
  ASSERT_EQ(record.SubDeviceCount(), 1u);
  const PackageRecord& exe = *record.SubDevice(0);
  EXPECT_EQ(exe.Word1, 1);
  EXPECT_EQ(exe.HardwareVersion.Text(), "1.0.0.0");
  EXPECT_EQ(exe.FirmwareVersion.Text(), "2.1.3.44");
  EXPECT_EQ(exe.Word2, 0);
  EXPECT_EQ(exe.Word3, 0);
  EXPECT_EQ(exe.Name, "exe");
  EXPECT_EQ(exe.ProductId, 0xFFFB);
  // Only index 0: the next fetch is the end of the records.
  EXPECT_THROW(source.FetchRecord(1), ProtocolFailure);

  // Without a version resource the version is 0.0.0.0.
  win32::ClearProgramVersionResource();
  // The same source fetches again, so the version is looked up at each fetch and not kept from
  // construction.
  EXPECT_EQ(source.FetchRecord(0).FirmwareVersion().Text(), "0.0.0.0");
}

TEST_F(DeviceRecordTest, TheQueryPathCarriesTheRecordAndTheVendorFlag) {
  SetFileVersion(MAKELONG(0, 1), MAKELONG(5, 0));
  SetupLauncher launcher(nullptr, 0, 0, 0);
  const DeviceInfoRecord record = DeviceRecordSource(launcher).FetchRecord(0);
  UpdateChecker checker;
  DeleteOption("VenFlag");
  EXPECT_EQ(checker.BuildRequestPath(record), "autoupdate/?PID=0xFFFB&HWR=1.0.0.0&FWR=1.0.0.5&FLG=0x0000&INFO=");
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless");
  const DWORD flag = 0xB;
  RegSetValueExA(key, "VenFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), sizeof flag);
  RegCloseKey(key);
  // The same checker and record now give another path, so the option is read at each call. The
  // flag is padded to four lower-case hex digits, while PID has upper-case ones.
  EXPECT_EQ(checker.BuildRequestPath(record), "autoupdate/?PID=0xFFFB&HWR=1.0.0.0&FWR=1.0.0.5&FLG=0x000b&INFO=");
}

}  // namespace
