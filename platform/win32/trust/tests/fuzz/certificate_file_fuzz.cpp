// Fuzz target: the certificate stores are folders of PEM files anyone with
// the machine's user can drop a file into. Each input is one such file in
// the current user's "MY" store; enumerating the store reads it as a
// certificate or passes it over, and a certificate read answers its
// encoding, its hash, its names and its validity consistently: the name
// fits the buffer it was given, and a validity period that runs forwards
// in the file runs forwards in the context.

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/tests/fuzz_machine_root.h"
#include "platform/win32/trust/cert_store.h"

namespace {

namespace fs = std::filesystem;

// The machine root, with the current user's "MY" store.
const fs::path& Root() {
  return FuzzMachineRoot("certificate-fuzz", [](const fs::path& root) {
    fs::create_directories(root / "certificates" / "current_user" / "MY");
  });
}

void Check(bool holds) {
  if (!holds) std::abort();
}

uint64_t Ticks(const FILETIME& time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

// Whether the file's own validity runs forwards, as OpenSSL reads it.
bool ForwardsInFile(const uint8_t* data, size_t size) {
  BIO* in = BIO_new_mem_buf(data, int(size));
  X509* cert = in ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
  int day = 0, seconds = 0;
  const bool forwards =
      cert && ASN1_TIME_diff(&day, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert)) == 1 &&
      (day > 0 || (day == 0 && seconds >= 0));
  X509_free(cert);
  BIO_free(in);
  return forwards;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = Root() / "certificates" / "current_user" / "MY" / "card.pem";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  Check(store != nullptr);
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
       c = CertEnumCertificatesInStore(store, c)) {
    Check(c->pbCertEncoded != nullptr && c->cbCertEncoded > 0);
    BYTE hash[20];
    DWORD hashSize = sizeof hash;
    Check(CertGetCertificateContextProperty(c, CERT_SHA1_HASH_PROP_ID, hash, &hashSize) && hashSize == 20);
    for (DWORD flags : {DWORD{0}, CERT_NAME_ISSUER_FLAG}) {
      const DWORD needed = CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
      Check(needed >= 1);
      char small[4];
      std::memset(small, 'x', sizeof small);
      const DWORD written = CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, small, sizeof small);
      Check(written >= 1 && written <= sizeof small && small[written - 1] == '\0');
    }
    if (ForwardsInFile(data, size)) Check(Ticks(c->pCertInfo->NotBefore) <= Ticks(c->pCertInfo->NotAfter));
  }
  CertCloseStore(store, 0);
  return 0;
}
