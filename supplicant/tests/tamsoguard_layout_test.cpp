// Tamsoguard's windows as a user sees them: the frame with its menu bar,
// toolbar and status bar, the about box, the EAP-MD5 credentials dialog and
// the adapter selection dialog listing adapters, each opened and looked at
// once it is up; no control's text is cut in the font it is drawn with and
// no two controls overlap, but for a frame and what it holds
// (tamso_testing::LayoutFaults).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <string>
#include <vector>

#include "platform/afx/application/doc_view.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/tests/layout_check.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/tests/registry_fixture.h"
#include "supplicant/shell/adapter_select_dlg.h"
#include "supplicant/shell/eap_md5_dialog.h"
#include "supplicant/shell/main_frame.h"
#include "supplicant/shell/tamsoguard_resources.h"
#include "supplicant/shell/zpxwake_doc.h"
#include "supplicant/shell/zpxwake_view.h"
#include "supplicant/tests/adapter_tree.h"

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

// The view without the watcher's look-ups: an adapter is there at once.
class QuietView : public CZpxWakeView {
  DECLARE_DYNCREATE(QuietView)
 protected:
  void WatchAdapters() override {}
  size_t CountAdapters() override { return 1; }
};
IMPLEMENT_DYNCREATE(QuietView, CZpxWakeView)

class TamsoguardLayoutTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    RegisterTamsoguardResources();
    RegisterEapMd5Dialog();
    AfxSetResourceHandle(GetModuleHandle(nullptr));
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    RegistryFixture::TearDown();
  }
};

TEST_F(TamsoguardLayoutTest, TheFrameWithItsBarsShowsItsTextsWholeAndNoControlOverAnother) {
  CSingleDocTemplate docTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CZpxWakeDoc), RUNTIME_CLASS(CMainFrame),
                                 RUNTIME_CLASS(QuietView));
  ASSERT_NE(docTemplate.OpenDocumentFile(nullptr), nullptr);
  CFrameWnd* frame = docTemplate.GetFrame();
  QApplication::processEvents();
  const std::vector<std::string> faults = tamso_testing::LayoutFaults(*frame);
  EXPECT_TRUE(faults.empty()) << "frame:" << Lines(faults);
}

TEST_F(TamsoguardLayoutTest, TheDialogsShowTheirTextsWholeAndNoControlOverAnother) {
  // Three brand adapters, two of one description.
  const tamsoguard_test::AdapterFixture adapters[] = {
      {"Orvane 802.11g Wireless LAN Card", "VEN_7B5D&DEV_6A11", "ethernet", true, tamsoguard_test::kStartedDevice,
       true},
      {"Orvane 802.11g Wireless LAN Card", "VEN_7B5D&DEV_6A11", "ethernet", true, tamsoguard_test::kStartedDevice,
       true},
      {"Orvane 802.11g Wireless LAN PCI Adapter", "VEN_7B5D&DEV_6A11", "ethernet", true,
       tamsoguard_test::kStartedDevice, true},
  };
  ASSERT_TRUE(win32::RegisterDeviceClass(win32::kNetClassGuid, "Net"));
  for (int i = 0; i < 3; ++i) tamsoguard_test::AddAdapter(adapters[i], 41, i + 1);
  {
    CAdapterSelectDlg select;
    const std::vector<std::string> faults = FaultsOf(select);
    EXPECT_TRUE(faults.empty()) << "adapter select:" << Lines(faults);
  }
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
