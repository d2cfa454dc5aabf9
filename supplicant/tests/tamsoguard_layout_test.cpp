// Tamsoguard's dialogs as a user sees them: the about box and the EAP-MD5
// credentials dialog, each opened and looked at once it is up; no control's
// text is cut in the font it is drawn with and no two controls overlap, but
// for a frame and what it holds (tamso_testing::LayoutFaults).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <string>
#include <vector>

#include "platform/afx/dialog.h"
#include "platform/afx/tests/layout_check.h"
#include "supplicant/shell/eap_md5_dialog.h"
#include "supplicant/shell/tamsoguard_resources.h"

namespace {

std::vector<std::string> FaultsOf(CDialog& dialog) {
  std::vector<std::string> faults;
  bool looked = false;
  QTimer::singleShot(0, [&] {
    QApplication::processEvents();
    faults = tamso_testing::LayoutFaults(dialog);
    looked = true;
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  if (!looked) faults.push_back("did not open");
  return faults;
}

std::string Lines(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  return all;
}

TEST(TamsoguardLayoutTest, TheAboutBoxAndTheCredentialsDialogShowTheirTextsWholeAndNoControlOverAnother) {
  RegisterTamsoguardResources();
  RegisterEapMd5Dialog();
  {
    CDialog about(IDD_ABOUTBOX);
    const std::vector<std::string> faults = FaultsOf(about);
    EXPECT_TRUE(faults.empty()) << "about:" << Lines(faults);
  }
  {
    std::atomic<uint32_t> cancel{0};
    CEapMd5Dlg credentials(&cancel);
    const std::vector<std::string> faults = FaultsOf(credentials);
    EXPECT_TRUE(faults.empty()) << "credentials:" << Lines(faults);
  }
}

}  // namespace
