/*
 * Reads names, dates and the thumbprint of a certificate that is either held as a context or
 * looked up by its stored hash. Most getters pass a small function to Use, which hands it the held
 * context or one found by Resolve and freed again afterwards. Each reference owns one count on its
 * held context, taken in the constructors and assignment and released in the destructor. A
 * certificate that cannot be found is not reported as an error: the getters return empty texts or
 * zero times.
 */
#include "utility/profiles/certificate_ref.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/win32/base/wide_strings.h"

CertificateRef::CertificateRef(const char* store) : m_strStore(store) {}

// Takes a count of its own, so the caller still has to free the context it passed. The thumbprint
// stays empty in this form; GetThumbprint asks the context for it.
CertificateRef::CertificateRef(PCCERT_CONTEXT context, const char* store)
    : m_pContext(CertDuplicateCertificateContext(context)), m_strStore(store) {}

CertificateRef::CertificateRef(const BYTE* thumbprint, size_t length, const char* store)
    : m_Thumbprint(thumbprint, thumbprint + length), m_strStore(store) {}

CertificateRef::CertificateRef(const CertificateRef& other)
    : m_pContext(CertDuplicateCertificateContext(other.m_pContext)),
      m_Thumbprint(other.m_Thumbprint),
      m_strStore(other.m_strStore) {}

CertificateRef& CertificateRef::operator=(const CertificateRef& other) {
  // Assigning to itself would otherwise release the context and then duplicate the released one.
  if (this == &other) return *this;
  if (m_pContext != nullptr) CertFreeCertificateContext(m_pContext);
  m_pContext = CertDuplicateCertificateContext(other.m_pContext);
  m_Thumbprint = other.m_Thumbprint;
  m_strStore = other.m_strStore;
  return *this;
}

CertificateRef::~CertificateRef() {
  if (m_pContext != nullptr) CertFreeCertificateContext(m_pContext);
}

PCCERT_CONTEXT CertificateRef::Resolve() const {
  HCERTSTORE store = CertOpenSystemStoreA(0, m_strStore.c_str());
  if (store == nullptr) return nullptr;
  // The blob's pointer type is not const, hence the cast; the search only reads the bytes.
  CRYPT_HASH_BLOB blob{static_cast<DWORD>(m_Thumbprint.size()), const_cast<BYTE*>(m_Thumbprint.data())};
  PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                    CERT_FIND_SHA1_HASH, &blob, nullptr);
  // The store can be closed before returning, as the found context keeps what it needs until the
  // caller frees it.
  CertCloseStore(store, 0);
  return found;
}

// Calls the function at most once, and not at all when no certificate is found, so callers set
// their result to empty or zero beforehand. A resolved context is freed right after the call: the
// function must copy what it needs and keep no pointer into it.
template <typename F>
void CertificateRef::Use(F&& f) const {
  if (m_pContext != nullptr) {
    f(m_pContext);
    return;
  }
  PCCERT_CONTEXT resolved = Resolve();
  if (resolved == nullptr) return;
  f(resolved);
  CertFreeCertificateContext(resolved);
}

// A held context answers at once, even if the certificate has since left the store; a thumbprint
// is looked up anew on each call.
BOOL CertificateRef::HasCertificate() const {
  if (m_pContext != nullptr) return TRUE;
  PCCERT_CONTEXT resolved = Resolve();
  if (resolved == nullptr) return FALSE;
  CertFreeCertificateContext(resolved);
  return TRUE;
}

BOOL CertificateRef::GetThumbprint(std::vector<BYTE>& out) const {
  out.clear();
  if (m_pContext != nullptr) {
    // A SHA-1 hash has 20 bytes; the call sets size to the number written.
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(m_pContext, CERT_SHA1_HASH_PROP_ID, hash, &size)) return FALSE;
    out.assign(hash, hash + size);
    return TRUE;
  }
  out = m_Thumbprint;
  return out.empty() ? FALSE : TRUE;
}

namespace {

// The size counts the terminator, so 1 means an empty name. A name of seven characters reports 8,
// and the final cut at the terminator brings the string back to seven.
std::string NameString(PCCERT_CONTEXT cert, DWORD type, DWORD flags) {
  const DWORD size = CertGetNameStringA(cert, type, flags, nullptr, nullptr, 0);
  if (size < 2) return {};
  std::string name(size, '\0');
  CertGetNameStringA(cert, type, flags, nullptr, name.data(), size);
  return name.substr(0, name.find('\0'));
}

// The first subjectAltName entry's other-name value without the tag and
// length bytes of the value, when that entry is an other-name.
std::string OtherNameOf(PCCERT_CONTEXT cert) {
  const PCERT_EXTENSION extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
  if (extension == nullptr) return {};
  // The first decoding only reports the size needed, the second fills the buffer.
  DWORD size = 0;
  if (!CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                         extension->Value.cbData, 0, nullptr, &size))
    return {};
  // The decoded structure holds pointers and needs their alignment, which a byte vector does not
  // promise. The division rounds down and the 1 makes up for it: 40 bytes in units of 16 give 3
  // units, or 48 bytes.
  std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
  if (!CryptDecodeObject(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                         extension->Value.cbData, 0, buffer.data(), &size))
    return {};
  const auto* info = reinterpret_cast<const CERT_ALT_NAME_INFO*>(buffer.data());
  if (info->cAltEntry == 0 || info->rgAltEntry[0].dwAltNameChoice != CERT_ALT_NAME_OTHER_NAME) return {};
  const CRYPT_OBJID_BLOB& value = info->rgAltEntry[0].pOtherName->Value;
  // Tag and length take two bytes, so nothing would be left as contents.
  if (value.cbData <= 2) return {};
  // A long-form length has more than one length byte; the value's
  // contents start after them.
  DWORD start = 2;
  // A length byte of 0x12 is the length itself and the start stays 2; 0x81 announces one more byte
  // and moves it to 3, 0x82 to 4.
  if (value.pbData[1] & 0x80) start += value.pbData[1] & 0x7F;
  if (start >= value.cbData) return {};
  return std::string(reinterpret_cast<const char*>(value.pbData) + start, value.cbData - start);
}

}  // namespace

void CertificateRef::GetDisplayName(std::string& out) const {
  out.clear();
  Use([&](PCCERT_CONTEXT c) { out = NameString(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0); });
}

void CertificateRef::GetIssuerName(std::string& out) const {
  out.clear();
  Use([&](PCCERT_CONTEXT c) { out = NameString(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG); });
}

// The fallbacks run inside one Use call, so a thumbprint is resolved once for all of them.
void CertificateRef::GetCertUserName(std::string& out) const {
  out.clear();
  Use([&](PCCERT_CONTEXT c) {
    out = NameString(c, CERT_NAME_UPN_TYPE, 0);
    if (out.empty()) out = OtherNameOf(c);
    if (out.empty()) out = NameString(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0);
  });
}

void CertificateRef::GetFriendlyName(std::string& out) const {
  out.clear();
  Use([&](PCCERT_CONTEXT c) {
    DWORD size = 0;
    // The property is wide text and its size is in bytes, terminator included: four characters
    // report 10 bytes, which makes five units before the cut at the terminator.
    if (!CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size) || size < 2) return;
    std::u16string wide(size / sizeof(char16_t), u'\0');
    if (!CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, wide.data(), &size)) return;
    out = win32::Narrow(wide.substr(0, wide.find(u'\0')));
  });
}

FILETIME CertificateRef::GetNotBefore() const {
  FILETIME time{};
  Use([&](PCCERT_CONTEXT c) { time = c->pCertInfo->NotBefore; });
  return time;
}

FILETIME CertificateRef::GetNotAfter() const {
  FILETIME time{};
  Use([&](PCCERT_CONTEXT c) { time = c->pCertInfo->NotAfter; });
  return time;
}

BOOL CertificateRef::Equals(const CertificateRef& other) const {
  if (this == &other) return TRUE;
  if (m_strStore != other.m_strStore) return FALSE;
  if (m_pContext == other.m_pContext) return TRUE;  // also two without a certificate
  // Reached when at least one side holds a context. A held one supplies its hash and the other its
  // stored bytes, so both forms of the same certificate compare equal.
  std::vector<BYTE> mine, theirs;
  GetThumbprint(mine);
  other.GetThumbprint(theirs);
  return mine == theirs ? TRUE : FALSE;
}

std::string LocalDateText(const FILETIME& time) {
  SYSTEMTIME universal{}, local{};
  FileTimeToSystemTime(&time, &universal);
  // A null time zone means the current one. If the conversion fails, the UTC date is shown
  // instead.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) local = universal;
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%d", local.wMonth, local.wDay, local.wYear);
  return text;
}
