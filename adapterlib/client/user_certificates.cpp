/*
 * Turns certificates in the Windows system stores into reference texts from the acauth SDK, for
 * personal certificates and for trusted roots. AppendStore walks one personal store and EntryOf
 * decides which certificates become heap-allocated entries, so the interactive list and the lookup
 * by thumbprint or name work on the same selection. Entries are built with malloc and calloc and
 * released through FreeEntry, whether the list goes to the caller or stays inside a lookup. Roots
 * skip the entries and are searched for directly by hash.
 */
#include "adapterlib/client/user_certificates.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outside/sdk/acauth.h"
#include "platform/afx/message_box.h"
#include "platform/win32/trust/cert_store.h"

namespace tamsolib {
namespace {

constexpr char kCertificateError[] = "Certificate ERROR";

// Allocated with malloc to pair with the free in FreeEntry; null when memory runs out, which
// EntryOf checks.
char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Works on a half-built entry too, since free accepts null and calloc cleared the fields.
void FreeEntry(UserCertEntry* entry) {
  std::free(entry->certName);
  std::free(entry->issuerName);
  std::free(entry->thumbprint);
  std::free(entry);
}

std::string NameOf(PCCERT_CONTEXT cert, DWORD flags) {
  // The first call only measures: the size includes the terminating NUL, which the substr below
  // cuts off again.
  const DWORD size = CertGetNameStringA(cert, CERT_NAME_FRIENDLY_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
  std::string name(size, '\0');
  CertGetNameStringA(cert, CERT_NAME_FRIENDLY_DISPLAY_TYPE, flags, nullptr, name.data(), size);
  return name.substr(0, name.find('\0'));
}

// The entry of an accepted certificate, or null: not valid now, no
// subject name, or out of memory (what was allocated is freed).
UserCertEntry* EntryOf(PCCERT_CONTEXT cert, int storeFlag) {
  // Zero means the current time lies within the validity period; -1 is too early and 1 expired.
  if (CertVerifyTimeValidity(nullptr, cert->pCertInfo) != 0) return nullptr;
  const std::string subject = NameOf(cert, 0);
  if (subject.empty()) return nullptr;
  BYTE hash[20];
  DWORD hashSize = sizeof hash;
  if (!CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &hashSize)) return nullptr;
  auto* entry = static_cast<UserCertEntry*>(std::calloc(1, sizeof(UserCertEntry)));
  if (!entry) return nullptr;
  entry->certName = CopyText(subject);
  entry->issuerName = CopyText(NameOf(cert, CERT_NAME_ISSUER_FLAG));
  entry->thumbprint = static_cast<uint8_t*>(std::malloc(hashSize));
  if (!entry->certName || !entry->issuerName || !entry->thumbprint) {
    FreeEntry(entry);
    return nullptr;
  }
  std::memcpy(entry->thumbprint, hash, hashSize);
  entry->thumbprintSize = hashSize;
  entry->storeFlag = storeFlag;
  return entry;
}

// Appends the accepted certificates with a private key of one store "MY".
void AppendStore(DWORD location, int storeFlag, std::vector<UserCertEntry*>& list, bool quiet = false) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, location | CERT_STORE_READONLY_FLAG, "MY");
  if (!store) {
    if (!quiet)
      MessageBoxA(nullptr, "Can't open user certificate store.\n", kCertificateError, MB_OK | MB_ICONERROR);
    return;
  }
  // Each enumeration call frees the context passed in, so continue is fine but leaving the loop
  // early would leak the current one.
  for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert;
       cert = CertEnumCertificatesInStore(store, cert)) {
    DWORD size = 0;
    // Asks only for the size: having the key provider property at all counts as having a private
    // key.
    if (!CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) continue;
    if (UserCertEntry* entry = EntryOf(cert, storeFlag)) list.push_back(entry);
  }
  CertCloseStore(store, 0);
}

}  // namespace

std::string FindClientCertificate(const uint8_t* thumbprint, uint32_t size, const std::string& name) {
  std::vector<UserCertEntry*> list;
  AppendStore(CERT_SYSTEM_STORE_CURRENT_USER, 0, list, true);
  AppendStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, 1, list, true);
  const UserCertEntry* chosen = nullptr;
  // The first match wins, and the user's store was appended first, so a certificate present in
  // both is referenced from there.
  for (const UserCertEntry* e : list)
    if (!chosen && thumbprint && size == e->thumbprintSize && std::memcmp(thumbprint, e->thumbprint, size) == 0)
      chosen = e;
  // Names are compared only when no thumbprint matched.
  for (const UserCertEntry* e : list)
    if (!chosen && !name.empty() && name == e->certName) chosen = e;
  std::string reference;
  if (chosen) {
    char text[257] = {};
    if (ZX_CertUrlWin32String(chosen, text, sizeof text)) reference = text;
  }
  for (UserCertEntry* e : list) FreeEntry(e);
  return reference;
}

std::string FindTrustedRoot(const uint8_t* thumbprint, uint32_t size) {
  if (!thumbprint || size != 20) return {};
  // The blob's pointer is not const, though the search only reads the hash.
  CRYPT_HASH_BLOB blob{size, const_cast<uint8_t*>(thumbprint)};
  for (const auto& [location, kind] : {std::pair{CERT_SYSTEM_STORE_CURRENT_USER, 2}, std::pair{CERT_SYSTEM_STORE_LOCAL_MACHINE, 5}}) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, location | CERT_STORE_READONLY_FLAG, "ROOT");
    if (!store) continue;
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                      CERT_FIND_SHA1_HASH, &blob, nullptr);
    // Freeing accepts null; afterwards found is only tested against null, never dereferenced.
    CertFreeCertificateContext(found);
    CertCloseStore(store, 0);
    if (!found) continue;
    char text[101] = {};
    // When the SDK refuses the user's store, the loop moves on to the machine's.
    if (acCertUrlWin32String(kind, thumbprint, size, text, sizeof text) == 0) return text;
  }
  return {};
}

UserCertEntry* ZX_GetUserCertList() {
  std::vector<UserCertEntry*> list;
  AppendStore(CERT_SYSTEM_STORE_CURRENT_USER, 0, list);
  AppendStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, 1, list);
  if (list.empty()) {
    MessageBoxA(nullptr, "Can't find user certificate.\n", kCertificateError, MB_OK | MB_ICONERROR);
    return nullptr;
  }
  // Stable, so entries equal in both names keep the user's store ahead of the machine's.
  std::stable_sort(list.begin(), list.end(), [](const UserCertEntry* a, const UserCertEntry* b) {
    const int byName = std::strcmp(a->certName, b->certName);
    return byName != 0 ? byName < 0 : std::strcmp(a->issuerName, b->issuerName) < 0;
  });
  // The last entry's next stays null from calloc.
  for (size_t i = 0; i + 1 < list.size(); ++i) list[i]->next = list[i + 1];
  return list.front();
}

void ZX_FreeUserCertList(UserCertEntry* first) {
  while (first) {
    UserCertEntry* next = first->next;
    FreeEntry(first);
    first = next;
  }
}

int ZX_CertUrlWin32String(const UserCertEntry* entry, char* text, uint32_t capacity) {
  // Emptied first so that a null entry, which counts as success, leaves an empty text.
  if (text && capacity > 0) text[0] = '\0';
  if (!entry) return 1;
  const int kind = entry->storeFlag == 1 ? 4 : 1;
  if (acCertUrlWin32String(kind, entry->thumbprint, entry->thumbprintSize, text, capacity) != 0) {
    MessageBoxA(nullptr, "ZX_CertUrlWin32String failed\n", "802.1x configuration", MB_OK | MB_ICONERROR);
    return 0;
  }
  return 1;
}

}  // namespace tamsolib
