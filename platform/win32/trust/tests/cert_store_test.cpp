// The certificate contexts' lifetime: counted duplicates, the free that
// releases, the pointers the layer never handed out refused, and the
// thumbprint openssl computes for the same file.
#include "platform/win32/trust/cert_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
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
