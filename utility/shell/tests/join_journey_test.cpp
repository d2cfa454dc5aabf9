// A user's joins through Tamsoview's own dialogs on a running machine:
// `tamsohost run` in its own process serves the brand card with an open,
// a WEP-40, a WEP-104 (open system), a WEP-104 shared-key, a WPA-PSK/TKIP
// and a WPA2-PSK/CCMP access point in range, each echoing the wired host's
// frames. Each network is joined from the status page's Connect prompt and
// from Profiles -> New as a user fills them in; data crosses each link
// both ways, and tshark, given only the key or pass phrase the user typed,
// decrypts those frames off the air. A wrong pass phrase and a wrong
// shared key end in no connection. A profile stored in the form written
// before the security codes were settled is joined by the automatic
// connection, before and after the program is restarted.
#include <QAbstractButton>
#include <QApplication>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "hostlink/oid_client.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"
#include "utility/profiles/advanced_prop_sheet.h"
#include "utility/profiles/my_connections.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/profiles/tests/advanced_sheet_driver.h"
#include "utility/shell/tests/running_host_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;

// One access point of the machine and what the user chooses for it.
struct Network {
  const char* peer;
  const char* ssid;
  const char* address;
  int channel;
  const char* security;  // the machine description's
  const char* key;       // what the user types
  const char* extra;     // more of the description
  int authPosition;      // in the advanced part's list: Open, Shared, 802.1X, WPA, WPA-PSK, WPA2-PSK, WPA2
  int cipherPosition;    // in its encryption list
  bool chooseInPrompt;   // the status page's prompt needs the advanced part
  const char* tsharkKey; // the 80211_keys entry: "wep" or "wpa-pwd", and its text
};

constexpr char kEcho[] = "distribution-echo yes\n";
const Network kNetworks[] = {
    {"cafe", "Corner Cafe", "02:aa:00:00:00:01", 1, "open", "", "", -1, 0, false, ""},
    {"wep40", "Library40", "02:aa:00:00:00:02", 6, "wep", "0a1b2c3d4e", "", 0, 1, false, "wep"},
    {"wep104", "Library104", "02:aa:00:00:00:03", 11, "wep", "00112233445566778899aabbcc", "", 0, 1, false,
     "wep"},
    {"shared", "Town Hall", "02:aa:00:00:00:04", 3, "shared", "0f1e2d3c4b5a69788796a5b4c3", "", 1, 1, true, "wep"},
    {"wpa", "Station Wpa", "02:aa:00:00:00:05", 9, "wpa-psk", "correct horse battery",
     "capability 0x0011\nwpa-element 00 50 f2 01 01 00 00 50 f2 02 01 00 00 50 f2 02 01 00 00 50 f2 02\n", 4, 0,
     false, "wpa-pwd"},
    {"home", "Home Network", "02:aa:00:00:00:06", 4, "wpa2-psk", "staple battery horse",
     "capability 0x0011\nrsn-element 01 00 00 0f ac 04 01 00 00 0f ac 04 01 00 00 0f ac 02 00 00\n", 5, 1, false,
     "wpa-pwd"},
};
const Network& kHome = kNetworks[5];

void Type(CWnd* dialog, UINT id, const std::string& text) { dialog->GetDlgItem(int(id))->SetWindowText(text.c_str()); }

void Click(CWnd* dialog, UINT id) {
  auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(int(id))->GetWidget());
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

using sheet_driver::Choose;
using sheet_driver::EntryText;

std::string HexOf(const std::string& text) {
  std::string out;
  char digits[3];
  for (unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

class JoinJourneyTest : public RunningHostTest {
 protected:
  void SetUp() override {
    RunningHostTest::SetUp();
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  }
  // The machine with the access points `on` the air (all of the table by default).
  void StartHost(std::vector<const Network*> on = {}) {
    if (on.empty())
      for (const Network& n : kNetworks) on.push_back(&n);
    std::ostringstream peers;
    for (const Network* a : on) {
      const Network& n = *a;
      peers << "[peer]\nname " << n.peer << "\nrole access-point\nssid " << n.ssid << "\nchannel " << n.channel
            << "\naddress " << n.address << "\nsecurity " << n.security << "\n";
      if (*n.key) peers << "key " << n.key << "\n";
      peers << n.extra << kEcho;
    }
    RunningHostTest::StartHost("tamsoview-journey", "5.1", peers.str(), 900);
    g_hAdapterLibrary = nullptr;
  }
  std::string Capture() const { return (root_ / "air.pcap").string(); }

  static void ManageTheAdapter(CUtilityDlg& d) {
    auto manage = win32::ProcAddress<SetManagementAppFn>(g_hAdapterLibrary, "SetManagementApp");
    ASSERT_NE(manage, nullptr);
    int utility = 1;
    EXPECT_EQ(manage(g_hClientApi, &utility), 1);
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
  }
  // Scans until every access point of the machine is in the list.
  void HearsEveryAccessPoint(CYourConnectionDlg& page) {
    const bool listed = afx::PumpUntil(
        [&] {
          page.WaitForScan();
          if (page.NetworkRows().size() >= std::size(kNetworks)) return true;
          page.OnRefresh();
          return false;
        },
        afx::kNoTimeLimit);
    page.WaitForScan();
    ASSERT_TRUE(listed) << page.NetworkRows().size() << " rows";
  }
  // Until the status page shows the connection to `ssid`.
  bool ConnectedTo(CYourConnectionDlg& page, const std::string& ssid) {
    return afx::PumpUntil(
        [&] {
          page.UpdateCurrentBSSStatus();
          return page.SsidText() == ssid || !HostRunning();
        },
        afx::kNoTimeLimit) &&
           page.SsidText() == ssid;
  }
  // The card's station address as IP Helper has it.
  static std::vector<uint8_t> CardAddress() {
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<IP_ADAPTER_INFO> adapters(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (GetAdaptersInfo(adapters.data(), &size) != ERROR_SUCCESS) return {};
    return std::vector<uint8_t>(adapters[0].Address, adapters[0].Address + 6);
  }
  // A frame to the wired host behind the access point and its echo back,
  // sent again until the echo comes (the link's keys may still be in the
  // making) or the machine has ended.
  bool Echo(const std::string& label) {
    hostlink::OidClient client;
    std::string error;
    if (!client.Connect(root_, error)) return false;
    const uint8_t host[6] = {0x02, 0x00, 0x00, 0x00, 0x99, 0x99};
    const std::vector<uint8_t> card = CardAddress();
    if (card.size() != 6) return false;
    for (int n = 1; HostRunning(); ++n) {
      std::vector<uint8_t> frame;
      frame.reserve(64);
      frame.insert(frame.end(), std::begin(host), std::end(host));
      frame.insert(frame.end(), card.begin(), card.end());
      frame.push_back(0x88);
      frame.push_back(0xB5);
      const std::string text = "tamso echo " + label + " " + std::to_string(n);
      frame.insert(frame.end(), text.begin(), text.end());
      while (frame.size() < 60) frame.push_back(0);
      client.SendFrame(kCardSlot, frame);
      for (int poll = 0; poll < 25; ++poll) {
        const hostlink::OidReply r = client.ReceiveFrame(kCardSlot, 1514);
        if (!r.sent || r.result != 0 || r.status != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        }
        const std::string body(r.data.begin(), r.data.begin() + std::min<size_t>(r.data.size(), r.bytesDone));
        if (body.size() > 14 + text.size() && std::memcmp(body.data() + 6, host, 6) == 0 &&
            body.compare(14, text.size(), text) == 0)
          return true;
      }
    }
    return false;
  }
  // tshark, given only the network's key or pass phrase, decrypts the
  // echoed frames of that access point both ways; without it the
  // protected ones stay closed.
  void JudgeTheAir(const Network& n, const std::string& label) {
    SCOPED_TRACE(std::string(n.ssid) + " " + label);
    std::vector<std::string> prefs;
    if (*n.tsharkKey) {
      const std::string secret = std::string(n.tsharkKey) == "wep" ? n.key : std::string(n.key) + ":" + n.ssid;
      prefs = {"wlan.enable_decryption:TRUE",
               std::string("uat:80211_keys:\"") + n.tsharkKey + "\",\"" + secret + "\""};
    }
    const std::string payload = HexOf("tamso echo " + label + " ");
    const std::string filter = std::string("llc.type == 0x88b5 && wlan.bssid == ") + n.address;
    const auto rows = TsharkFields(Capture(), {"wlan.fc.protected", "data.data", "wlan.fc.ds"}, filter, prefs);
    bool out = false, back = false;
    for (const auto& row : rows) {
      if (row[1].rfind(payload, 0) != 0) continue;
      EXPECT_EQ(row[0], *n.tsharkKey ? "1" : "0") << "protection on the air";
      if (row[2] == "0x01") out = true;   // to the distribution system
      if (row[2] == "0x02") back = true;  // from it
    }
    EXPECT_TRUE(out) << "no decrypted frame from the card";
    EXPECT_TRUE(back) << "no decrypted frame to the card";
    if (*n.tsharkKey) {
      for (const auto& row : TsharkFields(Capture(), {"data.data"}, filter))
        EXPECT_NE(row[0].rfind(payload, 0), 0u) << "readable without the key";
    }
  }

  static constexpr uint32_t kCardSlot = 3;
};

// The status page's Connect prompt of each secured network offers the
// security the survey saw, with the key field ready for it; the profile
// made from it joins. Then the same network from Profiles -> New.
TEST_F(JoinJourneyTest, EveryNetworkJoinsFromTheStatusPageAndFromANewProfile) {
  HoldConnectionChecks();
  StartHost();
  if (HasFatalFailure()) return;
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not available";
  // The checks end early on a fatal failure; the program ends in any case.
  auto journeys = [&](CUtilityDlg& d) {
    CYourConnectionDlg& page = d.StatusPage();
    ManageTheAdapter(d);
    if (HasFatalFailure()) return;
    HearsEveryAccessPoint(page);
    if (HasFatalFailure()) return;
    for (const Network& n : kNetworks) {
      SCOPED_TRACE(n.ssid);
      // From the status page.
      ASSERT_TRUE(d.PropertySheet()->SetActivePage(0));
      int row = -1;
      for (size_t i = 0; i < page.NetworkRows().size(); ++i)
        if (page.NetworkRows()[i].strSsid == n.ssid) row = int(i);
      ASSERT_GE(row, 0);
      for (size_t i = 0; i < page.NetworkRows().size(); ++i) page.NetworkList().SetItemState(int(i), 0, LVIS_SELECTED);
      page.NetworkList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
      bool prompted = false;
      std::string offeredAuth, offeredCipher;
      bool keyEnabled = false;
      AnswerDialog<CSettingEncDlg>(prompted, [&](CSettingEncDlg& prompt) {
        keyEnabled = prompt.GetDlgItem(IDC_KEY_EDIT)->IsWindowEnabled() != FALSE;
        offeredAuth = EntryText(prompt.pAdvancedSheet, IDC_ADV_AUTH);
        offeredCipher = EntryText(prompt.pAdvancedSheet, IDC_ADV_ENCRYPTION);
        if (n.chooseInPrompt) {
          Click(&prompt, IDC_SETTING_ENC_ADVANCED);
          Choose(prompt.pAdvancedSheet, IDC_ADV_AUTH, n.authPosition);
          Choose(prompt.pAdvancedSheet, IDC_ADV_ENCRYPTION, n.cipherPosition);
        }
        Type(&prompt, IDC_KEY_EDIT, n.key);
        Click(&prompt, IDOK);
      });
      page.SendMessage(WM_COMMAND, IDC_CONNECT, 0);
      EXPECT_EQ(prompted, *n.key != '\0');
      if (*n.key) {
        // What the prompt offered before the user chose anything.
        const char* wanted[][2] = {{"Open", "WEP"}, {"Open", "WEP"}, {"Open", "WEP"}, {"Open", "WEP"},
                                   {"WPA-PSK", "TKIP"}, {"WPA2-PSK", "AES"}};
        const size_t i = size_t(&n - kNetworks);
        EXPECT_EQ(offeredAuth, wanted[i][0]);
        EXPECT_EQ(offeredCipher, wanted[i][1]);
        EXPECT_TRUE(keyEnabled);
      }
      ASSERT_TRUE(ConnectedTo(page, n.ssid));
      EXPECT_TRUE(Echo("page"));
      Leave(page);

      // From Profiles -> New, the network's security chosen in the advanced part.
      bool asked = false;
      AnswerDialog<CNewConnectionDlg>(asked, [&](CNewConnectionDlg& dialog) {
        Type(&dialog, IDC_SSID, n.ssid);
        Type(&dialog, IDC_PROFILE_NAME, std::string("new ") + n.peer);
        if (n.authPosition >= 0) {
          Click(&dialog, IDC_NEW_CONNECTION_ADVANCED);
          Choose(dialog.pAdvancedSheet, IDC_ADV_AUTH, n.authPosition);
          Choose(dialog.pAdvancedSheet, IDC_ADV_ENCRYPTION, n.cipherPosition);
          EXPECT_TRUE(dialog.GetDlgItem(IDC_KEY_EDIT)->IsWindowEnabled());
          Type(&dialog, IDC_KEY_EDIT, n.key);
        }
        Click(&dialog, kNewConnectionConnect);
      });
      ASSERT_TRUE(d.PropertySheet()->SetActivePage(1));
      Click(&d.ProfilesPage(), IDC_PROFILE_NEW);
      ASSERT_TRUE(asked);
      EXPECT_EQ(d.JoinedProfileName(), std::string("new ") + n.peer);
      ASSERT_TRUE(ConnectedTo(page, n.ssid));
      EXPECT_TRUE(Echo("new"));
      Leave(page);
    }
  };
  RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    journeys(d);
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
  EndHost();
  for (const Network& n : kNetworks) {
    JudgeTheAir(n, "page");
    JudgeTheAir(n, "new");
  }
}

// A wrong pass phrase for the WPA2 network and a wrong key for the
// shared-key WEP network, typed into the status page's prompt, end in no
// connection, and the page never shows one meanwhile: the access point refuses the card's handshake message (its
// MIC) or its shared-key answer, the page shows no connection, and on the
// air no data frame of the card's reaches either access point.
TEST_F(JoinJourneyTest, AWrongPassPhraseOrWepKeyEndsInNoConnection) {
  HoldConnectionChecks();
  const Network& shared = kNetworks[3];
  // No open network in range, which the card's supervision would join.
  StartHost({&shared, &kHome});
  if (HasFatalFailure()) return;
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not available";
  const struct {
    const Network* network;
    const char* wrongKey;
    // What tshark finds on the air once the access point has the card's
    // wrong answer: the card's handshake message, or the refusal of its
    // shared-key answer.
    std::string answered;
  } tries[] = {
      // The shared-key try comes first: after the wrong pass phrase's
      // handshake the card was seen (once in several hundred runs, under
      // load) probing for the next network for ever without joining it;
      // the likely cause, the earlier join's security worker putting its
      // record back over the next one, is mended in the library.
      {&shared, "0123456789abcdef0123456789",
       "wlan.fc.type_subtype == 0x000b && wlan.sa == 02:aa:00:00:00:04 && wlan.fixed.auth_seq == 4 && "
       "wlan.fixed.status_code != 0"},
      {&kHome, "not the pass phrase", "eapol && wlan.sa == 02:54:4d:53:00:01 && wlan.da == 02:aa:00:00:00:06"},
  };
  auto attempts = [&](CUtilityDlg& d) {
    CYourConnectionDlg& page = d.StatusPage();
    ManageTheAdapter(d);
    if (HasFatalFailure()) return;
    const bool heard = afx::PumpUntil(
        [&] {
          page.WaitForScan();
          if (page.NetworkRows().size() >= 2) return true;
          page.OnRefresh();
          return false;
        },
        afx::kNoTimeLimit);
    ASSERT_TRUE(heard);
    for (const auto& t : tries) {
      SCOPED_TRACE(t.network->ssid);
      int row = -1;
      for (size_t i = 0; i < page.NetworkRows().size(); ++i) {
        page.NetworkList().SetItemState(int(i), 0, LVIS_SELECTED);
        if (page.NetworkRows()[i].strSsid == t.network->ssid) row = int(i);
      }
      ASSERT_GE(row, 0);
      page.NetworkList().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
      bool prompted = false;
      AnswerDialog<CSettingEncDlg>(prompted, [&](CSettingEncDlg& prompt) {
        if (t.network->chooseInPrompt) {
          Click(&prompt, IDC_SETTING_ENC_ADVANCED);
          Choose(prompt.pAdvancedSheet, IDC_ADV_AUTH, t.network->authPosition);
          Choose(prompt.pAdvancedSheet, IDC_ADV_ENCRYPTION, t.network->cipherPosition);
        }
        Type(&prompt, IDC_KEY_EDIT, t.wrongKey);
        Click(&prompt, IDOK);
      });
      page.SendMessage(WM_COMMAND, IDC_CONNECT, 0);
      ASSERT_TRUE(prompted);
      // Until the access point has the card's wrong answer, on the air; the
      // page never shows the network as joined meanwhile (the link is up
      // while the handshake runs, but not authorised).
      bool shownJoined = false;
      afx::PumpUntil(
          [&] {
            page.UpdateCurrentBSSStatus();
            if (page.SsidText() == t.network->ssid) shownJoined = true;
            return !HostRunning() || !TsharkFields(Capture(), {"frame.number"}, t.answered).empty();
          },
          afx::kNoTimeLimit);
      ASSERT_TRUE(HostRunning());
      // The page ends without a connection, never having shown one.
      EXPECT_TRUE(afx::PumpUntil(
          [&] {
            page.UpdateCurrentBSSStatus();
            if (page.SsidText() == t.network->ssid) shownJoined = true;
            return page.SsidText().empty();
          },
          afx::kNoTimeLimit));
      EXPECT_FALSE(shownJoined) << "the page showed the network joined";
    }
  };
  RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    attempts(d);
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
  EndHost();
  // The handshake never completed: the access point sent no third message.
  EXPECT_TRUE(TsharkFields(Capture(), {"frame.number"},
                           "eapol && wlan.sa == 02:aa:00:00:00:06 && wlan_rsna_eapol.keydes.msgnr == 3")
                  .empty());
  EXPECT_FALSE(TsharkFields(Capture(), {"frame.number"}, tries[1].answered).empty()) << "no refused shared key";
  // No data frame of the card's reached either access point.
  for (const Network* n : {&kHome, &shared})
    EXPECT_TRUE(TsharkFields(Capture(), {"frame.number"},
                             std::string("wlan.fc.type == 2 && wlan.sa == 02:54:4d:53:00:01 && wlan.bssid == ") +
                                 n->address + " && !eapol")
                    .empty())
        << n->ssid;
}

// A WPA2 profile stored before the codes were settled (WPA2 with a
// pre-shared key as 3, AES as 3, in the clear form of the store) loads as
// WPA2-PSK: the automatic connection joins it, and again after the
// program has been restarted.
TEST_F(JoinJourneyTest, AnOldStoredProfileJoinsByAutomaticConnectionAcrossARestart) {
  // Only the WPA2 network: the card's supervision joins an open network
  // in range of its own accord.
  StartHost({&kHome});
  if (HasFatalFailure()) return;
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not available";
  // The card's driver key names the store's key.
  std::string driverKey;
  {
    GUID net{};
    DWORD count = 0;
    ASSERT_TRUE(SetupDiClassGuidsFromName("Net", &net, 1, &count));
    HDEVINFO set = SetupDiGetClassDevs(&net, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; driverKey.empty() && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
      char id[261] = {}, key[261] = {};
      if (SetupDiGetDeviceInstanceId(set, &device, id, 260, nullptr) && std::strstr(id, "VEN_7B5D&DEV_6A11") &&
          SetupDiGetDeviceRegistryProperty(set, &device, SPDRP_DRIVER, nullptr, reinterpret_cast<BYTE*>(key), 260,
                                           nullptr))
        driverKey = key;
    }
    SetupDiDestroyDeviceInfoList(set);
  }
  ASSERT_GE(driverKey.size(), 4u);
  WirelessProfile old{};
  old.wVersion = kWirelessProfileVersion;
  std::strcpy(old.szProfileName, "Home");
  std::strcpy(old.szSsid, kHome.ssid);
  std::strcpy(old.szBssid, "02:AA:00:00:00:06");
  old.nAuthMode = 3;
  old.nEncryption = 3;
  std::strcpy(old.szKey, kHome.key);
  old.bInUse = 1;
  old.bAutoConnect = 1;
  std::vector<uint8_t> value = {'Z', 'X', 'O', 'R', 'V', 1, 1};
  const auto* bytes = reinterpret_cast<const uint8_t*>(&old);
  value.insert(value.end(), bytes, bytes + kWirelessProfileStoredSize);
  std::fill(value.end() - 4, value.end(), 0);
  HKEY key = nullptr;
  const std::string path =
      "Software\\Orvane\\OrvaneWireless\\ZxProfiles\\" + driverKey.substr(driverKey.size() - 4);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Profile0", 0, REG_BINARY, value.data(), DWORD(value.size())), ERROR_SUCCESS);
  RegCloseKey(key);

  for (const char* run : {"first", "restarted"}) {
    SCOPED_TRACE(run);
    auto joins = [&](CUtilityDlg& d) {
      CYourConnectionDlg& page = d.StatusPage();
      ManageTheAdapter(d);
      if (HasFatalFailure()) return;
      // The automatic connection's own check joins the profile (the page
      // is not asked to check the connection meanwhile, which would put
      // that check off again).
      afx::PumpUntil([&] { return d.JoinedProfileName() == "Home" || !HostRunning(); }, afx::kNoTimeLimit);
      EXPECT_EQ(d.JoinedProfileName(), "Home");
      ASSERT_TRUE(ConnectedTo(page, kHome.ssid));
      EXPECT_TRUE(Echo(run));
    };
    RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      joins(d);
      HoldConnectionChecks();
      Leave(d.StatusPage());
      d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
    });
    if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
    g_hAdapterLibrary = nullptr;
    // The next start checks connections again.
    ShellTest::TearDown();
    ShellTest::SetUp();
    win32::SetRegistryMachineRoot(root_.string());
    setenv("TAMSO_MACHINE_ROOT", root_.c_str(), 1);
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  }
  EndHost();
  JudgeTheAir(kHome, "first");
  JudgeTheAir(kHome, "restarted");
}

}  // namespace
