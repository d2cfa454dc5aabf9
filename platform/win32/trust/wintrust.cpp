// WinVerifyTrust over OpenSSL's CMS and the machine's certificate stores;
// see wintrust.h.
#include "platform/win32/trust/wintrust.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/trust/cert_store.h"
#include "platform/win32/files/files.h"

namespace {

// Checks one file's trailing signature block in stages, and the first stage that fails decides the
// result. WinVerifyTrust screens the request and turns the Win32 path into a local one;
// VerifySignedFile then splits content from block, verifies the signature, builds the signer's
// chain, and tests usage and publisher. Both system stores are read afresh on each call that gets
// that far, so no state is kept between calls. The aliases below tie OpenSSL objects to scopes,
// which lets every early return release them.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
// Drops a reference on each certificate as well as the stack, so it suits only stacks that own
// their references.
void FreeCertificates(STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); }
using Certificates = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertificates>>;

// Four length bytes plus the four tag bytes.
constexpr size_t kTrailerSize = 8;

// The certificates of the local machine's and the current user's system
// store of that name, in DER.
std::vector<std::vector<BYTE>> SystemStoreCertificates(const char* name) {
  std::vector<std::vector<BYTE>> found;
  for (DWORD location : {CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_CURRENT_USER}) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                     location | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, name);
    // A location whose store does not open adds nothing; the other one still counts.
    if (store == nullptr) continue;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
      // The bytes are copied because the next enumeration step frees this context. Running the
      // loop to null leaves no context to free.
      found.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    }
    CertCloseStore(store, 0);
  }
  return found;
}

// Null if the bytes do not parse; otherwise the caller owns the result. d2i_X509 advances the
// pointer it is given, hence the local p.
X509* FromDer(const std::vector<BYTE>& der) {
  const unsigned char* p = der.data();
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

std::vector<BYTE> ToDer(X509* certificate) {
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the buffer, which must go back through OPENSSL_free.
  const int n = i2d_X509(certificate, &der);
  if (n <= 0) return {};
  std::vector<BYTE> bytes(der, der + n);
  OPENSSL_free(der);
  return bytes;
}

LONG VerifySignedFile(const std::string& localPath) {
  std::ifstream in(localPath, std::ios::binary);
  if (!in) return TRUST_E_NOSIGNATURE;
  const std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size test comes first, so that the tag and length reads stay inside the file.
  if (file.size() < kTrailerSize ||
      std::memcmp(file.data() + file.size() - 4, kSignatureBlockTag, sizeof kSignatureBlockTag) != 0) {
    return TRUST_E_NOSIGNATURE;
  }
  const BYTE* size = file.data() + file.size() - kTrailerSize;
  const size_t blockSize = size_t(size[0]) | size_t(size[1]) << 8 | size_t(size[2]) << 16 | size_t(size[3]) << 24;
  // Bounding the block here keeps the subtraction below from wrapping. For a 1000-byte file with
  // length bytes 00 02 00 00, the block is 512 bytes and the content 1000 - 8 - 512 = 480.
  if (blockSize == 0 || blockSize > file.size() - kTrailerSize) return TRUST_E_NOSIGNATURE;
  const size_t contentSize = file.size() - kTrailerSize - blockSize;
  const unsigned char* block = file.data() + contentSize;
  Cms cms(d2i_CMS_ContentInfo(nullptr, &block, static_cast<long>(blockSize)));
  // d2i moved block past what it parsed, so any bytes left over inside the declared length refuse
  // the file.
  if (!cms || block != file.data() + contentSize + blockSize ||
      OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1) {
    return TRUST_E_NOSIGNATURE;
  }

  // The signature over the content as it stands; the signer's chain next.
  Bio content(BIO_new_mem_buf(file.data(), static_cast<int>(contentSize)));
  // CMS_BINARY keeps line endings untranslated. The chain is left out here so that its failures
  // get their own results below.
  if (!content || CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    ERR_clear_error();
    return TRUST_E_BAD_DIGEST;
  }
  // The signers' stack holds references it does not count: the signer
  // lives as long as the message.
  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  // CMS_get0_signers gives signers only after a successful CMS_verify.
  X509* signer = signers != nullptr && sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
  sk_X509_free(signers);
  if (signer == nullptr) return TRUST_E_NOSIGNATURE;

  Store roots(X509_STORE_new());
  for (const auto& der : SystemStoreCertificates("ROOT")) {
    if (X509* root = FromDer(der)) {
      X509_STORE_add_cert(roots.get(), root);
      // The store took its own reference.
      X509_free(root);
    }
  }
  // Carried certificates only help to build the chain; they are not trust anchors.
  Certificates carried(CMS_get1_certs(cms.get()));
  StoreContext context(X509_STORE_CTX_new());
  if (!context || X509_STORE_CTX_init(context.get(), roots.get(), signer, carried.get()) != 1) {
    return CERT_E_UNTRUSTEDROOT;
  }
  // Any purpose passes here, leaving code signing to the separate test below.
  X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_ANY);
  if (X509_verify_cert(context.get()) != 1) {
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    return error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID ? CERT_E_EXPIRED
                                                                                           : CERT_E_UNTRUSTEDROOT;
  }
  // Without the extension OpenSSL reports all usages as set, so its presence must be tested too.
  if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) == 0 ||
      (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0) {
    return CERT_E_WRONG_USAGE;
  }
  const std::vector<BYTE> signerDer = ToDer(signer);
  for (const auto& publisher : SystemStoreCertificates("TrustedPublisher")) {
    // The whole encoding must match: a renewed certificate with the same key is a different
    // publisher here.
    if (publisher == signerDer) return 0;
  }
  return TRUST_E_SUBJECT_NOT_TRUSTED;
}

}  // namespace

LONG WinVerifyTrust(HWND, GUID* action, void* data) {
  if (action == nullptr || *action != WINTRUST_ACTION_GENERIC_VERIFY_V2) return TRUST_E_PROVIDER_UNKNOWN;
  const auto* trust = static_cast<const WINTRUST_DATA*>(data);
  if (trust == nullptr || trust->dwUnionChoice != WTD_CHOICE_FILE || trust->pFile == nullptr ||
      trust->pFile->pcwszFilePath == nullptr) {
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  }
  std::u16string wide;
  for (const WCHAR* p = trust->pFile->pcwszFilePath; *p != 0; ++p) wide.push_back(*p);
  const std::string local = win32::LocalPath(win32::Narrow(wide));
  // A path with no local counterpart answers like an unreadable file.
  if (local.empty()) return TRUST_E_NOSIGNATURE;
  return VerifySignedFile(local);
}
