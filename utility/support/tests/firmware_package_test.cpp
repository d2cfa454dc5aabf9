// The firmware package file: packages written by Python from the format's
// description (1.0, 1.1, 1.2, and broken ones) read to their fields or
// fail with their exception; a package saved here is read by Python as the
// format describes it.
#include <string>

#include "platform/afx/application/file.h"
#include "utility/support/updates/firmware_package.h"
#include "utility/support/tests/update_fixture.h"

namespace {

class FirmwarePackageTest : public UpdateTest {
 protected:
  std::string Package(const std::string& name) { return Files() + "/" + name + ".pkg"; }
};

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST_F(FirmwarePackageTest, ReadsEachFormatAndRefusesBrokenFiles) {
  ASSERT_EQ(Python("update_files.py packages " + Files()), 0);
  FirmwarePackage package;
  package.Load(Package("v12").c_str());
  EXPECT_EQ(package.GetProductId(), 0x0A0B);
  EXPECT_EQ(package.GetVersion().Text(), "3.1.4.1");
  EXPECT_EQ(package.GetName(), "Pack");
  ASSERT_EQ(package.Records().size(), 2u);
  const PackageRecord first = package.RecordAt(package.RecordPosition(0));
  EXPECT_EQ(first.HardwareVersion.Text(), "1.0.0.0");
  EXPECT_EQ(first.FirmwareVersion.Text(), "2.0.0.9");
  EXPECT_EQ(first.Word1, 5);
  EXPECT_EQ(first.Word2, 6);
  EXPECT_EQ(first.Name, "fw");
  EXPECT_EQ(first.Word4, 7);
  EXPECT_EQ(Bytes(first.Payload), "\xde\xad\xbe");
  EXPECT_EQ(first.ProductId, 0x0A0B);
  // The second has an empty name and no payload: its payload is the first's.
  const PackageRecord second = package.RecordAt(package.RecordPosition(1));
  EXPECT_EQ(second.FirmwareVersion.Text(), "2.0.1.0");
  EXPECT_EQ(second.Word4, 10);
  EXPECT_EQ(second.Name, "");
  EXPECT_EQ(Bytes(second.Payload), "\xde\xad\xbe");
  EXPECT_EQ(package.RecordPosition(2), package.End());

  package.Load(Package("v11").c_str());
  EXPECT_EQ(package.GetProductId(), 0x0102);
  EXPECT_EQ(package.GetName(), "Old");
  ASSERT_EQ(package.Records().size(), 1u);
  EXPECT_EQ(package.Records().front().Name, "boot");
  EXPECT_EQ(package.Records().front().Word4, 5);
  EXPECT_EQ(Bytes(package.Records().front().Payload), "xy");

  FirmwarePackage old;
  old.Load(Package("v10").c_str());
  EXPECT_EQ(old.GetProductId(), 0x0304);
  EXPECT_EQ(old.GetVersion().Text(), "0.0.0.0");  // 1.0 carries none
  ASSERT_EQ(old.Records().size(), 2u);
  EXPECT_EQ(old.Records().front().Word2, 0x0002);  // the low 16 bits of the 4-byte number
  EXPECT_EQ(old.Records().front().Name, "rom");
  EXPECT_EQ(old.Records().back().Word1, 2);
  EXPECT_EQ(old.Records().back().Name, "");
  EXPECT_EQ(Bytes(old.Records().back().Payload), "abcd");

  FirmwarePackage empty;
  empty.Load(Package("empty").c_str());
  EXPECT_EQ(empty.GetName(), "Nothing");
  EXPECT_TRUE(empty.Records().empty());

  // Cut inside its record: what was read is kept, the record listed.
  FirmwarePackage cut;
  cut.Load(Package("cut_record").c_str());
  ASSERT_EQ(cut.Records().size(), 1u);
  EXPECT_EQ(cut.Records().front().HardwareVersion.Text(), "1.2.3.4");
  // A payload length past the end of the file takes no more than the file has.
  FirmwarePackage huge;
  huge.Load(Package("huge_payload").c_str());
  ASSERT_EQ(huge.Records().size(), 1u);
  EXPECT_EQ(Bytes(huge.Records().front().Payload), "tail");

  struct Case {
    const char* file;
    int fault;  // 0 NotAPackageFile, 1 FileVersionMismatch, 2 PackageFileFormat
  };
  const Case faults[] = {{"mark_1b", 0}, {"text_differs", 0}, {"version_1_3", 1}, {"version_2_0", 1}, {"bad_tag", 2}};
  for (const Case& c : faults) {
    SCOPED_TRACE(c.file);
    FirmwarePackage bad;
    int fault = -1;
    try {
      bad.Load(Package(c.file).c_str());
    } catch (const NotAPackageFile&) {
      fault = 0;
    } catch (const FileVersionMismatch&) {
      fault = 1;
    } catch (const PackageFileFormat&) {
      fault = 2;
    }
    EXPECT_EQ(fault, c.fault);
  }
  FirmwarePackage missing;
  EXPECT_THROW(missing.Load((Files() + "/none.pkg").c_str()), CFileException);
}

TEST_F(FirmwarePackageTest, SavesFormatOneTwoAsTheFormatReads) {
  FirmwarePackage package;
  package.SetProductId(0x4321);
  package.SetVersion(0x08070605);  // the 32-bit image: its low byte is the first part
  EXPECT_EQ(package.GetVersion().Text(), "5.6.7.8");
  package.SetName("Saved");
  PackageRecord first;
  first.HardwareVersion = DottedQuad::FromBytes(reinterpret_cast<const uint8_t*>("\x01\x02\x03\x04"));
  first.FirmwareVersion = DottedQuad::FromBytes(reinterpret_cast<const uint8_t*>("\x04\x03\x02\x01"));
  first.Word1 = 11;
  first.Word2 = 12;
  first.Word3 = 99;  // not carried by the file
  first.Word4 = 13;
  first.Name = "first";
  first.Payload = {0, 1, 2};
  package.AddRecord(first);
  PackageRecord second;
  second.HardwareVersion = DottedQuad::FromBytes(reinterpret_cast<const uint8_t*>("\x09\x09\x09\x09"));
  second.FirmwareVersion = DottedQuad::FromBytes(reinterpret_cast<const uint8_t*>("\x08\x08\x08\x08"));
  second.Word1 = 21;
  second.Word2 = 22;
  second.Word4 = 23;
  second.Name = "from-file";
  // An empty payload with a source file: the file's 1,000 bytes are carried.
  std::string source;
  for (int i = 0; i < 1000; ++i) source += static_cast<char>(i * 7);
  WriteFile(Files() + "/source.bin", source);
  second.SourceFile = Files() + "/source.bin";
  package.AddRecord(second);
  const std::string path = Files() + "/saved.pkg";
  ASSERT_TRUE(package.Save(path.c_str()));
  EXPECT_EQ(Python("update_files.py check " + path + " " + Files() + "/source.bin"), 0);

  FirmwarePackage back;
  back.Load(path.c_str());
  ASSERT_EQ(back.Records().size(), 2u);
  EXPECT_EQ(back.Records().front().Word3, 0);
  EXPECT_EQ(back.Records().back().Payload.size(), 1000u);

  // No records: 48 bytes and the name.
  FirmwarePackage bare;
  bare.SetName("abc");
  ASSERT_TRUE(bare.Save(path.c_str()));
  EXPECT_EQ(ReadFile(path).size(), 48u + 3u);
  bare.Load(path.c_str());
  EXPECT_TRUE(bare.Records().empty());
}

}  // namespace
