// Tamsoguard on a running machine, driven by a user's clicks: the machine
// runs in the test's process on real time, its brand card associated with
// an access point whose distribution system is a TAP interface, hostapd
// (driver=wired, EAP-MD5) behind it as the authenticator, in a network
// namespace of the test's own; Tamsoguard's application object runs with
// its real view and watcher on DERIro. Its supplicant authenticates once
// the user answers the credentials dialog (and closes the success notice);
// File > Select Adapter lists the
// card, and a double click on it makes the card's supplicant start again
// and authenticate a second time (hostapd's log and tshark's reading of the
// air judge); Help > About shows the about box; File > Exit ends the
// program. Needs root, TAP interfaces, hostapd and tshark; skipped otherwise.
#include <gtest/gtest.h>

// The machine's headers before the user-mode layer's.
#include "supplicant/tests/hosted_card.h"
#include "hostlink/oid_client.h"
#include "machine/air/wired/tap_port.h"
#include "supplicant/tests/veth_pair.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/afx/application/control_bars.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/controls/list_controls.h"
#include "platform/afx/dialogs/menus.h"
#include "platform/afx/input/keyboard.h"
#include "platform/afx/windows/wnd.h"
#include "supplicant/shell/eap_md5_dialog.h"
#include "supplicant/shell/main_frame.h"
#include "supplicant/shell/tamsoguard_resources.h"
#include "supplicant/shell/zpxwake_app.h"

namespace tamsoguard_test {
namespace {

constexpr char kHostapdLog[] = "hostapd.log";
constexpr char kSsid[] = "ZX_Velnir";
constexpr char kTap[] = "tamsods1";
constexpr char kBssid[] = "02:00:00:00:01:02";
constexpr uint32_t kCardSlot = 3;
constexpr uint32_t kOidSsid = 0x0D010102;
constexpr uint32_t kOidBssid = 0x0D010101;
constexpr uint32_t kOidBssidListScan = 0x0D01011A;
// The vendor OID of the survey's state, and its value while it runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;
constexpr uint32_t kScanStateRunning = 0x1AA;
constexpr char kAuthenticated[] = "IEEE 802.1X: authenticated";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

CWnd* ShownWindow(const char* title) {
  HWND window = FindWindow(nullptr, title);
  return window != nullptr && IsWindowVisible(window) ? CWnd::FromHandle(window) : nullptr;
}

void ClickButton(CWnd* button) {
  if (auto* widget = button != nullptr ? qobject_cast<QAbstractButton*>(button->GetWidget()) : nullptr) widget->click();
}

// In the open sub-menu: Down to the command's row, then Enter.
void PickFromMenu(HMENU menu, UINT id) {
  CWnd* popup = afx::TrackedMenuWindow();
  if (popup == nullptr) return;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    if (info.fType & MFT_SEPARATOR) continue;
    popup->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    if (info.wID == id) break;
  }
  popup->SendMessage(WM_KEYDOWN, VK_RETURN, 1);
}

class TamsoguardMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("hostapd") || !HaveProgram("tshark")) GTEST_SKIP() << "hostapd or tshark is not installed";
    std::string why;
    if (!machine::air::TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    why = namespace_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    why = card_.Start(std::string("[peer]\nname ap\nrole access-point\nssid ") + kSsid + "\nchannel 6\naddress " +
                      kBssid + "\ndistribution-tap " + kTap + "\n");
    ASSERT_TRUE(why.empty()) << why;
    // The authenticator speaks as the access point (the supplicant takes
    // EAPOL only from the BSSID); up without IPv6, so that the kernel sends
    // nothing of its own.
    RunCommand(std::string("echo 1 > /proc/sys/net/ipv6/conf/") + kTap + "/disable_ipv6");
    ASSERT_TRUE(RunCommand(std::string("ip link set ") + kTap + " address " + kBssid + " up"));
    const std::string users = namespace_.WriteFile("users", "\"alice\" MD5 \"secret\"\n");
    const std::string config = namespace_.WriteFile(
        "hostapd.conf", std::string("interface=") + kTap +
                            "\ndriver=wired\nieee8021x=1\neapol_version=1\neap_server=1\neap_user_file=" + users +
                            "\nuse_pae_group_addr=0\nlogger_stdout=-1\nlogger_stdout_level=1\n");
    hostapd_ = namespace_.Spawn({"hostapd", config}, kHostapdLog);
    ASSERT_TRUE(namespace_.WaitForLog(kHostapdLog, "AP-ENABLED")) << namespace_.Log(kHostapdLog);
    card_.InstallService();
  }

  // The card surveys and joins the access point, as a configuration
  // utility would have it before the supplicant runs; through the
  // machine's request socket. Each wait lasts until its condition holds.
  void Associate() {
    hostlink::OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(card_.Folder() / "root", error)) << error;
    client.Set(kCardSlot, kOidBssidListScan, {});
    for (;;) {
      const hostlink::OidReply state = client.Query(kCardSlot, kOidScanState, 4);
      if (state.bytesDone == 4 && state.data.size() >= 4 && std::memcmp(state.data.data(), &kScanStateRunning, 4) != 0)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<uint8_t> ssid(36, 0);
    ssid[0] = uint8_t(std::strlen(kSsid));
    std::memcpy(ssid.data() + 4, kSsid, std::strlen(kSsid));
    client.Set(kCardSlot, kOidSsid, ssid);
    while (client.Query(kCardSlot, kOidBssid, 6).bytesDone != 6) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  VethPair namespace_;
  HostedCard card_;
  int hostapd_ = -1;
};

TEST_F(TamsoguardMachineTest, TheChosenAdaptersSupplicantAuthenticatesAgainAndTheMenusWork) {
  Associate();
  if (HasFatalFailure()) return;

  // The user's part, looked at every 20 ms on the GUI thread while the
  // program runs: the credentials dialog is answered whenever it comes;
  // the steps follow each other as what each waits for appears.
  enum class Step { kFirstAuthentication, kAdapterDialog, kSecondAuthentication, kAbout, kExit, kDone };
  Step step = Step::kFirstAuthentication;
  int credentialsAnswered = 0;
  std::vector<QPointer<QWidget>> notices;  // the notice boxes answered
  std::vector<std::string> listed;
  std::string aboutText;
  auto openMenu = [](CMainFrame* frame, int position, UINT id) {
    // Posted, so that the look returns before the sub-menu's loop runs.
    QTimer::singleShot(0, [frame, position, id] {
      HMENU sub = GetSubMenu(frame->GetMenu(), position);
      QTimer::singleShot(0, [sub, id] { PickFromMenu(sub, id); });
      ClickButton(frame->GetMenuBar()->ItemButton(position));
    });
  };
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (CWnd* credentials = ShownWindow(kEapMd5Caption)) {
      credentials->GetDlgItem(IDC_EAP_USER_NAME)->SetWindowText("alice");
      credentials->GetDlgItem(IDC_EAP_PASSWORD)->SetWindowText("secret");
      ClickButton(credentials->GetDlgItem(IDOK));
      ++credentialsAnswered;
      return;
    }
    // The notice of the EAP layer's result: its OK button clicked.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible() || top->windowTitle() != "EAP Message") continue;
      const QList<QAbstractButton*> buttons = top->findChildren<QAbstractButton*>();
      // Each box once (a box gone leaves a null pointer behind).
      if (buttons.isEmpty() || std::any_of(notices.begin(), notices.end(), [top](const QPointer<QWidget>& seen) {
            return seen == top;
          }))
        continue;
      notices.emplace_back(top);
      QTimer::singleShot(0, buttons.front(), &QAbstractButton::click);
      return;
    }
    auto* frame = dynamic_cast<CMainFrame*>(CWnd::FromHandle(FindWindow(nullptr, kRunningTitle)));
    if (frame == nullptr) return;
    const size_t authenticated = Count(namespace_.Log(kHostapdLog), kAuthenticated);
    switch (step) {
      case Step::kFirstAuthentication:
        if (authenticated < 1) return;
        step = Step::kAdapterDialog;
        openMenu(frame, 0, ID_ADAPTER_SELECT);
        return;
      case Step::kAdapterDialog: {
        CWnd* select = ShownWindow("Adapter Select");
        if (select == nullptr) return;
        auto* list = dynamic_cast<CListBox*>(select->GetDlgItem(IDC_ADAPTER_LIST));
        if (list == nullptr) return;
        for (int i = 0; i < list->GetCount(); ++i) {
          char text[256] = {};
          list->GetText(i, text);
          listed.push_back(text);
        }
        step = Step::kSecondAuthentication;
        // A double click on the card's row.
        QWidget* w = list->GetWidget();
        const int h = list->GetItemHeight(0);
        const QPoint row(10, h / 2);
        QTimer::singleShot(0, [w, row] {
          for (QEvent::Type type :
               {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
            QMouseEvent event(type, QPointF(row), QPointF(w->mapToGlobal(row)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &event);
          }
        });
        return;
      }
      case Step::kSecondAuthentication:
        if (authenticated < 2) return;
        step = Step::kAbout;
        openMenu(frame, 3, ID_APP_ABOUT);
        return;
      case Step::kAbout: {
        CWnd* about = ShownWindow("About ZpxWake");
        if (about == nullptr) return;
        aboutText = about->GetDlgItem(0xFFFF)->GetWindowTextString();
        step = Step::kExit;
        ClickButton(about->GetDlgItem(IDOK));
        return;
      }
      case Step::kExit:
        if (ShownWindow("About ZpxWake") != nullptr) return;
        step = Step::kDone;
        openMenu(frame, 0, ID_APP_EXIT);
        return;
      case Step::kDone:
        return;
    }
  });
  look.start();
  {
    CZpxWakeApp app;
    afx::RunApplication(app);
  }
  look.stop();

  EXPECT_EQ(step, Step::kDone);
  // The machine's one card, by its description.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].empty());
  EXPECT_GE(credentialsAnswered, 2);
  EXPECT_GE(notices.size(), 2u);
  EXPECT_EQ(aboutText, "ZpxWake Version 3.50");
  const std::string log = namespace_.Log(kHostapdLog);
  EXPECT_GE(Count(log, kAuthenticated), 2u) << log;
  namespace_.Stop(hostapd_);

  // The air as tshark reads it: two EAPOL-Starts from the card's station,
  // each followed by hostapd's Success.
  card_.Stop();
  const std::string station = [&] {
    const auto& mac = card_.Report().cards.at(0).state->stationAddress;
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return std::string(text);
  }();
  const std::string fields = CommandOutput("tshark -r " + card_.Run().report.capture.string() +
                                           " -Y eapol -T fields -E separator=, -e wlan.sa -e eapol.type -e eap.code");
  size_t starts = 0, successes = 0;
  std::istringstream lines(fields);
  for (std::string line; std::getline(lines, line);) {
    if (line == station + ",1,") ++starts;
    if (line.rfind(station, 0) != 0 && line.size() > 4 && line.substr(line.size() - 4) == ",0,3") ++successes;
  }
  EXPECT_GE(starts, 2u) << fields;
  EXPECT_GE(successes, 2u) << fields;
}

}  // namespace
}  // namespace tamsoguard_test
