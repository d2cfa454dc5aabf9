// The certificate contexts' lifetime: counted duplicates, the free that
// releases, the pointers the layer never handed out refused, and the
// thumbprint openssl computes for the same file.
#include "platform/win32/trust/cert_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstddef>
#include <vector>
#include <filesystem>
#include <string>

#include "platform/win32/tests/openssl_certificates.h"
#include "platform/win32/tests/registry_fixture.h"

namespace {

namespace fs = std::filesystem;

class CertStoreTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    const fs::path store = fs::path(root_) / "certificates" / "current_user" / "MY";
    fs::create_directories(store);
    for (const char* name : {"alpha", "beta"}) {
      const std::string at = (store / name).string();
      ASSERT_TRUE(win32_testing::MakeSelfSignedCertificate(at, name));
    }
    // The thumbprint of the first file in name order.
    alphaThumbprint_ = win32_testing::OpensslThumbprint((store / "alpha.pem").string());
    store_ = CertOpenSystemStoreA(0, "MY");
    ASSERT_NE(store_, nullptr);
  }
  void TearDown() override {
    if (store_ != nullptr) CertCloseStore(store_, 0);
    RegistryFixture::TearDown();
  }

  static std::string Name(PCCERT_CONTEXT context) {
    char name[64] = {};
    CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    return name;
  }

  HCERTSTORE store_ = nullptr;
  std::string alphaThumbprint_;
};

TEST_F(CertStoreTest, ADuplicateLivesUntilItsOwnFree) {
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(store_, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Name(first), "alpha");
  BYTE sha1[20];
  DWORD size = sizeof sha1;
  ASSERT_TRUE(CertGetCertificateContextProperty(first, CERT_SHA1_HASH_PROP_ID, sha1, &size));
  std::string hex;
  for (BYTE b : sha1) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  EXPECT_EQ(hex, alphaThumbprint_);

  PCCERT_CONTEXT kept = CertDuplicateCertificateContext(first);
  ASSERT_EQ(kept, first);
  // The enumeration frees its own reference; the duplicate stays usable.
  PCCERT_CONTEXT second = CertEnumCertificatesInStore(store_, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Name(second), "beta");
  EXPECT_EQ(Name(kept), "alpha");
  EXPECT_TRUE(CertFreeCertificateContext(kept));
  // Released now: the pointer is no longer one of the layer's.
  SetLastError(0);
  EXPECT_FALSE(CertFreeCertificateContext(kept));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CertEnumCertificatesInStore(store_, second), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_NOT_FOUND));
}

TEST_F(CertStoreTest, AContextTheLayerNeverHandedOutIsRefused) {
  CERT_CONTEXT foreign{};
  EXPECT_EQ(CertDuplicateCertificateContext(&foreign), nullptr);
  EXPECT_FALSE(CertFreeCertificateContext(&foreign));
  DWORD size = 20;
  BYTE sha1[20];
  EXPECT_FALSE(CertGetCertificateContextProperty(&foreign, CERT_SHA1_HASH_PROP_ID, sha1, &size));
  EXPECT_EQ(Name(&foreign), "");
  EXPECT_EQ(CertEnumCertificatesInStore(store_, &foreign), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

namespace {

// Certificates dated before 1601, the first FILETIME: one valid from the
// year 1000 until 2100 is valid now, one that ran out in 1500 has expired,
// and each period still runs forwards. The end in 2100 is the FILETIME
// Python's datetime counts (past 2038, where a 32-bit time_t ends).
TEST_F(CertStoreTest, DatesBeforeTheFirstFileTimeKeepTheirOrder) {
  const fs::path store = fs::path(root_) / "certificates" / "current_user" / "Old";
  fs::create_directories(store);
  for (const char* name : {"since_1000.pem", "until_1500.pem"})
    fs::copy_file(fs::path(TAMSO_CERT_TEST_DATA) / name, store / name);
  HCERTSTORE old = CertOpenSystemStoreA(0, "Old");
  ASSERT_NE(old, nullptr);
  struct Case {
    const char* name;
    LONG validity;
    uint64_t notAfter;
  };
  // (datetime(2100, 1, 1) - datetime(1601, 1, 1)) in 100 ns ticks.
  const Case cases[] = {{"Since1000", 0, 157469184000000000ull}, {"Until1500", 1, 0}};
  PCCERT_CONTEXT context = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context = CertEnumCertificatesInStore(old, context);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Name(context), c.name);
    EXPECT_EQ(CertVerifyTimeValidity(nullptr, context->pCertInfo), c.validity);
    const auto ticks = [](const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    EXPECT_LE(ticks(context->pCertInfo->NotBefore), ticks(context->pCertInfo->NotAfter));
    EXPECT_EQ(ticks(context->pCertInfo->NotAfter), c.notAfter);
  }
  CertFreeCertificateContext(context);
  CertCloseStore(old, 0);
}

}  // namespace

namespace {

// A certificate made by openssl with a user principal name and a DNS name
// in its subjectAltName, and a friendly name as its alias: the search by
// the thumbprint openssl computes finds it; its principal name, its
// extension and the decoded names are what openssl put there.
TEST_F(CertStoreTest, SearchByThumbprintAndTheSubjectAltNameEntries) {
  const fs::path store = fs::path(root_) / "certificates" / "current_user" / "Named";
  fs::create_directories(store);
  const std::string at = (store / "dana").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + at +
                         ".key' -out '" + at + ".pem' -subj '/CN=Dana' -days 30 -addext "
                         "'subjectAltName=otherName:1.3.6.1.4.1.311.20.2.3;UTF8:dana@velnir.example,"
                         "DNS:dana.velnir.example' 2>/dev/null && openssl x509 -in '" + at +
                         ".pem' -setalias 'Dana card' -trustout -out '" + at + ".pem' 2>/dev/null")
                            .c_str()),
            0);
  const std::string hex = win32_testing::OpensslThumbprint(at + ".pem");
  ASSERT_EQ(hex.size(), 40u);
  BYTE thumbprint[20];
  for (int i = 0; i < 20; ++i) thumbprint[i] = BYTE(std::stoi(hex.substr(size_t(i) * 2, 2), nullptr, 16));
  HCERTSTORE named = CertOpenSystemStoreA(0, "Named");
  ASSERT_NE(named, nullptr);
  CRYPT_HASH_BLOB blob{20, thumbprint};
  PCCERT_CONTEXT found = CertFindCertificateInStore(named, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Name(found), "Dana");
  char upn[64] = {};
  EXPECT_EQ(CertGetNameStringA(found, CERT_NAME_UPN_TYPE, 0, nullptr, upn, sizeof upn), 20u);  // with its NUL
  EXPECT_STREQ(upn, "dana@velnir.example");
  char16_t alias[32] = {};
  DWORD size = sizeof alias;
  ASSERT_TRUE(CertGetCertificateContextProperty(found, CERT_FRIENDLY_NAME_PROP_ID, alias, &size));
  EXPECT_EQ(std::u16string(alias), u"Dana card");

  const PCERT_EXTENSION extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, found->pCertInfo->cExtension, found->pCertInfo->rgExtension);
  ASSERT_NE(extension, nullptr);
  DWORD needed = 0;
  ASSERT_TRUE(CryptDecodeObject(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                extension->Value.cbData, 0, nullptr, &needed));
  std::vector<std::max_align_t> buffer(needed / sizeof(std::max_align_t) + 1);
  DWORD small = 8;
  EXPECT_FALSE(CryptDecodeObject(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                 extension->Value.cbData, 0, buffer.data(), &small));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
  ASSERT_TRUE(CryptDecodeObject(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                extension->Value.cbData, 0, buffer.data(), &needed));
  const auto* names = reinterpret_cast<const CERT_ALT_NAME_INFO*>(buffer.data());
  ASSERT_EQ(names->cAltEntry, 2u);
  ASSERT_EQ(names->rgAltEntry[0].dwAltNameChoice, CERT_ALT_NAME_OTHER_NAME);
  EXPECT_STREQ(names->rgAltEntry[0].pOtherName->pszObjId, "1.3.6.1.4.1.311.20.2.3");
  const CRYPT_OBJID_BLOB& value = names->rgAltEntry[0].pOtherName->Value;
  // A UTF8String: tag 0x0C, its length, the text.
  ASSERT_EQ(value.cbData, 21u);
  EXPECT_EQ(value.pbData[0], 0x0C);
  EXPECT_EQ(value.pbData[1], 19);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.pbData) + 2, 19), "dana@velnir.example");
  ASSERT_EQ(names->rgAltEntry[1].dwAltNameChoice, CERT_ALT_NAME_DNS_NAME);
  EXPECT_EQ(std::u16string(names->rgAltEntry[1].pwszDNSName), u"dana.velnir.example");
  const BYTE junk[] = {0x30, 0x05, 0x01};
  EXPECT_FALSE(CryptDecodeObject(X509_ASN_ENCODING, X509_ALTERNATE_NAME, junk, sizeof junk, 0, nullptr, &needed));

  // Searched again from the certificate found: no second one.
  EXPECT_EQ(CertFindCertificateInStore(named, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, found), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(CRYPT_E_NOT_FOUND));
  // The first store's certificates have neither.
  PCCERT_CONTEXT alpha = CertEnumCertificatesInStore(store_, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(CertGetNameStringA(alpha, CERT_NAME_UPN_TYPE, 0, nullptr, upn, sizeof upn), 1u);
  size = sizeof alias;
  EXPECT_FALSE(CertGetCertificateContextProperty(alpha, CERT_FRIENDLY_NAME_PROP_ID, alias, &size));
  CertFreeCertificateContext(alpha);
  CertCloseStore(named, 0);
}

}  // namespace
