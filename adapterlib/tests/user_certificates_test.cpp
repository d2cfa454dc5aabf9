// The user certificate list and its SDK references, over certificate
// stores filled by the openssl program; openssl also gives the
// thumbprints the entries must carry.
#include "adapterlib/client/user_certificates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/afx/dialogs/message_box.h"
#include "platform/win32/tests/openssl_certificates.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Box {
  std::string text;
  std::string caption;
};

class UserCertificatesTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    work_ = fs::path(base_) / "work";
    fs::create_directories(work_);
    afx::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
      boxes_.push_back({text, caption});
      return IDOK;
    });
  }
  void TearDown() override {
    afx::SetMessageBoxHandler(nullptr);
    RegistryFixture::TearDown();
  }

  fs::path Store(const char* location) { return fs::path(root_) / "certificates" / location / "MY"; }

  // An issuer of that common name (its key and certificate in the work folder).
  void MakeIssuer(const std::string& name) {
    const std::string at = (work_ / name).string();
    ASSERT_TRUE(win32_testing::MakeSelfSignedCertificate(at, name));
  }

  // A certificate for that common name signed by the issuer, placed in a
  // store as <file>.pem (with its key as <file>.key when withKey); days
  // -1 makes one that has expired. Returns openssl's SHA-1 thumbprint in
  // lower-case hex.
  std::string MakeCertificate(const fs::path& store, const std::string& file, const std::string& name,
                              const std::string& issuer, bool withKey, int days = 30) {
    fs::create_directories(store);
    const std::string at = (store / file).string();
    const std::string ca = (work_ / issuer).string();
    const std::string csr = (work_ / (file + ".csr")).string();
    if (std::system(("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + at +
                     ".key' -out '" + csr + "' -subj '/CN=" + name + "' 2>/dev/null")
                        .c_str()) != 0 ||
        std::system(("openssl x509 -req -in '" + csr + "' -CA '" + ca + ".pem' -CAkey '" + ca + ".key' -out '" + at +
                     ".pem' -days " + std::to_string(days) + " 2>/dev/null")
                        .c_str()) != 0) {
      ADD_FAILURE() << "openssl could not make " << file;
      return {};
    }
    if (!withKey) fs::remove(at + ".key");
    return win32_testing::OpensslThumbprint(at + ".pem");
  }

  static std::string Hex(const tamsolib::UserCertEntry* entry) {
    std::string hex;
    char two[3];
    for (uint32_t i = 0; i < entry->thumbprintSize; ++i) {
      std::snprintf(two, sizeof two, "%02x", entry->thumbprint[i]);
      hex += two;
    }
    return hex;
  }

  fs::path work_;
  std::vector<Box> boxes_;
};

TEST_F(UserCertificatesTest, ListsTheUsableCertificatesOfBothStoresSortedByNameThenIssuer) {
  MakeIssuer("Issuer A");
  MakeIssuer("Issuer Z");
  const fs::path user = Store("current_user"), machine = Store("local_machine");
  const std::string zed = MakeCertificate(user, "1", "zed", "Issuer A", true);
  const std::string amyZ = MakeCertificate(user, "2", "amy", "Issuer Z", true);
  const std::string amyA = MakeCertificate(user, "3", "amy", "Issuer A", true);
  MakeCertificate(user, "4", "keyless", "Issuer A", false);
  MakeCertificate(user, "5", "expired", "Issuer A", true, -1);
  const std::string bob = MakeCertificate(machine, "1", "bob", "Issuer Z", true);
  // A file that is no certificate is passed over.
  std::FILE* junk = std::fopen((user / "6.pem").c_str(), "w");
  std::fputs("not a certificate\n", junk);
  std::fclose(junk);

  tamsolib::UserCertEntry* list = tamsolib::ZX_GetUserCertList();
  struct Expected {
    const char* name;
    const char* issuer;
    std::string thumbprint;
    int storeFlag;
  } const expected[] = {
      {"amy", "Issuer A", amyA, 0}, {"amy", "Issuer Z", amyZ, 0}, {"bob", "Issuer Z", bob, 1},
      {"zed", "Issuer A", zed, 0}};
  const tamsolib::UserCertEntry* entry = list;
  for (const Expected& e : expected) {
    ASSERT_NE(entry, nullptr) << "missing " << e.name;
    EXPECT_STREQ(entry->certName, e.name);
    EXPECT_STREQ(entry->issuerName, e.issuer);
    EXPECT_EQ(entry->thumbprintSize, 20u);
    EXPECT_EQ(Hex(entry), e.thumbprint) << e.name;
    EXPECT_EQ(entry->storeFlag, e.storeFlag) << e.name;
    entry = entry->next;
  }
  EXPECT_EQ(entry, nullptr);
  EXPECT_TRUE(boxes_.empty());
  tamsolib::ZX_FreeUserCertList(list);
}

TEST_F(UserCertificatesTest, WhatTheUserIsToldWhenThereIsNothingToList) {
  // No store at all: both are empty, one box.
  EXPECT_EQ(tamsolib::ZX_GetUserCertList(), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Can't find user certificate.\n");
  EXPECT_EQ(boxes_[0].caption, "Certificate ERROR");

  // A user store that cannot be opened is said, and the machine's is still read.
  boxes_.clear();
  fs::create_directories(Store("current_user").parent_path());
  std::FILE* blocker = std::fopen(Store("current_user").c_str(), "w");
  std::fclose(blocker);
  MakeIssuer("Issuer A");
  MakeCertificate(Store("local_machine"), "1", "bob", "Issuer A", true);
  tamsolib::UserCertEntry* list = tamsolib::ZX_GetUserCertList();
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->certName, "bob");
  EXPECT_EQ(list->next, nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Can't open user certificate store.\n");
  EXPECT_EQ(boxes_[0].caption, "Certificate ERROR");
  tamsolib::ZX_FreeUserCertList(list);
}

TEST_F(UserCertificatesTest, TheReferenceNamesTheStoreAndTheThumbprint) {
  MakeIssuer("Issuer A");
  const std::string amy = MakeCertificate(Store("current_user"), "1", "amy", "Issuer A", true);
  const std::string bob = MakeCertificate(Store("local_machine"), "1", "bob", "Issuer A", true);
  tamsolib::UserCertEntry* list = tamsolib::ZX_GetUserCertList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->next, nullptr);
  char text[257] = "left over";
  EXPECT_EQ(tamsolib::ZX_CertUrlWin32String(list, text, sizeof text), 1);
  EXPECT_EQ(std::string(text), "win32cert:user:MY:" + amy);
  EXPECT_EQ(tamsolib::ZX_CertUrlWin32String(list->next, text, sizeof text), 1);
  EXPECT_EQ(std::string(text), "win32cert:machine:MY:" + bob);
  EXPECT_TRUE(boxes_.empty());

  // No entry: an empty text and success, nothing said.
  EXPECT_EQ(tamsolib::ZX_CertUrlWin32String(nullptr, text, sizeof text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(boxes_.empty());

  // A text too small for the reference: the SDK fails and the user is told.
  char small[16];
  EXPECT_EQ(tamsolib::ZX_CertUrlWin32String(list, small, sizeof small), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "ZX_CertUrlWin32String failed\n");
  EXPECT_EQ(boxes_[0].caption, "802.1x configuration");
  tamsolib::ZX_FreeUserCertList(list);
}

}  // namespace
