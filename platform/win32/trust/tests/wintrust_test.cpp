// WinVerifyTrust on files signed by the openssl program with certificates
// the cryptography package made: each property of a trusted signature
// taken away in turn (the signer a trusted publisher, its chain to a
// root, its validity, its code-signing usage, the content unchanged, a
// signature at all) gives its own refusal.
#include "platform/win32/trust/wintrust.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/tests/registry_fixture.h"

namespace {

namespace fs = std::filesystem;

class WinVerifyTrustTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    files_ = base_ + "/files";
    fs::create_directories(files_);
    ASSERT_EQ(Python("certificates " + files_), 0);
    const fs::path machine = fs::path(root_) / "certificates" / "local_machine";
    fs::create_directories(machine / "ROOT");
    fs::create_directories(machine / "TrustedPublisher");
    fs::copy_file(files_ + "/root.pem", machine / "ROOT" / "root.pem");
    // Every signer but "other" is a trusted publisher, so that each case
    // below lacks one property only.
    for (const char* publisher : {"publisher", "nocode", "expired", "stranger"})
      fs::copy_file(files_ + "/" + publisher + ".pem", machine / "TrustedPublisher" / (std::string(publisher) + ".pem"));
    std::ofstream(files_ + "/setup.sh") << "#!/bin/sh\necho setup\n";
  }
  static int Python(const std::string& arguments) {
    return std::system(("/usr/bin/python3 " + std::string(TAMSO_SOURCE_DIR) + "/platform/win32/tests/sign_file.py " +
                        arguments + " >/dev/null 2>&1")
                           .c_str());
  }
  // The file signed by the signer, as a drive path of the machine.
  std::string Signed(const char* signer) {
    const std::string out = files_ + "/" + signer + ".exe";
    EXPECT_EQ(Python("sign " + files_ + " " + signer + " " + files_ + "/setup.sh " + out), 0);
    return Place(out, std::string(signer) + ".exe");
  }
  std::string Place(const std::string& file, const std::string& name) {
    fs::create_directories(fs::path(root_) / "drive_c");
    fs::copy_file(file, fs::path(root_) / "drive_c" / name, fs::copy_options::overwrite_existing);
    return "C:\\" + name;
  }
  static LONG Verify(const std::string& path, GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2) {
    const std::u16string wide = win32::Widen(path);
    WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), wide.c_str(), nullptr, nullptr};
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NOBAD;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    return WinVerifyTrust(nullptr, &action, &data);
  }
  std::string files_;
};

TEST_F(WinVerifyTrustTest, TrustsOnlyAPublishersIntactSignature) {
  struct Case {
    const char* signer;
    LONG result;
  };
  const Case cases[] = {
      {"publisher", 0},
      {"other", TRUST_E_SUBJECT_NOT_TRUSTED},
      {"nocode", CERT_E_WRONG_USAGE},
      {"expired", CERT_E_EXPIRED},
      {"stranger", CERT_E_UNTRUSTEDROOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signer);
    EXPECT_EQ(Verify(Signed(c.signer)), c.result);
  }
  // One byte of the content changed after the signing.
  std::string bytes;
  {
    std::ifstream in(files_ + "/publisher.exe", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bytes[12] ^= 1;
  std::ofstream(files_ + "/tampered.exe", std::ios::binary) << bytes;
  EXPECT_EQ(Verify(Place(files_ + "/tampered.exe", "tampered.exe")), TRUST_E_BAD_DIGEST);
  EXPECT_EQ(Verify(Place(files_ + "/setup.sh", "unsigned.exe")), TRUST_E_NOSIGNATURE);
  EXPECT_EQ(Verify("C:\\missing.exe"), TRUST_E_NOSIGNATURE);
  // A certificate check is no check of a file.
  EXPECT_EQ(Verify(Signed("publisher"), WINTRUST_ACTION_GENERIC_CERT_VERIFY), TRUST_E_PROVIDER_UNKNOWN);
}

}  // namespace
