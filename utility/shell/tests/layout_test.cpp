// Tamsoview's windows as a user sees them, in every language: the main
// dialog with each of its four pages and every dialog the pages open, each
// opened in turn over the main dialog; no control's text is cut in the font
// it is drawn with and no two controls overlap, but for a frame and what it
// holds (tamso_testing::LayoutFaults). The language modules are the five of
// the build; the language index (from the locale) also moves controls.
#include <stdlib.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/tests/layout_check.h"
#include "utility/profiles/confirm_dlgs.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/app/language_choice.h"
#include "utility/shell/main_dialog/main_property_sheet.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/support/help/about_dlg.h"
#include "utility/support/diagnostics/connection_test_dlg.h"
#include "utility/support/diagnostics/diagnostics_dlg.h"
#include "utility/support/help/tech_support_dlg.h"
#include "utility/support/diagnostics/telnet_dlg.h"

namespace {

namespace fs = std::filesystem;

NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption, int auth, int type) {
  NetworkEntry e;
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.szSsid, sizeof e.szSsid, "%s", ssid);
  std::snprintf(e.szBssid, sizeof e.szBssid, "%s", bssid);
  e.nRssi = rssi;
  e.nEncryption = encryption;
  e.nAuthMode = auth;
  e.cChannel = 6;
  e.nNetworkType = type;
  return e;
}

// The captions the status page paints under its diagram, each in its
// rectangle (its width in pixels) in the page's caption font, Tahoma of
// cell height 13 and weight 500.
void CollectPaintedCaptions(std::vector<std::string>& faults) {
  const struct {
    UINT text;
    int width;
  } captions[] = {{2283, 100}, {2091, 52}, {2284, g_nLanguageIndex == kLanguageJapanese ? 77 : 61},
                  {2300, 94}, {2286, 50}};
  LOGFONTA log{};
  log.lfHeight = 13;
  log.lfWeight = 500;
  std::strncpy(log.lfFaceName, "Tahoma", sizeof log.lfFaceName - 1);
  CFont font;
  font.CreateFontIndirect(&log);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&font);
  for (const auto& c : captions) {
    CString text;
    text.LoadString(c.text);
    const char* shown = text;
    const SIZE extent = dc.GetTextExtent(shown, -1);
    if (extent.cx > c.width)
      faults.push_back("page 0: painted caption " + std::to_string(c.text) + " \"" + shown + "\" needs " +
                       std::to_string(extent.cx) + " in " + std::to_string(c.width));
  }
}

// What the status page paints beside its controls: the white area of the
// diagram lies within the upper frame, whose right edge stays left of the
// tips' heading line (from x 563), and no control of the page crosses the
// white area's edge.
void CollectPaintedAreas(CYourConnectionDlg& page, std::vector<std::string>& faults) {
  const QRect white(QPoint(23, 36), QPoint(555, 157));
  CWnd* upper = page.GetDlgItem(1189);
  if (upper == nullptr) return;
  const QRect frame = upper->GetWidget()->geometry();
  if (!frame.contains(white)) faults.push_back("page 0: the painted white area is not within the upper frame");
  if (frame.right() >= 563) faults.push_back("page 0: the upper frame reaches the tips' heading line");
  for (QWidget* child : page.GetWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isHidden() || child == upper->GetWidget()) continue;
    const QRect r = child->geometry();
    if (r.intersects(white) && !white.contains(r))
      faults.push_back("page 0: a control crosses the painted white area's edge at " + std::to_string(r.x()) + "," +
                       std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height()));
  }
}

void Collect(const std::string& where, const CWnd& window, std::vector<std::string>& faults) {
  for (const std::string& fault : tamso_testing::LayoutFaults(window)) faults.push_back(where + ": " + fault);
}

// Opens a dialog over the main dialog, looks at it once it is up, closes it.
template <typename D>
void LookAtDialog(const std::string& where, D& dialog, std::vector<std::string>& faults) {
  bool opened = false;
  AnswerDialog<D>(opened, [&](D& shown) {
    QApplication::processEvents();
    Collect(where, shown, faults);
    shown.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  if (!opened) faults.push_back(where + ": did not open");
}

class LayoutTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Every language module of the build, as an installation has them.
    for (const char* module : {kJapaneseModuleFile, kKoreanModuleFile, kTraditionalChineseModuleFile,
                               kSimplifiedChineseModuleFile})
      fs::create_symlink(fs::path(BuildProgramFolder()) / module, fs::path(folder.path()) / module);
    // The card connected to a secured network, with an open one, an ad hoc
    // one and the longest SSID in range: every part of the status page shows.
    SetUpScriptedCard(library);
    if (HasFatalFailure()) return;
    HoldConnectionChecks();
    library.Get<void (*)(uint8_t)>("ScriptedSetTrayAppActive")(1);  // Tamsoview manages the card
    connected = Entry("Home Network", "00:11:22:33:44:01", -48, 4, 7, 0);
    library.Connection(&connected);
    library.Networks({connected, Entry("Corner Cafe", "00:11:22:33:44:02", -70, 0, 0, 0),
                      Entry("Peer", "02:11:22:33:44:03", -60, 1, 1, 1),
                      Entry(std::string(32, 'W').c_str(), "00:11:22:33:44:04", -85, 2, 2, 0)});
  }
  void TearDown() override {
    library.Reset();
    ShellTest::TearDown();
  }
  ProgramFolder folder{{true, true, false, ProgramFolder::AdapterLibrary::kScripted}};
  ScriptedLibrary library;
  NetworkEntry connected;
};

TEST_F(LayoutTest, EveryWindowInEveryLanguageShowsItsTextsWholeAndNoControlOverAnother) {
  const char* locales[] = {"en_US", "fr_FR", "de_DE", "ja_JP", "ko_KR", "es_ES", "nl_NL", "it_IT", "zh_TW", "zh_CN"};
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    std::vector<std::string> faults;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      d.ShowWindow(SW_SHOW);
      d.StatusPage().WaitForScan();
      d.StatusPage().WaitForConnectionStatus();
      CMyPropSheet* sheet = d.PropertySheet();
      for (int page = 0; sheet != nullptr && page < sheet->GetPageCount(); ++page) {
        sheet->SetActivePage(page);
        QApplication::processEvents();
        Collect("page " + std::to_string(page), d, faults);
      }
      sheet->SetActivePage(0);
      QApplication::processEvents();
      CollectPaintedCaptions(faults);
      CollectPaintedAreas(d.StatusPage(), faults);
      WirelessProfile profile{};
      profile.wVersion = 0x0100;
      {
        CNewConnectionDlg dialog(&profile, &d);
        LookAtDialog("new connection", dialog, faults);
      }
      {
        CSettingEncDlg dialog(&profile, &d);
        LookAtDialog("encryption settings", dialog, faults);
      }
      {
        CDeleteDlg dialog("Home Network", &d);
        LookAtDialog("delete", dialog, faults);
      }
      {
        CDisconnectDlg dialog("Home Network", 1, &d);
        LookAtDialog("disconnect", dialog, faults);
      }
      {
        CAboutDlg dialog;
        LookAtDialog("about", dialog, faults);
      }
      {
        CTechSupportDlg dialog;
        LookAtDialog("technical support", dialog, faults);
      }
      {
        CTelnetDlg dialog;
        LookAtDialog("telnet", dialog, faults);
      }
      {
        CAdvancedDlg dialog;
        LookAtDialog("diagnostics", dialog, faults);
      }
      {
        CConnectTestDlg dialog;
        LookAtDialog("connection test", dialog, faults);
      }
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " layout faults:" << all;
  }
}

}  // namespace
