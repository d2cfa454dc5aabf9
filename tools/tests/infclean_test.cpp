// infclean on a machine: the network-class devices of the chip's default ID
// go (present or not) and "CardExist" records it; in the three INF folders
// exactly the brand card's OEM INF and PNF files go, and nothing else of
// the drive, whatever the files hold or are named.
#include <gtest/gtest.h>

#include <set>

#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"
#include "tools/infclean/infclean.h"
#include "tools/tests/tool_machine_fixture.h"

namespace tools_test {
namespace {

// Runs the tool's entry points against the temporary machine of ToolMachineTest and compares the
// drive, the device tree and the registry with what was set up. BuildTree gives the machine its
// devices, PlaceInf and Write fill the INF folders, and the files, remaining instances, recorded
// stops and stored flag are read back after the run. The settings key is not part of the fixture,
// so a test that expects a flag has to create it before the run. Time is read from the simulated
// clock, which lets the tests state the exact wait.
class InfcleanTest : public ToolMachineTest {
 protected:
  void CreateSettingsKey() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Set6A02", &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // "CardExist" as stored (its data bytes, as many as were written), or "<none>".
  std::string CardExist() {
    HKEY key = nullptr;
    // A missing key gets an answer of its own, so a test can tell it from a key that is there
    // without the value.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Set6A02", 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    // size goes in as the room in data and comes back as the bytes stored. The string is built
    // from that count, so a stored terminator would show: "1" with its null has two characters and
    // differs from "1".
    char data[8] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, "CardExist", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return "<none>";
    EXPECT_EQ(type, REG_SZ);
    return std::string(data, size);
  }
  // Writes the instance straight into the device tree's records, not through the machine's
  // functions. It has no slot, so removing it adds nothing to stopped_.
  void AddPhantom(const std::string& instanceId, const std::string& hardwareId) {
    win32::DeviceInstance d;
    d.instanceId = instanceId;
    d.hardwareIds = {hardwareId};
    d.classGuid = win32::kNetClassGuid;
    d.className = "Net";
    d.driver = std::string(win32::kNetClassGuid) + "\\0009";
    ASSERT_TRUE(win32::WriteDeviceInstance(d));
  }
};

TEST_F(InfcleanTest, RemovesTheChipDevicesAndExactlyTheBrandCardsInfFiles) {
  BuildTree({Function(1, kChipDefault), Function(2, kBrandCard)});
  // Taken before the run, to compare with the one instance that must be left.
  const std::string brandInstance = tree_->InstanceIdOfSlot(2);
  AddPhantom("PCI\\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20\\1&20", "PCI\\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20");
  CreateSettingsKey();

  const fs::path inf = windows_ / "inf";
  PlaceInf("brand_card.inf", inf, "OEM12.INF");
  Write(inf / "OEM12.PNF", "pnf");
  // The PNF beside it must stay too: a PNF goes only together with its INF.
  PlaceInf("microsoft_copy.inf", inf, "oem13.inf");
  Write(inf / "oem13.PNF", "pnf");
  // These two hold the brand card's text under names that are not taken, so the content alone does
  // not condemn a file.
  PlaceInf("brand_card.inf", inf, "mdmxyz.inf");
  PlaceInf("brand_card.inf", inf, "layout.inf");
  PlaceInf("other_vendor.inf", inf, "oem14.inf");
  PlaceInf("chip_maker_9x.inf", inf, "oem15.inf");
  PlaceInf("unterminated_quote.inf", inf, "oem16.inf");
  PlaceInf("huge_line.inf", inf, "oem17.inf");
  PlaceInf("binary_junk.inf", inf, "oem18.inf");
  PlaceInf("brand_card.inf", inf, "oem19.inf");
  // Read-only permission must not keep the file; it is among those expected gone.
  fs::permissions(inf / "oem19.inf", fs::perms::owner_read);
  PlaceInf("brand_card_utf16.inf", windows_ / "inf" / "other", "net5.inf");
  Write(windows_ / "inf" / "other" / "net5.PNF", "pnf");
  PlaceInf("brand_card.inf", windows_ / "inf" / "internet", "ovn1.inf");
  // Names that would lead out of the folder, and the files they would name.
  PlaceInf("brand_card.inf", inf, "oem1\\..\\..\\..\\victim.inf");
  // On the host the backslashes are plain characters of one file name in inf. Read as a Windows
  // path, oem1 and the first ".." cancel out, the next two climb from inf through windows to the
  // drive's root, and the name ends at this victim.inf.
  Write(root_ / "drive_c" / "victim.inf", "victim");
  Write(root_ / "drive_c" / "victim.PNF", "victim");
  // The Windows folder itself is not one of the three INF folders, so this copy stays.
  PlaceInf("brand_card.inf", windows_, "oem20.inf");

  const std::vector<std::string> before = Files();
  const kernel::Clock::Time start = kernel::Clock::Get().Now();
  EXPECT_EQ(infclean::Run(), 0);
  const kernel::Clock::Time took = kernel::Clock::Get().Now() - start;

  const std::set<std::string> gone = {"windows/inf/OEM12.INF",      "windows/inf/OEM12.PNF", "windows/inf/oem19.inf",
                                      "windows/inf/other/net5.inf", "windows/inf/other/net5.PNF",
                                      "windows/inf/internet/ovn1.inf"};
  std::vector<std::string> expected;
  for (const std::string& f : before)
    if (gone.count(f) == 0) expected.push_back(f);
  EXPECT_EQ(Files(), expected);
  // Proves that each of the six names was there before the run; a misspelt one would otherwise
  // pass unnoticed.
  EXPECT_EQ(before.size(), expected.size() + gone.size());

  // Both instances of the chip's ID went, the running one stopped first;
  // the brand card stayed.
  EXPECT_EQ(stopped_, std::vector<unsigned>{1});
  std::vector<std::string> left = win32::DeviceInstanceIds();
  EXPECT_EQ(left, std::vector<std::string>{brandInstance});
  EXPECT_EQ(CardExist(), "1");  // one byte, no terminator
  // The devices were gone at the first count after the first wait.
  EXPECT_EQ(took, 500 * kernel::Clock::kMillisecond);
}

TEST_F(InfcleanTest, WithoutADeviceTheFlagIsZeroAndWithoutTheKeyNothingIsWritten) {
  for (const bool key : {true, false}) {
    SCOPED_TRACE(key ? "settings key there" : "no settings key");
    BuildTree({Function(2, kBrandCard), Function(3, kChipDefault, "")});  // an Unknown-class device of the ID
    if (key) CreateSettingsKey();
    PlaceInf("brand_card.inf", windows_ / "inf", "oem2.inf");
    const kernel::Clock::Time start = kernel::Clock::Get().Now();
    EXPECT_EQ(infclean::Run(), 0);
    // With no device to remove there is no wait, so the clock has not moved at all.
    EXPECT_EQ(kernel::Clock::Get().Now(), start);
    EXPECT_EQ(CardExist(), key ? "0" : "<no key>");
    // The INF files go in both passes, whether or not there is a device or a settings key.
    EXPECT_FALSE(fs::exists(windows_ / "inf" / "oem2.inf"));
    EXPECT_EQ(win32::DeviceInstanceIds().size(), 2u);
    EXPECT_TRUE(stopped_.empty());
    // Both passes share one fixture, so the key of the first must go before the second looks for
    // none.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Set6A02");
  }
}

TEST_F(InfcleanTest, BrandTestReadsTheFirstModelAndTheFirstString) {
  // Each INF differs from the brand card's in one thing the test reads.
  const std::string head = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n";
  // Only the first model of the first manufacturer counts, and only its hardware ID: the same ID
  // on a second model, under a second manufacturer or after a further comma leaves the file in
  // place.
  const struct {
    const char* what;
    std::string text;
    bool deleted;
  } rows[] = {
      {"brand card", head + "[Manufacturer]\r\n%V%=M\r\n[M]\r\n%D%=C,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=\"Orvane\"\r\n", true},
      {"ID parts apart in the field", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\DEV_6A11&VEN_7B5D\r\n[Strings]\r\nV=x\r\n", true},
      {"second model carries the ID", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\VEN_7B5D&DEV_0001\r\nE=C,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=x\r\n", false},
      {"second manufacturer carries the ID", head + "[Manufacturer]\r\nV=M\r\nW=N\r\n[M]\r\nD=C,PCI\\VEN_1111&DEV_2222\r\n[N]\r\nD=C,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=x\r\n", false},
      {"ID as a compatible ID only", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\VEN_1111&DEV_2222,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=x\r\n", false},
      {"lower-case ID", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,pci\\ven_7b5d&dev_6a11\r\n[Strings]\r\nV=x\r\n", false},
      {"Microsoft further on in the first string", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=\"Made by Microsoft Corp.\"\r\n", false},
      {"Microsoft only in the second string", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=Orvane\r\nW=Microsoft\r\n", true},
      {"no strings section", head + "[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\VEN_7B5D&DEV_6A11\r\n", true},
      {"models section missing", head + "[Manufacturer]\r\nV=M\r\n[Strings]\r\nV=x\r\n", false},
      {"decorated models section", head + "[Manufacturer]\r\nV=M,NTx86\r\n[M.NTx86]\r\nD=C,PCI\\VEN_7B5D&DEV_6A11\r\n[Strings]\r\nV=x\r\n", false},
      {"not of the Windows 95/NT style", "[Version]\r\nSignature=\"$Windows 3.1$\"\r\n[Manufacturer]\r\nV=M\r\n[M]\r\nD=C,PCI\\VEN_7B5D&DEV_6A11\r\n", false},
  };
  int n = 0;
  for (const auto& row : rows) {
    // The twelve rows get the names oem100.inf to oem111.inf.
    const std::string name = "oem" + std::to_string(100 + n++) + ".inf";
    Write(windows_ / "inf" / name, row.text);
    infclean::DeleteCardInfFiles("C:\\WINDOWS\\INF\\");
    EXPECT_EQ(!fs::exists(windows_ / "inf" / name), row.deleted) << row.what;
    // Clears away a file that was rightly kept, so the next row is alone in the folder; for a
    // deleted one this does nothing.
    fs::remove(windows_ / "inf" / name);
  }
}

}  // namespace
}  // namespace tools_test
