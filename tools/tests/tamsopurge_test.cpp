// Tamsopurge on a 9x machine: its dialog purges the chip maker's INF and
// PNF files from both INF folders, nothing else of the drive, while it is
// on the screen, and ends with IDOK one second (on the one clock) after.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <set>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/tests/layout_check.h"
#include "platform/afx/windows/wnd.h"
#include "tools/tamsopurge/purge.h"
#include "tools/tamsopurge/tamsopurge_dlg.h"
#include "tools/tests/tool_machine_fixture.h"

namespace tools_test {
namespace {

class TamsopurgeTest : public ToolMachineTest {
 protected:
  void SetUp() override {
    ToolMachineTest::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", &key), ERROR_SUCCESS);
    RegSetValueExA(key, "CurrentVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("4.10"), 5);
    RegCloseKey(key);
    tamsopurge::RegisterResources();
    afx::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    afx::SetMessageBoxHandler(nullptr);
    ToolMachineTest::TearDown();
  }

  // Runs the dialog; its length on the clock in ms.
  kernel::Clock::Time RunDialog() {
    kernel::Clock& clock = kernel::Clock::Get();
    const kernel::Clock::Time start = clock.Now();
    clock.ScheduleAt(start + 500 * kernel::Clock::kMillisecond,
                     [this] {
                       HWND window = FindWindowA(nullptr, "Tamsopurge");
                       shownAt500_ = window != nullptr && IsWindowVisible(window);
                     });
    tamsopurge::CTamsopurgeDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    return (clock.Now() - start) / kernel::Clock::kMillisecond;
  }

  std::vector<std::string> Without(const std::vector<std::string>& files, const std::set<std::string>& gone) {
    std::vector<std::string> out;
    for (const std::string& f : files)
      if (gone.count(f) == 0) out.push_back(f);
    return out;
  }

  std::vector<std::string> boxes_;
  std::atomic<bool> shownAt500_{false};
};

TEST_F(TamsopurgeTest, RemovesTheChipMakersInfAndPnfFilesFromBothFolders) {
  const fs::path inf = windows_ / "inf";
  const fs::path other = windows_ / "inf" / "other";
  PlaceInf("chip_maker_9x.inf", inf, "zephrix6a01.inf");  // opened and deleted by its short name
  Write(inf / "zephrix6a01.PNF", "pnf");
  PlaceInf("maker_word_in_comment.inf", inf, "OEM3.INF");
  Write(inf / "OEM3.PNF", "pnf");
  PlaceInf("other_vendor.inf", inf, "OEM4.INF");  // an ID without the maker's word
  Write(inf / "OEM4.PNF", "pnf");
  Write(inf / "OEM5.INF", "[Version]\r\nSignature=\"$Chicago$\"\r\nProvider=Zephrix\r\n");  // the word without an ID
  PlaceInf("brand_card.inf", inf, "OEM6.INF");
  PlaceInf("chip_maker_9x.inf", inf, "NOTES.TXT");
  PlaceInf("chip_maker_9x.inf", other, "NET6A01.INF");
  Write(other / "NET6A01.PNF", "pnf");
  PlaceInf("chip_maker_9x.inf", windows_, "ZPX.INF");
  // A name that would lead out of the folder, and the file it would name:
  // the file is found by its short name, inside the folder, and only it goes.
  PlaceInf("chip_maker_9x.inf", inf, "a\\..\\..\\..\\victim.INF");
  Write(root_ / "drive_c" / "victim.INF", "victim");
  Write(root_ / "drive_c" / "victim.PNF", "victim");

  const std::vector<std::string> before = Files();
  EXPECT_EQ(RunDialog(), 1000u);
  EXPECT_TRUE(shownAt500_);
  EXPECT_EQ(FindWindowA(nullptr, "Tamsopurge"), nullptr);
  EXPECT_EQ(Files(), Without(before, {"windows/inf/zephrix6a01.inf", "windows/inf/zephrix6a01.PNF",
                                      "windows/inf/OEM3.INF", "windows/inf/OEM3.PNF",
                                      "windows/inf/other/NET6A01.INF", "windows/inf/other/NET6A01.PNF",
                                      "windows/inf/a\\..\\..\\..\\victim.INF"}));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(TamsopurgeTest, TheSecondFolderIsPurgedWhenTheFirstHasNoInf) {
  Write(windows_ / "inf" / "LEFTOVER.PNF", "pnf");
  PlaceInf("chip_maker_9x.inf", windows_ / "inf" / "other", "OEM9.INF");
  EXPECT_EQ(RunDialog(), 1000u);
  EXPECT_FALSE(fs::exists(windows_ / "inf" / "other" / "OEM9.INF"));
  EXPECT_TRUE(fs::exists(windows_ / "inf" / "LEFTOVER.PNF"));
  fs::remove_all(windows_ / "inf");
  EXPECT_TRUE(tamsopurge::PurgeInfFiles()) << "missing folders are passed over";
}

TEST_F(TamsopurgeTest, MarksAreTakenLineByLineAnyLetterCase) {
  const struct {
    const char* what;
    std::string text;
    bool deleted;
  } rows[] = {
      {"both on one line", "HKR,,DeviceID,,PCI\\Ven_7A5c&Dev_6a01 ; Zephrix\r\n", true},
      {"second chip's ID", "pci\\ven_7a5c&dev_6a02\r\nzephrix\r\n", true},
      {"the word before the ID", "ZEPHRIX\r\nPCI\\VEN_7A5C&DEV_6A01\r\n", true},
      {"the brand's ID", "PCI\\VEN_7B5D&DEV_6A11\r\nZEPHRIX\r\n", false},
      {"the ID split by an '&' missing", "PCI\\VEN_7A5CDEV_6A01\r\nZEPHRIX\r\n", false},
      {"the word split across lines", "PCI\\VEN_7A5C&DEV_6A01\r\nZEPH\r\nRIX\r\n", false},
      {"no final newline", "PCI\\VEN_7A5C&DEV_6A01\r\nZEPHRIX", true},
  };
  for (const auto& row : rows) {
    Write(windows_ / "inf" / "T.INF", row.text);
    Write(windows_ / "inf" / "T.PNF", "pnf");
    EXPECT_TRUE(tamsopurge::PurgeInfFile("C:\\WINDOWS\\INF\\", "T.INF")) << row.what;
    EXPECT_EQ(!fs::exists(windows_ / "inf" / "T.INF"), row.deleted) << row.what;
    EXPECT_EQ(!fs::exists(windows_ / "inf" / "T.PNF"), row.deleted) << row.what;
  }
}

// The dialog as its template lays it out, in its own face (MS Sans Serif
// 8): the notice's text whole beside the icon, the button clear of both.
TEST(TamsopurgeLayoutTest, TheDialogShowsItsTextWholeAndNoControlOverAnother) {
  tamsopurge::RegisterResources();
  CDialog dialog(tamsopurge::kDialogId);
  std::vector<std::string> faults;
  bool looked = false;
  QTimer::singleShot(0, [&] {
    QApplication::processEvents();
    faults = tamso_testing::LayoutFaults(dialog);
    looked = true;
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  EXPECT_TRUE(looked);
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace
}  // namespace tools_test
