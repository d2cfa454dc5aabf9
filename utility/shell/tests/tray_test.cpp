// The tray icon over the scripted library: its icon by the tray state and
// its tooltip by the library's answer and the card's link, on each system
// family; the right-click menu's items and their states; its commands
// (networks, disconnect, reconnect, radio, show); and a picture of the
// tracked menu judged by Pillow (tray_menu_pictures.py).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/afx/input/keyboard.h"
#include "platform/afx/dialogs/menus.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/kernel/tests/run_folder.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/controls/menu_xp.h"
#include "utility/shell/tests/tray_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// One line per item: the command, "off" when grayed, "bold" for the
// default item, the text; "-" for a separator; a sub-menu's items follow
// its entry indented.
std::string Describe(const CMenu* menu, const std::string& indent = "") {
  std::string out;
  for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
    MENUITEMINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
    if (!menu->GetMenuItemInfo(i, &info, TRUE)) continue;
    const auto* item = reinterpret_cast<const CTrayMenuItem*>(info.dwItemData);
    if (item == nullptr || item->m_dwSignature != CTrayMenuItem::kSignature) {
      out += indent + "?\n";
      continue;
    }
    if (item->m_bSeparator) {
      out += indent + "-\n";
      continue;
    }
    out += indent + std::to_string(item->m_nCommandId);
    if (info.fState & MFS_GRAYED) out += " off";
    if (info.fState & MFS_DEFAULT) out += " bold";
    out += " " + item->m_strText + (item->m_hIcon != nullptr ? " [icon]" : "") + "\n";
    if (const CMenu* sub = menu->GetSubMenu(static_cast<int>(i))) out += Describe(sub, indent + "  ");
  }
  return out;
}

std::string MenuOf(CUtilityDlg& d) {
  std::unique_ptr<CMenuXP> menu(d.BuildTrayMenu());
  return Describe(menu.get());
}

class TrayIconTest : public TrayTest {};

TEST_F(TrayIconTest, IconByTrayStateAndTipByTheLibraryAndTheLink) {
  const struct {
    const char* why;
    int rssi;  // 0: the library answers no connection
    bool linkUp;
    WPARAM trayState;
    UINT icon;
    const char* tip;
  } cases[] = {
      {"strongest signal, working", -56, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Excellent"},
      {"57 is very good, a problem", -57, true, 0, 255, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Very good"},
      {"66", -66, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Very good"},
      {"67 is good", -67, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Good"},
      {"70", -70, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Good"},
      {"71 is fair", -71, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Fair"},
      {"80", -80, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Fair"},
      {"81 is weak", -81, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Weak"},
      {"90", -90, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Weak"},
      {"91 is very weak", -91, true, 1, 254, "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Very weak"},
      {"link down", -60, false, static_cast<WPARAM>(-1), 257, "Not connected"},
      {"link up, the library knows no connection: no network named", 0, true, 0, 255,
       "Network: \nSpeed: 54 Mbit/s\nSignal: "},
      {"disconnected", 0, false, static_cast<WPARAM>(-1), 257, "Not connected"},
      {"a state past the three counts as working", -60, true, 2, 254,
       "Network: Cafe\nSpeed: 54 Mbit/s\nSignal: Very good"},
  };
  Run([&](CUtilityDlg& d) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", c.rssi);
      library_.Connection(c.rssi != 0 ? &cafe : nullptr);
      SetLink(c.linkUp);
      tray_.messages.clear();
      // The state brings the tip up to date too (a tray host may report no
      // mouse moves); a mouse move over the icon does again.
      d.SendMessage(WM_TRAY_STATE, c.trayState, 0);
      EXPECT_STREQ(tray_.last.szTip, c.tip);
      d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
      EXPECT_EQ(tray_.messages, (std::vector<DWORD>{NIM_MODIFY, NIM_MODIFY}));
      EXPECT_EQ(tray_.last.hIcon, AfxLoadIcon(c.icon));
      EXPECT_STREQ(tray_.last.szTip, c.tip);
      EXPECT_EQ(tray_.last.uFlags, UINT(NIF_ICON | NIF_MESSAGE | NIF_TIP));
      EXPECT_EQ(tray_.last.uCallbackMessage, WM_TRAY_NOTIFY);
      EXPECT_EQ(tray_.last.hWnd, d.m_hWnd);
    }
    // Every connection answer the tooltip asked for was handed back.
    EXPECT_EQ(library_.Calls(5), library_.Calls(4));

    // A long network name: the tip keeps 127 characters.
    NetworkEntry wide = Entry("", "02:AA:00:00:00:01", -60);
    std::memset(wide.szSsid, 'W', 32);
    library_.Connection(&wide);
    SetLink(true);
    d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
    EXPECT_EQ(std::string(tray_.last.szTip), "Network: " + std::string(32, 'W') + "\nSpeed: 54 Mbit/s\nSignal: Very good");

    // The card pulled out: no interface, not connected, whatever the library says.
    TestNetworkCard gone = card_;
    gone.present = false;
    InstallTestNetworkCard(gone);
    d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
    EXPECT_STREQ(tray_.last.szTip, "Not connected");
  });
}

TEST_F(TrayIconTest, TipOnTheOtherSystems) {
  const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -60);
  const struct {
    const char* version;
    const char* tip;
  } cases[] = {
      {"4.10", "Network: Cafe - Speed: 11 Mbit/s - Signal: Very good"},  // one line
      {"5.0", "Network: Cafe\nSpeed: 11 Mbit/s\nSignal: Very good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    library_.Reset();
    library_.Connection(&cafe);
    SetLink(true, 11);
    tray_ = PlacingTray{};
    std::string tip = "-";
    Run([&](CUtilityDlg& d) {
      d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
      tip = tray_.last.szTip;
    }, c.version);
    EXPECT_EQ(tip, c.tip);
  }
}

TEST_F(TrayIconTest, NoAdapterNoNetworkInTheTip) {
  TestNetworkCard gone = card_;
  gone.present = false;
  InstallTestNetworkCard(gone);
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, &key);
  SetTestText(key, win32::kCurrentVersionValue, "5.1");
  RegCloseKey(key);
  std::string tip, menu;
  RunStart(folder_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    EXPECT_FALSE(d.AdapterOpened());
    d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
    tip = tray_.last.szTip;
    menu = MenuOf(d);
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  EXPECT_EQ(tip, "Not connected");
  // No library bound: no networks, the radio counts as off.
  EXPECT_EQ(menu,
            "10000 off Wireless LAN\n"
            "-\n"
            "10002 Networks\n"
            "  -\n"
            "  10001 Show all networks\n"
            "-\n"
            "10003 Open the Wireless LAN Utility\n"
            "-\n"
            "10010 Switch the radio on\n"
            "10009 Exit\n");
}

class TrayMenuTest : public TrayTest {};

TEST_F(TrayMenuTest, ItemsAndTheirStatesByState) {
  const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -60);
  const NetworkEntry home = Entry("Home", "02:AA:00:00:00:03", -75, 4);
  // A name heard over the air with the menu's mnemonic mark and a tab: shown
  // as it is, not as a mnemonic and a right-aligned part.
  NetworkEntry lab = Entry("R&D\tLab", "02:AA:00:00:00:05", -80);
  library_.Networks({cafe, home, lab});
  Run([&](CUtilityDlg& d) {
    Scan(d);
    // Each menu: its head (down to the sub-menu's entry), the sub-menu's
    // networks, and the fixed items after them with the radio's text.
    const struct {
      const char* why;
      std::function<void()> before;
      const char* head;
      const char* networks;
      const char* radio;
    } cases[] = {
        {"connected to the cafe, radio on: its entry is the default",
         [&] { library_.Connection(&cafe); },
         "10000 off Wireless LAN\n"
         "10500 off Cafe [icon]\n"
         "-\n",
         "  10500 bold Cafe [icon]\n"
         "  10501 Home [icon]\n"
         "  10502 R&&D Lab [icon]\n",
         "off"},
        {"not connected, radio off",
         [&] {
           library_.Connection(nullptr);
           library_.Radio(false);
         },
         "10000 off Wireless LAN\n"
         "-\n",
         "  10500 Cafe [icon]\n"
         "  10501 Home [icon]\n"
         "  10502 R&&D Lab [icon]\n",
         "on"},
        {"the link went down: the lost network, Reconnect and no default entry, also after the check that "
         "finds no connection",
         [&] {
           library_.Radio(true);
           library_.Connection(&home);
           clock_.Advance(2000);  // the connection check stores the connection
           library_.Connection(nullptr);
           d.SendMessage(WM_CONNECTION_NOTICE, 1, 0);
           clock_.Advance(1000);  // the check after the notice: still no connection
         },
         "10000 off Wireless LAN - connection lost\n"
         "10500 off Home [icon]\n"
         "-\n"
         "10006 Reconnect\n"
         "10007 Connection details\n"
         "-\n",
         "  10500 Cafe [icon]\n"
         "  10501 Home [icon]\n"
         "  10502 R&&D Lab [icon]\n",
         "off"},
        {"Zero Configuration manages the card: every network is off; the first join offers Disconnect",
         [&] {
           library_.Connection(&cafe);
           d.SendMessage(WM_NETWORK_JOINED, 0, reinterpret_cast<LPARAM>("Cafe"));
           clock_.Advance(5000);
           d.SendMessage(WM_ZERO_CONFIG_STATE, 1, 0);
         },
         "10000 off Wireless LAN\n"
         "10500 off Cafe [icon]\n"
         "-\n"
         "10005 Disconnect\n"
         "-\n",
         "  10500 off bold Cafe [icon]\n"
         "  10501 off Home [icon]\n"
         "  10502 off R&&D Lab [icon]\n",
         "off"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      c.before();
      EXPECT_EQ(MenuOf(d), std::string(c.head) + "10002 Networks\n" + c.networks +
                               "  -\n"
                               "  10001 Show all networks\n"
                               "-\n"
                               "10003 Open the Wireless LAN Utility\n"
                               "-\n"
                               "10010 Switch the radio " + c.radio + "\n"
                               "10009 Exit\n");
    }
    // A library of the 9x family that cannot switch the radio has no radio item.
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
    FamilyFlagE = true;
    EXPECT_NE(MenuOf(d).find("10010"), std::string::npos);  // the NT family keeps it
  });
}

TEST_F(TrayMenuTest, NoRadioItemOnTheNineXFamilyWithFlagE) {
  std::string menu;
  Run([&](CUtilityDlg& d) {
    ASSERT_TRUE(d.Family9x());
    FamilyFlagE = true;
    menu = MenuOf(d);
  }, "4.10");
  EXPECT_EQ(menu.find("10010"), std::string::npos) << menu;
  EXPECT_NE(menu.find("10009 Exit"), std::string::npos) << menu;
}

TEST_F(TrayMenuTest, NetworkCommands) {
  const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -60);
  const NetworkEntry library = Entry("Library", "02:AA:00:00:00:02", -70, 2);
  const NetworkEntry home = Entry("Home", "02:AA:00:00:00:03", -75, 4);
  // An ad hoc network: the profile made for it from the menu is ad hoc.
  NetworkEntry office = Entry("Office", "02:AA:00:00:00:04", -50);
  office.nNetworkType = 1;
  library_.Networks({cafe, home, library, office});  // the list sorts them by SSID
  // A profile for the home access point (its BSSID in other letters), one
  // named "Office" for another access point.
  library_.Profiles({Profile("Home", "Home", "02:aa:00:00:00:03"), Profile("Office", "Office", "02:AA:00:00:00:99")});
  library_.Connection(&cafe);
  Run([&](CUtilityDlg& d) {
    Scan(d);
    delete d.BuildTrayMenu();
    ASSERT_EQ(d.TrayMenuNetworks().size(), 4u);
    EXPECT_STREQ(d.TrayMenuNetworks()[0].szSsid, "Cafe");
    EXPECT_EQ(d.TrayConnectedCommand(), 10500);
    library_.TakeLog();
    const struct {
      const char* why;
      UINT command;
      int dialog;  // the encryption settings dialog's answer; 0: none expected
      const char* log;
    } cases[] = {
        {"the connected network: nothing", 10500, 0, ""},
        {"a stored profile's access point: joined", 10501, 0, "JoinNetwork Home\n"},
        {"a secured network without a profile, the settings dialog cancelled: nothing stored", 10502, IDCANCEL, ""},
        {"the same, the dialog confirmed: stored with its name, key and choice, and joined", 10502, IDOK,
         "AddProfile Stacks\nJoinNetwork Stacks\n"},
        {"an open network without a profile: stored under a free name and joined", 10503, 0,
         "AddProfile Office-1\nJoinNetwork Office-1\n"},
        {"past the menu's networks: nothing", 10504, 0, ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      bool opened = false;
      if (c.dialog != 0)
        AnswerDialog<CSettingEncDlg>(opened, [&](CSettingEncDlg& dialog) {
          // The profile name (1057), the key (1054), and the automatic
          // connection (1058) switched off.
          dialog.GetDlgItem(1057)->SetWindowText("Stacks");
          dialog.GetDlgItem(1054)->SetWindowText("correct horse");
          if (CWnd* check = dialog.GetDlgItem(1058)) static_cast<CButton*>(check)->SetCheck(0);
          dialog.SendMessage(WM_COMMAND, c.dialog, 0);
        });
      d.SendMessage(WM_COMMAND, c.command, 0);
      EXPECT_EQ(opened, c.dialog != 0);
      EXPECT_EQ(library_.TakeLog(), c.log);
    }
    const std::vector<WirelessProfile> stored = library_.StoredProfiles();
    ASSERT_EQ(stored.size(), 4u);
    const WirelessProfile& secured = stored[2];
    EXPECT_STREQ(secured.szProfileName, "Stacks");
    EXPECT_STREQ(secured.szSsid, "Library");
    EXPECT_STREQ(secured.szBssid, "02:AA:00:00:00:02");
    EXPECT_STREQ(secured.szKey, "correct horse");
    EXPECT_EQ(secured.bAutoConnect, 0);
    EXPECT_EQ(secured.nEncryption, 2);
    EXPECT_EQ(secured.nAuthMode, 4);
    EXPECT_EQ(secured.nNetworkType, 0);  // infrastructure
    const WirelessProfile& made = stored[3];
    EXPECT_EQ(made.wVersion, 0x0100);
    EXPECT_STREQ(made.szSsid, "Office");
    EXPECT_STREQ(made.szBssid, "02:AA:00:00:00:04");
    EXPECT_EQ(made.bInUse, 1);
    EXPECT_EQ(made.bAutoConnect, 1);
    EXPECT_EQ(made.nEncryption, 0);
    EXPECT_EQ(made.nNetworkType, 1);  // ad hoc, as the network is
    // The join notice names the profile joined.
    EXPECT_EQ(d.JoinedProfileName(), "Office-1");
    EXPECT_EQ(d.PendingJoinNotice(), 2);  // a connection existed

    // Disconnect: the library leaves and the main dialog is told; the
    // user's own disconnect is remembered.
    d.SendMessage(WM_COMMAND, ID_TRAY_DISCONNECT, 0);
    EXPECT_EQ(library_.TakeLog(), "LeaveNetwork \n");
    EXPECT_TRUE(d.UserDisconnected());
    EXPECT_FALSE(d.TrayDisconnectAllowed());
    library_.Connection(nullptr);
    d.SendMessage(WM_COMMAND, ID_TRAY_DISCONNECT, 0);
    EXPECT_EQ(library_.TakeLog(), "");  // not connected: nothing to leave

    // The radio switches to the other state.
    d.SendMessage(WM_COMMAND, ID_TRAY_RADIO, 0);
    EXPECT_EQ(library_.TakeLog(), "SetRadioActive 0\n");
    d.SendMessage(WM_COMMAND, ID_TRAY_RADIO, 0);
    EXPECT_EQ(library_.TakeLog(), "SetRadioActive 1\n");

    // Reconnect joins the profile of the lost connection's access point.
    library_.Connection(&home);
    clock_.Advance(2000);
    library_.Connection(nullptr);
    d.SendMessage(WM_CONNECTION_NOTICE, 1, 0);
    library_.TakeLog();
    d.SendMessage(WM_COMMAND, ID_TRAY_RECONNECT, 0);
    EXPECT_EQ(library_.TakeLog(), "JoinNetwork Home\n");
    EXPECT_FALSE(d.ConnectionLost());

    // Show, from the menu and by a double click.
    for (const UINT how : {0u, 1u, 2u}) {
      d.ShowWindow(SW_HIDE);
      if (how == 2) d.SendMessage(WM_TRAY_NOTIFY, 0, WM_LBUTTONDBLCLK);
      else d.SendMessage(WM_COMMAND, how == 0 ? ID_TRAY_OPEN : ID_TRAY_SHOW_ALL, 0);
      EXPECT_TRUE(d.IsWindowVisible()) << how;
    }
  });
}

// The menu as a right click shows it, its network sub-menu opened, kept in
// test-output/ and judged by Pillow.
TEST_F(TrayMenuTest, PictureOfTheTrackedMenu) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  const std::string folder = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  QDir().mkpath(QString::fromStdString(folder));
  // In the list's order (by SSID): secured strong, open weak, secured fair, open strongest.
  library_.Networks({Entry("Alpha", "02:AA:00:00:00:01", -50, 4), Entry("Bravo", "02:AA:00:00:00:02", -85),
                     Entry("Charlie", "02:AA:00:00:00:03", -72, 1), Entry("Delta", "02:AA:00:00:00:04", -40)});
  const NetworkEntry connected = Entry("Alpha", "02:AA:00:00:00:01", -50, 4);
  library_.Connection(&connected);
  QImage main, networks;
  bool chose = false;
  Run([&](CUtilityDlg& d) {
    Scan(d);
    QTimer::singleShot(0, [&] {
      CWnd* popup = afx::TrackedMenuWindow();
      ASSERT_NE(popup, nullptr);
      main = popup->GetWidget()->grab().toImage();
      // Rows: 3 of frame, the header and the network (20 each), a separator (6), then the sub-menu's entry.
      const LPARAM entry = MAKELONG(20, 3 + 20 + 20 + 6 + 10);
      QTimer::singleShot(0, [&] {
        CWnd* sub = afx::TrackedMenuWindow();
        if (sub != nullptr && sub != popup) {
          networks = sub->GetWidget()->grab().toImage();
          // The fourth network (Delta) is chosen.
          const LPARAM delta = MAKELONG(20, 3 + 3 * 20 + 10);
          sub->SendMessage(WM_MOUSEMOVE, 0, delta);
          sub->SendMessage(WM_LBUTTONUP, 0, delta);
          chose = true;
        } else {
          popup->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        }
      });
      popup->SendMessage(WM_MOUSEMOVE, 0, entry);
      popup->SendMessage(WM_LBUTTONUP, 0, entry);
    });
    d.SendMessage(WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  });
  ASSERT_FALSE(main.isNull());
  ASSERT_FALSE(networks.isNull());
  EXPECT_TRUE(chose);
  EXPECT_NE(library_.TakeLog().find("AddProfile Delta\nJoinNetwork Delta\n"), std::string::npos);
  const std::string mainPicture = folder + "/tray_menu.png", networksPicture = folder + "/tray_menu_networks.png";
  ASSERT_TRUE(main.save(QString::fromStdString(mainPicture)));
  ASSERT_TRUE(networks.save(QString::fromStdString(networksPicture)));
  const std::string judge = std::string(TAMSO_SOURCE_DIR) + "/utility/shell/tests/tray_menu_pictures.py";
  const std::string command = "/usr/bin/python3 '" + judge + "' '" + mainPicture + "' '" + networksPicture + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The face a window is erased with, as RRGGBB.
std::string FaceColourText() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(face), GetGValue(face), GetBValue(face));
  return text;
}

// The banner leaves its bitmap's magenta out: the face its control is
// erased with shows in its rounded corners. Kept in test-output/ and judged
// by Pillow.
TEST_F(TrayIconTest, BannerShowsTheFaceWhereItsBitmapIsMagenta) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  QImage image;
  QRect banner;
  Run([&](CUtilityDlg& d) {
    d.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    banner = d.GetDlgItem(IDC_BANNER)->GetWidget()->geometry();
    image = d.GetWidget()->grab().toImage();
  });
  ASSERT_FALSE(image.isNull());
  const std::string folder = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  QDir().mkpath(QString::fromStdString(folder));
  const std::string picture = folder + "/tamsoview_banner.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  const std::string judge = std::string(TAMSO_SOURCE_DIR) + "/utility/shell/tests/banner_picture.py";
  const std::string command = "/usr/bin/python3 '" + judge + "' '" + picture + "' " + std::to_string(banner.left()) +
                              " " + std::to_string(banner.top()) + " " + std::to_string(banner.right() + 1) + " " +
                              std::to_string(banner.bottom() + 1) + " " + FaceColourText();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
