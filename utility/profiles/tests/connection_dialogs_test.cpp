// The new connection and encryption settings dialogs driven as the user
// drives them (texts typed, radio buttons, the advanced part's choices,
// OK and Connect), as tables of inputs: what each hands back or the
// refusal it shows; New and Edit on the profile list storing and changing
// the profile in the scripted library, the stored record compared byte
// for byte; pictures of both dialogs judged by Pillow.
#include <QAbstractButton>

#include "platform/afx/controls/list_controls.h"
#include "platform/kernel/tests/run_folder.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/profiles/tests/advanced_sheet_driver.h"
#include "utility/profiles/tests/profile_page_fixture.h"

namespace {

using namespace profile_tests;

// Keys the judge wep_key_judge.py gives for the pass phrase "secret phrase":
// the 128-bit key, then the 64-bit keys 0 and 2.
constexpr char kPhrase[] = "secret phrase";
constexpr char kPhrase128[] = "fd180590b22b531bedee84cf53";
constexpr char kPhrase64Key0[] = "633476430c";
constexpr char kPhrase64Key2[] = "380a1791ac";

void Type(CWnd* dialog, UINT id, const std::string& text) { dialog->GetDlgItem(int(id))->SetWindowText(text.c_str()); }

void Click(CWnd* dialog, UINT id) {
  auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(int(id))->GetWidget());
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

bool Shown(CWnd* dialog, UINT id) { return dialog->GetDlgItem(int(id))->IsWindowVisible() != FALSE; }

using sheet_driver::Choose;

// What the user does on the first page and in the advanced part.
struct Entry {
  std::string ssid{}, name{};
  // Position in the authentication list (Open, Shared, 802.1X, WPA,
  // WPA-PSK, WPA2-PSK, WPA2); -1: advanced part not opened.
  int auth = -1;
  int encryption = 0;
  int keyIndex = 0;
  enum Form { kHex, kPhrase128, kPhrase64 } form = kHex;
  std::string key{};
  bool autoConnect = false;
  bool wepFirst = false;
};

void Fill(CProfileKeyDlg* d, const Entry& e, bool withSsid) {
  if (withSsid) Type(d, IDC_SSID, e.ssid);
  Type(d, IDC_PROFILE_NAME, e.name);
  if (e.auth >= 0) {
    Click(d, withSsid ? IDC_NEW_CONNECTION_ADVANCED : IDC_SETTING_ENC_ADVANCED);
    if (e.wepFirst) {
      // The pass-phrase form chosen for WEP, then a WPA authentication.
      Choose(d->pAdvancedSheet, IDC_ADV_AUTH, 0);
      Choose(d->pAdvancedSheet, IDC_ADV_ENCRYPTION, 1);
      Click(d, IDC_KEY_PASS_PHRASE);
      Click(d, IDC_KEY_128);
    }
    Choose(d->pAdvancedSheet, IDC_ADV_AUTH, e.auth);
    Choose(d->pAdvancedSheet, IDC_ADV_ENCRYPTION, e.encryption);
  }
  if (e.form != Entry::kHex) {
    Click(d, IDC_KEY_PASS_PHRASE);
    Click(d, e.form == Entry::kPhrase128 ? IDC_KEY_128 : IDC_KEY_64);
  }
  if (e.auth >= 0) sheet_driver::ScrollKeyIndex(d->pAdvancedSheet, e.keyIndex);
  if (d->GetDlgItem(IDC_KEY_EDIT)->IsWindowEnabled()) Type(d, IDC_KEY_EDIT, e.key);
  if (e.autoConnect) Click(d, IDC_PROFILE_AUTO_CONNECT);
}

class ConnectionDialogsTest : public ProfileListTest {};

// The new connection dialog over a table of entries: accepted ones with
// the record and members it hands back, refused ones with their message.
TEST_F(ConnectionDialogsTest, NewConnectionChecksAndBuildsTheProfile) {
  const std::string name32(32, 'n');
  const struct {
    const char* why;
    Entry entry;
    INT_PTR press;
    UINT refusal;  // 0: accepted
    std::string name, key;
    int auth, encryption, keyIndex;
  } cases[] = {
      {"open network, name defaults to the SSID", {"Cafe", "", -1}, IDOK, 0, "Cafe", "", 0, 0, 0},
      {"Connect ends with 3", {"Cafe", "Mine", -1, 0, 0, Entry::kHex, "", true}, kNewConnectionConnect, 0, "Mine", "", 0, 0, 0},
      {"a taken name gets -1, then -2 (letter case aside)", {"Home", "", -1}, IDOK, 0, "Home-2", "", 0, 0, 0},
      {"a taken name gets -1", {"Net", "Office", -1}, IDOK, 0, "Office-1", "", 0, 0, 0},
      {"32 characters taken: 30 and -1", {"Net", name32, -1}, IDOK, 0, name32.substr(0, 30) + "-1", "", 0, 0, 0},
      {"markup and path characters are a plain name", {"<b>x</b>", "../a\\b:<i>", -1}, IDOK, 0, "../a\\b:<i>", "", 0, 0, 0},
      {"WEP-40 hex", {"W", "", 0, 1, 0, Entry::kHex, "0123456789"}, IDOK, 0, "W", "0123456789", 0, 1, 0},
      {"WEP-104 hex, shared, key index 3", {"W", "", 1, 1, 2, Entry::kHex, "0123456789abcdefABCDEF0123"}, IDOK, 0, "W",
       "0123456789abcdefABCDEF0123", 1, 1, 2},
      {"WEP-104 from a pass phrase", {"W", "", 0, 1, 0, Entry::kPhrase128, kPhrase}, IDOK, 0, "W", kPhrase128, 0, 1, 0},
      {"WEP-40 from a pass phrase, key index 1", {"W", "", 0, 1, 0, Entry::kPhrase64, kPhrase}, IDOK, 0, "W",
       kPhrase64Key0, 0, 1, 0},
      {"WEP-40 from a pass phrase, key index 3", {"W", "", 1, 1, 2, Entry::kPhrase64, kPhrase}, IDOK, 0, "W",
       kPhrase64Key2, 1, 1, 2},
      {"WPA-PSK pass phrase of 8", {"P", "", 4, 0, 0, Entry::kHex, "12345678"}, IDOK, 0, "P", "12345678", 4, 2, 0},
      {"WPA2-PSK pass phrase of 63", {"P", "", 5, 1, 0, Entry::kHex, std::string(63, 'p')}, IDOK, 0, "P",
       std::string(63, 'p'), 7, 3, 0},
      {"WPA2-PSK as 64 hex digits", {"P", "", 5, 1, 0, Entry::kHex, std::string(64, 'A')}, IDOK, 0, "P",
       std::string(64, 'A'), 7, 3, 0},
      {"a WEP pass-phrase state does not convert a WPA pass phrase",
       {"P", "", 4, 0, 0, Entry::kHex, "wpa secret", false, true}, IDOK, 0, "P", "wpa secret", 4, 2, 0},
      {"empty SSID", {"", "Name", -1}, IDOK, 2267, "", "", 0, 0, 0},
      {"SSID longer than 32 is cut by the edit", {std::string(40, 's'), "", -1}, IDOK, 0, std::string(32, 's'), "", 0, 0, 0},
      {"WEP hex of 11", {"W", "", 0, 1, 0, Entry::kHex, "0123456789a"}, IDOK, 2289, "", "", 0, 0, 0},
      {"WEP hex with G", {"W", "", 0, 1, 0, Entry::kHex, "012345678G"}, IDOK, 2289, "", "", 0, 0, 0},
      {"WEP hex empty", {"W", "", 0, 1, 0, Entry::kHex, ""}, IDOK, 2289, "", "", 0, 0, 0},
      {"WEP pass phrase empty", {"W", "", 0, 1, 0, Entry::kPhrase128, ""}, IDOK, 2298, "", "", 0, 0, 0},
      {"WPA pass phrase of 7", {"P", "", 4, 0, 0, Entry::kHex, "1234567"}, IDOK, 2290, "", "", 0, 0, 0},
      {"WPA 64 characters not all hex", {"P", "", 4, 0, 0, Entry::kHex, std::string(63, 'a') + "g"}, IDOK, 2289, "", "",
       0, 0, 0},
  };
  Store({Profile("home", "HomeNet"), Profile("Office", "Net"), Profile("HOME-1", "Net"), Profile(name32, "Net")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<MessageBoxCall> before;
    Run([&](CUtilityDlg&, CMyConnections& page) {
      WirelessProfile r;
      std::memset(&r, 0, sizeof r);
      CNewConnectionDlg dialog(&r, &page);
      INT_PTR result = 0;
      bool keyEnabledAtStart = true;
      {
        DialogAnswer answer(EnglishText(2130), c.refusal ? IDCANCEL : int(c.press), [&](CWnd* w) {
          auto* d = static_cast<CNewConnectionDlg*>(w);
          keyEnabledAtStart = d->GetDlgItem(IDC_KEY_EDIT)->IsWindowEnabled() != FALSE;
          Fill(d, c.entry, true);
          if (c.refusal) d->SendMessage(WM_COMMAND, WPARAM(c.press), 0);
        });
        result = dialog.DoModal();
      }
      EXPECT_FALSE(keyEnabledAtStart);  // a new profile starts without security
      if (c.refusal) {
        EXPECT_EQ(result, IDCANCEL);
        return;
      }
      EXPECT_EQ(result, c.press);
      EXPECT_EQ(dialog.strSsid, c.entry.ssid.substr(0, 32));
      EXPECT_EQ(dialog.strProfileName, c.name);
      EXPECT_EQ(dialog.strKey, c.key);
      EXPECT_EQ(dialog.bAutoConnect, c.entry.autoConnect ? 1 : 0);
      EXPECT_EQ(dialog.pProfile->nAuthMode, c.auth);
      EXPECT_EQ(dialog.pProfile->nEncryption, c.encryption);
      EXPECT_EQ(dialog.pProfile->nKeyIndex, c.keyIndex);
      EXPECT_EQ(dialog.pProfile->bAdvancedOpened, c.entry.auth >= 0 ? 1 : 0);
    });
    if (c.refusal) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, EnglishText(c.refusal));
      EXPECT_EQ(boxes_[0].caption, EnglishText(2163));
      EXPECT_EQ(boxes_[0].type, UINT(MB_ICONERROR));
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
  }
}

// New on the page stores the record the dialog built; Edit on the page
// changes the stored profile, the name and key only when the user changed
// them; a name clash is refused and the old name comes back.
TEST_F(ConnectionDialogsTest, NewAndEditStoreThroughTheLibrary) {
  auto stored = [this](int index) {
    WirelessProfile p;
    std::memset(&p, 0xCC, sizeof p);
    EXPECT_TRUE(Get<bool (*)(int, WirelessProfile*)>("ScriptedGetStored")(index, &p));
    return p;
  };
  Store({Profile("Home", "HomeNet")});
  Run([&](CUtilityDlg&, CMyConnections& page) {
    {
      DialogAnswer answer(EnglishText(2130), IDOK, [&](CWnd* w) {
        Fill(static_cast<CProfileKeyDlg*>(w), {"CafeNet", "Cafe", 0, 1, 0, Entry::kPhrase128, kPhrase, true}, true);
      });
      TakeLog();
      Press(page, IDC_PROFILE_NEW);
    }
    EXPECT_EQ(TakeLog(), "AddProfile Cafe\n");
    // Every byte the dialog and page do not set stays zero.
    WirelessProfile expected;
    std::memset(&expected, 0, sizeof expected);
    expected.wVersion = 0x0100;
    std::strcpy(expected.szProfileName, "Cafe");
    std::strcpy(expected.szSsid, "CafeNet");
    std::strcpy(expected.szKey, kPhrase128);
    expected.nEncryption = 1;
    expected.bAdvancedOpened = 1;
    expected.bAutoConnect = 1;
    expected.bInUse = 1;
    const WirelessProfile added = stored(1);
    EXPECT_EQ(0, std::memcmp(&added, &expected, sizeof expected));
    EXPECT_EQ(RowNames(page), (Names{"Home", "Cafe"}));

    struct {
      const char* why;
      std::string name, key;  // empty: untouched
      std::string log;
    } edits[] = {
        {"nothing touched: name and key kept", "", "", "EditProfile Cafe<-Cafe auto=1 auth=0 enc=1 bssid=\n"},
        {"renamed in other letter case", "CAFE", "", "EditProfile CAFE<-Cafe auto=1 auth=0 enc=1 bssid=\n"},
        {"new key", "", "abcdef0123", "EditProfile CAFE<-CAFE auto=1 auth=0 enc=1 bssid=\n"},
    };
    for (const auto& e : edits) {
      SCOPED_TRACE(e.why);
      Select(page, {1});
      {
        DialogAnswer answer(EnglishText(2160), IDOK, [&](CWnd* w) {
          auto* d = static_cast<CSettingEncDlg*>(w);
          EXPECT_EQ(d->GetDlgItem(IDC_SSID)->GetWindowTextString(), "CafeNet");
          EXPECT_EQ(d->nKeyMode, kKeyModeWep);
          if (!e.name.empty()) Type(d, IDC_PROFILE_NAME, e.name);
          if (!e.key.empty()) Type(d, IDC_KEY_EDIT, e.key);
        });
        TakeLog();
        Press(page, IDC_PROFILE_EDIT);
      }
      EXPECT_EQ(TakeLog(), e.log);
    }
    EXPECT_STREQ(stored(1).szKey, "abcdef0123");
    EXPECT_STREQ(stored(1).szProfileName, "CAFE");

    // A clash with another profile's name, in any letter case.
    Select(page, {1});
    std::string nameAfter;
    {
      DialogAnswer answer(EnglishText(2160), IDCANCEL, [&](CWnd* w) {
        Type(w, IDC_PROFILE_NAME, "hOmE");
        w->SendMessage(WM_COMMAND, IDOK, 0);
        nameAfter = w->GetDlgItem(IDC_PROFILE_NAME)->GetWindowTextString();
      });
      TakeLog();
      Press(page, IDC_PROFILE_EDIT);
    }
    EXPECT_EQ(nameAfter, "CAFE");
    EXPECT_EQ(TakeLog(), "");
  });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, EnglishText(2272));
}

// The encryption settings dialog's two modes, its refusals and the
// advanced sheet's call to be seen.
TEST_F(ConnectionDialogsTest, SettingsDialogModesAndRefusals) {
  WirelessProfile wpa = Profile("Work", "WorkNet", "", false, 2, 4);
  std::strcpy(wpa.szKey, "stored pass phrase");
  Store({wpa, Profile("Other", "Net")});
  Run([&](CUtilityDlg&, CMyConnections& page) {
    for (uint8_t mode : {kSettingEncNetworkMode, kSettingEncProfileMode}) {
      WirelessProfile p = wpa;
      CSettingEncDlg dialog(&p, &page);
      dialog.nMode = mode;
      const std::string caption = EnglishText(mode == kSettingEncProfileMode ? 2160 : 2161);
      DialogAnswer answer(caption, IDCANCEL, [&](CWnd* w) {
        auto* d = static_cast<CSettingEncDlg*>(w);
        EXPECT_EQ(d->GetDlgItem(IDOK)->GetWindowTextString(), EnglishText(mode == kSettingEncProfileMode ? 2138 : 2006));
        EXPECT_EQ(d->nKeyMode, kKeyModeWpa);
        EXPECT_FALSE(Shown(d, IDC_KEY_HEX));
        EXPECT_FALSE(d->bNameChanged);
        EXPECT_FALSE(d->bKeyChanged);
        Type(d, IDC_PROFILE_NAME, "");
        d->SendMessage(WM_COMMAND, IDOK, 0);  // 2164
        Type(d, IDC_PROFILE_NAME, "Work");
        Type(d, IDC_KEY_EDIT, "short");
        d->SendMessage(WM_COMMAND, IDOK, 0);  // 2290
        EXPECT_FALSE(d->bExpanded);
        d->SendMessage(WM_ADVANCED_TOGGLE, 0, 0);
        EXPECT_TRUE(d->bExpanded);
        d->SendMessage(WM_ADVANCED_TOGGLE, 0, 0);
        EXPECT_TRUE(d->bExpanded);  // already shown: nothing happens
      });
      EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
  });
  std::vector<std::string> texts;
  for (const MessageBoxCall& box : boxes_) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{EnglishText(2164), EnglishText(2290), EnglishText(2164),
                                             EnglishText(2290)}));
}

// Both dialogs open with their client area the size of the collapsed
// frame, take the expanded frame's with the advanced part shown and the
// collapsed one's again when it is hidden: nothing but the frame's room
// below the buttons.
TEST_F(ConnectionDialogsTest, ClientAreaTakesTheFrameOfTheShownPart) {
  Store({Profile("Home", "HomeNet")});
  Run([&](CUtilityDlg&, CMyConnections& page) {
    auto size = [](CWnd* w, UINT id) {
      RECT r{};
      if (id == 0) w->GetClientRect(&r);
      else w->GetDlgItem(int(id))->GetClientRect(&r);
      return std::make_pair(r.right - r.left, r.bottom - r.top);
    };
    auto look = [&](CWnd* d, UINT advanced) {
      EXPECT_EQ(size(d, 0), size(d, IDC_COLLAPSED_FRAME));
      Click(d, advanced);
      EXPECT_EQ(size(d, 0), size(d, IDC_EXPANDED_FRAME));
      Click(d, advanced);
      EXPECT_EQ(size(d, 0), size(d, IDC_COLLAPSED_FRAME));
    };
    {
      WirelessProfile p = Profile("New", "NewNet");
      CNewConnectionDlg dialog(&p, &page);
      DialogAnswer answer(EnglishText(2130), IDCANCEL, [&](CWnd* d) { look(d, IDC_NEW_CONNECTION_ADVANCED); });
      EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    {
      WirelessProfile p = Profile("Home", "HomeNet");
      CSettingEncDlg dialog(&p, &page);
      dialog.nMode = kSettingEncNetworkMode;
      DialogAnswer answer(EnglishText(2161), IDCANCEL, [&](CWnd* d) { look(d, IDC_SETTING_ENC_ADVANCED); });
      EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
  });
}

// Pictures of both dialogs with a key typed, judged by Pillow: the key
// field shows no character of the key, the dialogs are drawn whole.
TEST_F(ConnectionDialogsTest, PicturesShowNoSecret) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  const std::string output = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  fs::create_directories(output);
  WirelessProfile wep = Profile("Work", "WorkNet", "", false, 1, 1);
  std::strcpy(wep.szKey, "0123456789");
  Store({wep});
  std::vector<std::string> judged;
  Run([&](CUtilityDlg&, CMyConnections& page) {
    auto shoot = [&](CDialog& dialog, const std::string& caption, const std::string& file,
                     const std::function<void(CProfileKeyDlg*)>& fill) {
      DialogAnswer answer(caption, IDCANCEL, [&](CWnd* w) {
        auto* d = static_cast<CProfileKeyDlg*>(w);
        fill(d);
        const std::string picture = output + "/" + file;
        EXPECT_TRUE(d->GetWidget()->grab().toImage().save(QString::fromStdString(picture)));
        RECT key;
        d->GetDlgItem(IDC_KEY_EDIT)->GetWindowRect(&key);
        d->ScreenToClient(&key);
        judged.push_back("'" + picture + "' " + std::to_string(key.left) + " " + std::to_string(key.top) + " " +
                         std::to_string(key.right) + " " + std::to_string(key.bottom));
      });
      dialog.DoModal();
    };
    WirelessProfile r;
    std::memset(&r, 0, sizeof r);
    CNewConnectionDlg create(&r, &page);
    shoot(create, EnglishText(2130), "new_connection.png", [](CProfileKeyDlg* d) {
      Fill(d, {"CafeNet", "Cafe", 0, 1, 0, Entry::kHex, "0123456789"}, true);
    });
    WirelessProfile p = wep;
    CSettingEncDlg edit(&p, &page);
    edit.nMode = kSettingEncProfileMode;
    shoot(edit, EnglishText(2160), "setting_enc.png", [](CProfileKeyDlg*) {});
  });
  ASSERT_EQ(judged.size(), 2u);
  for (const std::string& args : judged) {
    const std::string command = "/usr/bin/python3 '" + std::string(TAMSO_SOURCE_DIR) +
                                "/utility/profiles/tests/key_dialog_picture.py' " + args;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

}  // namespace
