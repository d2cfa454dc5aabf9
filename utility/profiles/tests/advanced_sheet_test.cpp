// The advanced sheet's two pages and the certificates they name, on the
// program's own dialogs as a user drives them: the security page's lists
// for each authentication and what it writes; the 802.1X page's methods
// for each authentication, its choices written into the profile (the
// certificates as the thumbprints openssl computes), its refusals, and a
// stored profile shown again; CertificateRef over stores of certificates
// made by make_certificates.py (the cryptography package): names, user
// principal names, other-names, friendly name, dates in local time; the
// selection and view dialogs.
#include <QAbstractButton>
#include <cstdlib>
#include <ctime>

#include "platform/afx/list_controls.h"
#include "platform/win32/tests/openssl_certificates.h"
#include "utility/profiles/certificate_dlgs.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/profiles/tests/advanced_sheet_driver.h"
#include "utility/profiles/tests/profile_page_fixture.h"

namespace {

using namespace profile_tests;
using namespace sheet_driver;
using Texts = std::vector<std::string>;

void Type(CWnd* dialog, UINT id, const std::string& text) { dialog->GetDlgItem(int(id))->SetWindowText(text.c_str()); }

std::vector<BYTE> Bytes(const std::string& hex) {
  std::vector<BYTE> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(BYTE(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The time zone of the process for the life of the object.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* was = getenv("TZ")) was_ = was, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) setenv("TZ", was_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string was_;
  bool had_ = false;
};

class AdvancedSheetTest : public ProfileListTest {
 protected:
  void SetUp() override {
    ProfileListTest::SetUp();
    if (std::system("/usr/bin/python3 -c 'import cryptography' 2>/dev/null") != 0)
      GTEST_SKIP() << "the cryptography package of /usr/bin/python3 is not available";
    const std::string out = machineRoot_ + "/made";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + std::string(TAMSO_SOURCE_DIR) +
                           "/utility/profiles/tests/make_certificates.py' '" + machineRoot_ + "' '" + out + "'")
                              .c_str()),
              0);
    const std::string user = machineRoot_ + "/certificates/current_user/";
    for (const char* stem : {"alice", "bob", "carol"})
      thumbprints_[stem] = win32_testing::OpensslThumbprint(user + "MY/" + stem + ".pem");
    for (const char* stem : {"velnir-root", "other-root"})
      thumbprints_[stem] = win32_testing::OpensslThumbprint(user + "ROOT/" + stem + ".pem");
    for (const auto& [stem, hex] : thumbprints_) ASSERT_EQ(hex.size(), 40u) << stem;
  }
  CertificateRef Stored(const std::string& stem, const char* store) const {
    const std::vector<BYTE> bytes = Bytes(thumbprints_.at(stem));
    return CertificateRef(bytes.data(), bytes.size(), store);
  }
  static std::string HashOf(const uint8_t* bytes, int32_t length) {
    std::string hex;
    for (int32_t i = 0; i < length; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", bytes[i]);
      hex += two;
    }
    return hex;
  }
  // The new connection dialog with its advanced part open; `act` drives
  // it, then Connect; the record it built.
  WirelessProfile NewProfile(CMyConnections& page, const std::function<void(CNewConnectionDlg*)>& act,
                             INT_PTR* result = nullptr) {
    WirelessProfile r;
    std::memset(&r, 0, sizeof r);
    CNewConnectionDlg dialog(&r, &page);
    INT_PTR ended = 0;
    {
      DialogAnswer answer(EnglishText(2130), IDCANCEL, [&](CWnd* w) {
        auto* d = static_cast<CNewConnectionDlg*>(w);
        Type(d, IDC_SSID, "Velnir Office");
        d->SendMessage(WM_COMMAND, IDC_NEW_CONNECTION_ADVANCED, 0);
        act(d);
        d->SendMessage(WM_COMMAND, kNewConnectionConnect, 0);
      });
      ended = dialog.DoModal();
    }
    if (result != nullptr) *result = ended;
    return *dialog.pProfile;
  }
  std::map<std::string, std::string> thumbprints_;
};

// Each certificate of the stores as a reference made from its stored
// thumbprint: it resolves, and its names are the certificate's; the user
// name is the principal name, else the first other-name, else the
// subject; the dates are the validity in local time, month first.
TEST_F(AdvancedSheetTest, AReferenceFromAStoredThumbprintNamesItsCertificate) {
  const struct {
    const char* stem;
    const char* store;
    const char* display;
    const char* issuer;
    const char* user;
    const char* friendly;
  } cases[] = {
      {"alice", "MY", "Alice Client", "Velnir Root CA", "alice@velnir.example", ""},
      {"bob", "MY", "Bob Client", "Velnir Root CA", "bob-other", ""},
      {"carol", "MY", "Carol Client", "Velnir Root CA", "Carol Client", "Carol's card"},
      {"velnir-root", "ROOT", "Velnir Root CA", "Velnir Root CA", "Velnir Root CA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem);
    const CertificateRef ref = Stored(c.stem, c.store);
    EXPECT_TRUE(ref.HasCertificate());
    std::string text;
    ref.GetDisplayName(text);
    EXPECT_EQ(text, c.display);
    ref.GetIssuerName(text);
    EXPECT_EQ(text, c.issuer);
    ref.GetCertUserName(text);
    EXPECT_EQ(text, c.user);
    ref.GetFriendlyName(text);
    EXPECT_EQ(text, c.friendly);
    std::vector<BYTE> thumbprint;
    EXPECT_TRUE(ref.GetThumbprint(thumbprint));
    EXPECT_EQ(HashOf(thumbprint.data(), int32_t(thumbprint.size())), thumbprints_[c.stem]);
    // In its own store only.
    EXPECT_FALSE(Stored(c.stem, std::string(c.store) == "MY" ? "ROOT" : "MY").HasCertificate());
  }
  // Carol's validity, 2005-02-01 12:00 to 2007-01-31 12:00 UTC.
  const CertificateRef carol = Stored("carol", "MY");
  {
    TimeZone utc("UTC0");
    EXPECT_EQ(LocalDateText(carol.GetNotBefore()) + " to " + LocalDateText(carol.GetNotAfter()),
              "02/01/2005 to 01/31/2007");
  }
  {
    TimeZone east("XST-13");  // thirteen hours ahead: the next day
    EXPECT_EQ(LocalDateText(carol.GetNotBefore()) + " to " + LocalDateText(carol.GetNotAfter()),
              "02/02/2005 to 02/01/2007");
  }
  // A thumbprint no certificate of the store has: no names, no dates.
  const std::vector<BYTE> gone(20, 0x5A);
  const CertificateRef missing(gone.data(), gone.size(), "MY");
  EXPECT_FALSE(missing.HasCertificate());
  std::string name = "x";
  missing.GetDisplayName(name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(missing.GetNotAfter().dwHighDateTime, 0u);
  EXPECT_EQ(missing.GetNotAfter().dwLowDateTime, 0u);
}

// Equality: a held certificate equals the reference of its thumbprint;
// references without a certificate in one store are all equal; stores
// apart, nothing is equal.
TEST_F(AdvancedSheetTest, ReferencesCompareByStoreThenCertificateOrThumbprint) {
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(first, nullptr);
  const CertificateRef held(first, "MY");
  CertFreeCertificateContext(first);
  CertCloseStore(store, 0);
  const CertificateRef copy = held;
  const std::vector<BYTE> zeros(20, 0);
  EXPECT_TRUE(held.Equals(Stored("alice", "MY")));
  EXPECT_TRUE(copy.Equals(held));
  EXPECT_FALSE(held.Equals(Stored("bob", "MY")));
  EXPECT_FALSE(Stored("alice", "MY").Equals(Stored("alice", "ROOT")));
  EXPECT_TRUE(CertificateRef("ROOT").Equals(CertificateRef(zeros.data(), zeros.size(), "ROOT")));
  EXPECT_TRUE(Stored("velnir-root", "ROOT").Equals(Stored("other-root", "ROOT")));  // neither holds one
}

// The selection dialog lists the personal certificates with their issuer
// and expiry; OK without a choice keeps what the caller held, OK on a row
// hands that certificate over. The view dialog shows a certificate's
// names and validity.
TEST_F(AdvancedSheetTest, SelectionAndViewDialogsShowTheStore) {
  Run([&](CUtilityDlg&, CMyConnections&) {
    TimeZone utc("UTC0");
    CertificateRef target = Stored("carol", "MY");
    Texts rows;
    {
      CCerticateSelectDlg dialog(&target);
      DialogAnswer answer(EnglishText(2139), IDOK, [&](CWnd* w) {
        CListCtrl& list = static_cast<CCerticateSelectDlg*>(w)->List();
        for (int i = 0; i < list.GetItemCount(); ++i)
          rows.push_back(list.GetItemText(i, 0) + "|" + list.GetItemText(i, 1) + "|" +
                         (i == 2 ? list.GetItemText(i, 2) : "-"));
      });
      EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(rows, (Texts{"Alice Client|Velnir Root CA|-", "Bob Client|Velnir Root CA|-",
                           "Carol Client|Velnir Root CA|01/31/2007"}));
    EXPECT_TRUE(target.Equals(Stored("carol", "MY")));
    {
      CCerticateSelectDlg dialog(&target);
      DialogAnswer answer(EnglishText(2139), IDOK, [&](CWnd* w) {
        static_cast<CCerticateSelectDlg*>(w)->List().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
      });
      EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_TRUE(target.Equals(Stored("bob", "MY")));
    Texts shown;
    {
      CViewCertificateDlg view(Stored("carol", "MY"));
      DialogAnswer answer(EnglishText(2129), IDOK, [&](CWnd* w) {
        for (UINT id : {IDC_VIEW_NAME_EDIT, IDC_VIEW_FRIENDLY, IDC_VIEW_ISSUER, IDC_VIEW_VALIDITY})
          shown.push_back(std::string(w->GetDlgItem(int(id))->GetWindowTextString()));
      });
      view.DoModal();
    }
    EXPECT_EQ(shown, (Texts{"Carol Client", "Carol's card", "Velnir Root CA", "02/01/2005 to 01/31/2007"}));
  });
}

// The security page's lists: the encryptions of each authentication, and
// the codes the page writes for each, the 802.1X kinds with the keys
// supplied automatically.
TEST_F(AdvancedSheetTest, TheSecurityPageWritesTheCodesOfItsEntries) {
  const struct {
    const char* auth;
    Texts ciphers;
    int cipher;  // position chosen
    int32_t code, encryption;
    bool autoKey;
  } cases[] = {
      {"Open", {"Disabled", "WEP"}, 1, 0, 1, false},
      {"Shared", {"Disabled", "WEP"}, 1, 1, 1, false},
      {"802.1X", {"WEP"}, 0, 2, 1, true},
      {"WPA", {"TKIP", "AES"}, 0, 3, 2, true},
      {"WPA-PSK", {"TKIP", "AES"}, 1, 4, 3, false},
      {"WPA2-PSK", {"TKIP", "AES"}, 1, 7, 3, false},
      {"WPA2", {"TKIP", "AES"}, 1, 5, 3, true},
  };
  Run([&](CUtilityDlg&, CMyConnections& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.auth);
      Texts offered, ciphers;
      bool autoKey = false;
      const WirelessProfile r = NewProfile(page, [&](CNewConnectionDlg* d) {
        offered = Entries(d->pAdvancedSheet, IDC_ADV_AUTH);
        ASSERT_TRUE(ChooseText(d->pAdvancedSheet, IDC_ADV_AUTH, c.auth));
        ciphers = Entries(d->pAdvancedSheet, IDC_ADV_ENCRYPTION);
        Choose(d->pAdvancedSheet, IDC_ADV_ENCRYPTION, c.cipher);
        autoKey = static_cast<CButton*>(PageOf(d->pAdvancedSheet, IDC_ADV_AUTO_KEY)->GetDlgItem(IDC_ADV_AUTO_KEY))
                      ->GetCheck() != 0;
        Type(d, IDC_KEY_EDIT, c.code == 4 || c.code == 7 ? "velnir pass phrase" : "0123456789");
        // The 802.1X ones need what the 802.1X page asks: MD5 or TLS
        // settings are not made here, so the page is left at its first
        // method and its refusal is not what this case looks at.
        if (c.autoKey) {
          ClickTab(d->pAdvancedSheet, 1);
          ChooseText(d->pAdvancedSheet, IDC_AUTH_METHOD, "PEAP");
          ChooseText(d->pAdvancedSheet, IDC_AUTH_INNER, "Token card (GTC)");
        }
      });
      EXPECT_EQ(offered, (Texts{"Open", "Shared", "802.1X", "WPA", "WPA-PSK", "WPA2-PSK", "WPA2"}));
      EXPECT_EQ(ciphers, c.ciphers);
      EXPECT_EQ(autoKey, c.autoKey);
      EXPECT_EQ(r.nAuthMode, c.code);
      EXPECT_EQ(r.nEncryption, c.encryption);
      EXPECT_EQ(r.bPskFlag, c.autoKey ? 1 : 0);
      if (!c.autoKey) EXPECT_EQ(r.nEapMethod, 0);
    }
  });
  EXPECT_TRUE(boxes_.empty());
}

// The 802.1X page's methods for each 802.1X authentication, and the
// page cleared and closed for the others.
TEST_F(AdvancedSheetTest, TheMethodsFollowTheAuthentication) {
  const struct {
    const char* auth;
    int cipher;
    Texts methods;
  } cases[] = {
      {"802.1X", 0, {"TLS", "TTLS", "LEAP", "PEAP", "MD5"}},
      {"WPA", 0, {"TLS", "TTLS", "LEAP", "PEAP"}},  // LEAP only with TKIP
      {"WPA", 1, {"TLS", "TTLS", "PEAP"}},
      {"WPA2", 1, {"TLS", "TTLS", "PEAP"}},
      {"WPA2-PSK", 1, {}},
  };
  Run([&](CUtilityDlg&, CMyConnections& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.auth) + " " + std::to_string(c.cipher));
      Texts methods;
      bool enabled = true;
      NewProfile(page, [&](CNewConnectionDlg* d) {
        ChooseText(d->pAdvancedSheet, IDC_ADV_AUTH, c.auth);
        Choose(d->pAdvancedSheet, IDC_ADV_ENCRYPTION, c.cipher);
        ClickTab(d->pAdvancedSheet, 1);
        methods = Entries(d->pAdvancedSheet, IDC_AUTH_METHOD);
        enabled = d->pAdvancedSheet->AuthPage().GetDlgItem(IDC_AUTH_METHOD)->IsWindowEnabled() != FALSE;
        Type(d, IDC_KEY_EDIT, "velnir pass phrase");
        d->pAdvancedSheet->AuthPage().GetDlgItem(IDC_AUTH_USER)->SetWindowText("u");
        d->pAdvancedSheet->AuthPage().GetDlgItem(IDC_AUTH_PASSWORD)->SetWindowText("p");
        d->pAdvancedSheet->AuthPage().GetDlgItem(IDC_AUTH_CONFIRM)->SetWindowText("p");
      });
      EXPECT_EQ(methods, c.methods);
      EXPECT_EQ(enabled, !c.methods.empty());
    }
  });
}

// What the user chooses on the 802.1X page reaches the record: PEAP with
// MS-CHAP v2 and the server checked against a chosen root and name, TLS
// with a client certificate picked in the selection dialog; the stored
// record shown again in the settings dialog.
TEST_F(AdvancedSheetTest, TheChoicesAreStoredWithTheirCertificates) {
  Run([&](CUtilityDlg&, CMyConnections& page) {
    const WirelessProfile peap = NewProfile(page, [&](CNewConnectionDlg* d) {
      CAdvancedPropSheet* s = d->pAdvancedSheet;
      ChooseText(s, IDC_ADV_AUTH, "WPA2");
      Choose(s, IDC_ADV_ENCRYPTION, 1);
      ClickTab(s, 1);
      ASSERT_TRUE(ChooseText(s, IDC_AUTH_METHOD, "PEAP"));
      ASSERT_TRUE(ChooseText(s, IDC_AUTH_INNER, "MS-CHAP v2"));
      TypeIn(s, IDC_AUTH_USER, "alice");
      TypeIn(s, IDC_AUTH_PASSWORD, "velnir secret");
      TypeIn(s, IDC_AUTH_CONFIRM, "velnir secret");
      ClickIn(s, IDC_AUTH_VALIDATE_SERVER);
      EXPECT_TRUE(s->AuthPage().GetDlgItem(IDC_AUTH_CA)->IsWindowEnabled());
      EXPECT_EQ(Entries(s, IDC_AUTH_CA), (Texts{"- Any Trusted CA -", "Other Root CA", "Velnir Root CA"}));
      ASSERT_TRUE(ChooseText(s, IDC_AUTH_CA, "Velnir Root CA"));
      TypeIn(s, IDC_AUTH_SERVER_NAME, "radius.velnir.example");
    });
    EXPECT_EQ(peap.nAuthMode, 5);
    EXPECT_EQ(peap.nEncryption, 3);
    EXPECT_EQ(peap.nEapMethod, 2);
    EXPECT_EQ(peap.nInnerMethod, 5);
    EXPECT_STREQ(peap.szUserName, "alice");
    EXPECT_STREQ(peap.szPassword, "velnir secret");
    EXPECT_EQ(peap.nPasswordLen, 13);
    EXPECT_EQ(peap.bValidateServer, 1);
    EXPECT_EQ(HashOf(peap.abCaCertHash, peap.nCaCertHashLen), thumbprints_["velnir-root"]);
    EXPECT_STREQ(peap.szServerName, "radius.velnir.example");
    EXPECT_EQ(peap.nServerNameLen, 21);
    EXPECT_EQ(peap.nClientCertHashLen, 0);

    std::string certName;
    bool viewable = false;
    const WirelessProfile tls = NewProfile(page, [&](CNewConnectionDlg* d) {
      CAdvancedPropSheet* s = d->pAdvancedSheet;
      ChooseText(s, IDC_ADV_AUTH, "WPA2");
      ClickTab(s, 1);
      ASSERT_TRUE(ChooseText(s, IDC_AUTH_METHOD, "TLS"));
      {
        DialogAnswer pick(EnglishText(2139), IDOK, [&](CWnd* w) {
          static_cast<CCerticateSelectDlg*>(w)->List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        });
        ClickIn(s, IDC_AUTH_SELECT_CERT);
      }
      certName = std::string(s->AuthPage().GetDlgItem(IDC_AUTH_CERT_NAME)->GetWindowTextString());
      viewable = s->AuthPage().GetDlgItem(IDC_AUTH_VIEW_CERT)->IsWindowEnabled() != FALSE;
      TypeIn(s, IDC_AUTH_IDENTITY, "alice@velnir.example");
    });
    EXPECT_EQ(certName, "alice@velnir.example");
    EXPECT_TRUE(viewable);
    EXPECT_EQ(tls.nEapMethod, 3);
    EXPECT_EQ(tls.nInnerMethod, 0);
    EXPECT_EQ(HashOf(tls.abClientCertHash, tls.nClientCertHashLen), thumbprints_["alice"]);
    EXPECT_STREQ(tls.szClientCertName, "alice@velnir.example");
    EXPECT_EQ(tls.nCaCertHashLen, 0);  // "- Any Trusted CA -"
    EXPECT_STREQ(tls.szUserName, "");

    // The PEAP record in the settings dialog: its choices shown again.
    WirelessProfile again = peap;
    CSettingEncDlg edit(&again, &page);
    edit.nMode = kSettingEncProfileMode;
    Texts shown;
    {
      DialogAnswer answer(EnglishText(2160), IDCANCEL, [&](CWnd* w) {
        auto* d = static_cast<CSettingEncDlg*>(w);
        CAdvancedPropSheet* s = d->pAdvancedSheet;
        d->SendMessage(WM_COMMAND, IDC_SETTING_ENC_ADVANCED, 0);
        shown.push_back(EntryText(s, IDC_ADV_AUTH));
        ClickTab(s, 1);
        shown.push_back(EntryText(s, IDC_AUTH_METHOD));
        shown.push_back(EntryText(s, IDC_AUTH_INNER));
        shown.push_back(EntryText(s, IDC_AUTH_CA));
        shown.push_back(std::string(s->AuthPage().GetDlgItem(IDC_AUTH_SERVER_NAME)->GetWindowTextString()));
      });
      edit.DoModal();
    }
    EXPECT_EQ(shown, (Texts{"WPA2", "PEAP", "MS-CHAP v2", "Velnir Root CA", "radius.velnir.example"}));
  });
  EXPECT_TRUE(boxes_.empty());
}

// The 802.1X page's refusals, one message box each; the dialog stays open.
TEST_F(AdvancedSheetTest, TheEntriesAreCheckedForTheMethod) {
  const struct {
    const char* why;
    const char* method;
    const char* inner;
    const char* user;
    const char* password;
    const char* confirm;
    bool certificate;
    const char* identity;
    bool validate;
    UINT refusal;
  } cases[] = {
      {"TLS without a certificate", "TLS", "", "", "", "", false, "alice", false, 2264},
      {"TLS without an identity", "TLS", "", "", "", "", true, "", false, 2265},
      {"TLS, server checked without its name", "TLS", "", "", "", "", true, "alice", true, 2266},
      {"PEAP without a user name", "PEAP", "MS-CHAP v2", "", "p", "p", false, "", false, 2261},
      {"PEAP without a password", "PEAP", "MS-CHAP v2", "alice", "", "", false, "", false, 2262},
      {"PEAP, the confirmation differs", "PEAP", "MS-CHAP v2", "alice", "p", "q", false, "", false, 2263},
      {"PEAP, server checked without its name", "PEAP", "MS-CHAP v2", "alice", "p", "p", false, "", true, 2266},
      {"MD5 without a user name", "MD5", "", "", "p", "p", false, "", false, 2261},
      {"PEAP with GTC: only the server name", "PEAP", "Token card (GTC)", "", "", "", false, "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Run([&](CUtilityDlg&, CMyConnections& page) {
      INT_PTR result = 0;
      bool stillOpen = false;
      NewProfile(
          page,
          [&](CNewConnectionDlg* d) {
            CAdvancedPropSheet* s = d->pAdvancedSheet;
            ChooseText(s, IDC_ADV_AUTH, "802.1X");
            ClickTab(s, 1);
            ASSERT_TRUE(ChooseText(s, IDC_AUTH_METHOD, c.method));
            if (*c.inner) ASSERT_TRUE(ChooseText(s, IDC_AUTH_INNER, c.inner));
            TypeIn(s, IDC_AUTH_USER, c.user);
            TypeIn(s, IDC_AUTH_PASSWORD, c.password);
            TypeIn(s, IDC_AUTH_CONFIRM, c.confirm);
            TypeIn(s, IDC_AUTH_IDENTITY, c.identity);
            if (c.certificate) {
              DialogAnswer pick(EnglishText(2139), IDOK, [&](CWnd* w) {
                static_cast<CCerticateSelectDlg*>(w)->List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
              });
              ClickIn(s, IDC_AUTH_SELECT_CERT);
            }
            if (c.validate) ClickIn(s, IDC_AUTH_VALIDATE_SERVER);
            d->SendMessage(WM_COMMAND, kNewConnectionConnect, 0);
            stillOpen = d->IsWindowVisible() != FALSE;
          },
          &result);
      EXPECT_EQ(stillOpen, c.refusal != 0);
    });
    if (c.refusal == 0) {
      EXPECT_TRUE(boxes_.empty());
      continue;
    }
    ASSERT_GE(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, EnglishText(c.refusal));
    EXPECT_EQ(boxes_[0].caption, EnglishText(2163));
    // The second Connect of NewProfile is refused alike: one box each.
    EXPECT_EQ(boxes_.size(), 2u);
  }
}

// A refusal while the settings dialog's advanced part is closed opens it,
// so that the user sees the setting in question.
TEST_F(AdvancedSheetTest, ARefusalOpensTheSettingsDialogsAdvancedPart) {
  WirelessProfile tls = Profile("Work", "WorkNet", "", false, 3, 5);
  tls.nEapMethod = 3;  // TLS, no certificate chosen
  Store({tls});
  Run([&](CUtilityDlg&, CMyConnections& page) {
    WirelessProfile p = tls;
    CSettingEncDlg edit(&p, &page);
    edit.nMode = kSettingEncNetworkMode;
    bool expanded = false;
    {
      DialogAnswer answer(EnglishText(2161), IDCANCEL, [&](CWnd* w) {
        auto* d = static_cast<CSettingEncDlg*>(w);
        EXPECT_FALSE(d->bExpanded);
        d->SendMessage(WM_COMMAND, IDOK, 0);
        expanded = d->bExpanded != 0;
      });
      EXPECT_EQ(edit.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(expanded);
  });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, EnglishText(2264));
}

}  // namespace

namespace {

// Connect on an EAP-TLS profile whose certificate the user's store lacks:
// one box each press, nothing joined; with the certificate of its stored
// thumbprint in the store the profile joins.
TEST_F(AdvancedSheetTest, AConnectWithoutTheClientCertificateIsToldAndJoinsNothing) {
  auto tls = [&](const char* name, const std::string& hex) {
    WirelessProfile p = Profile(name, "Velnir Office", "02:AA:00:00:00:21", false, 3, 5);
    p.nEapMethod = 3;
    const std::vector<BYTE> bytes = Bytes(hex);
    std::memcpy(p.abClientCertHash, bytes.data(), bytes.size());
    p.nClientCertHashLen = int32_t(bytes.size());
    return p;
  };
  Store({tls("Gone", std::string(40, 'a')), tls("Alice", thumbprints_["alice"])});
  std::string log;
  Run([&](CUtilityDlg&, CMyConnections& page) {
    TakeLog();
    Select(page, {0});
    Press(page, IDC_PROFILE_CONNECT);
    Press(page, IDC_PROFILE_CONNECT);
    log = TakeLog();
    Select(page, {1});
    Press(page, IDC_PROFILE_CONNECT);
    log += TakeLog();
  });
  EXPECT_EQ(log, "JoinNetwork Alice\n");
  ASSERT_EQ(boxes_.size(), 2u);
  for (const MessageBoxCall& box : boxes_) {
    EXPECT_EQ(box.text, "Can't find user certificate.");
    EXPECT_EQ(box.caption, "Certificate ERROR");
  }
}

}  // namespace
