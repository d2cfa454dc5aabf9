// The system stores' certificates by reference (sdk_store_certificates.h).
#include "outside/sdk/sdk_store_certificates.h"

#include <openssl/crypto.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/files/drives.h"
#include "platform/win32/trust/cert_store.h"

namespace acsdk {
namespace {

namespace fs = std::filesystem;

// Parse fills this and OpenCertificateReference reads it: the store location flag, the store's
// name and the raw SHA-1 bytes the search compares.
struct Reference {
  DWORD location = 0;
  std::string store;
  uint8_t thumbprint[20] = {};
};

// Peels the text from the left, one field at a time, and gives nothing at the first field that
// does not fit, so a returned Reference is complete.
std::optional<Reference> Parse(const std::string& text) {
  static const std::string kPrefix = "win32cert:";
  if (text.rfind(kPrefix, 0) != 0) return {};
  std::string rest = text.substr(kPrefix.size());
  Reference r;
  if (rest.rfind("user:", 0) == 0) {
    r.location = CERT_SYSTEM_STORE_CURRENT_USER;
    rest = rest.substr(5);
  } else if (rest.rfind("machine:", 0) == 0) {
    r.location = CERT_SYSTEM_STORE_LOCAL_MACHINE;
    rest = rest.substr(8);
  } else {
    return {};
  }
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return {};
  r.store = rest.substr(0, colon);
  // The match is case-sensitive, and the name later serves both as the store to open and as a
  // folder of the key file's path.
  if (r.store != "MY" && r.store != "ROOT") return {};
  const std::string hex = rest.substr(colon + 1);
  if (hex.size() != 40) return {};
  for (size_t i = 0; i < 20; ++i) {
    const char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    // Both digits are checked first because stoul throws when it finds no digit and would accept a
    // sign or leading space; "a3" gives 163.
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
      return {};
    r.thumbprint[i] = uint8_t(std::stoul(pair, nullptr, 16));
  }
  return r;
}

std::vector<uint8_t> Der(PCCERT_CONTEXT context) {
  return {context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded};
}

}  // namespace

// Declaring a destructor leaves the struct no implicit move, so handing it on copies the key, and
// each copy wipes its own bytes here.
StoreCertificate::~StoreCertificate() {
  if (!keyPem.empty()) OPENSSL_cleanse(keyPem.data(), keyPem.size());
}

std::optional<StoreCertificate> OpenCertificateReference(const std::string& reference) {
  const std::optional<Reference> r = Parse(reference);
  if (!r) return {};
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, r->location | CERT_STORE_READONLY_FLAG,
                                   r->store.c_str());
  if (!store) return {};
  // The blob points into r, which must stay alive through the search; the const_cast only fits the
  // API's non-const pointer.
  CRYPT_HASH_BLOB blob{20, const_cast<uint8_t*>(r->thumbprint)};
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
  std::optional<StoreCertificate> result;
  if (found) {
    result.emplace();
    result->der = Der(found);
    // The key-provider property names the key file beside the certificate.
    char keyName[512] = {};
    // One byte less than the buffer, so the last stays zero and ends the name even when the value
    // fills all 511.
    DWORD size = sizeof keyName - 1;
    if (CertGetCertificateContextProperty(found, CERT_KEY_PROV_INFO_PROP_ID, keyName, &size)) {
      const fs::path file = fs::path(win32::MachineRootFolder()) / "certificates" /
                            (r->location == CERT_SYSTEM_STORE_CURRENT_USER ? "current_user" : "local_machine") /
                            r->store / fs::path(keyName).filename();
      std::ifstream in(file, std::ios::binary);
      // A file that does not open reads as empty, so the certificate is still returned, with
      // keyPem empty.
      result->keyPem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    CertFreeCertificateContext(found);
  }
  CertCloseStore(store, 0);
  return result;
}

std::vector<std::vector<uint8_t>> TrustedRoots() {
  std::vector<std::vector<uint8_t>> roots;
  for (DWORD location : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, location | CERT_STORE_READONLY_FLAG, "ROOT");
    if (!store) continue;
    // Each call frees the context passed to it, so Der must copy the bytes first, and the loop
    // ends with no context left to free.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c; c = CertEnumCertificatesInStore(store, c))
      roots.push_back(Der(c));
    CertCloseStore(store, 0);
  }
  return roots;
}

}  // namespace acsdk
