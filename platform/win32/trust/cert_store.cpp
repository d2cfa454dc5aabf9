/*
 * Answers certificate store calls from folders of PEM files, which OpenSSL parses. Opening a store
 * lists and sorts the file stems once; enumeration then reads one file at a time into a heap
 * entry, puts it in a global table keyed by its context's address and returns that context. The
 * thumbprint search runs on the enumeration, while the property, name, duplicate and free calls
 * find the entry again through the table. One mutex guards the table and the reference counts. A
 * store has to stay open while it is enumerated, because a context's position is an index into
 * that store's list.
 */
#include "platform/win32/trust/cert_store.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/base/wide_strings.h"
#include "platform/win32/files/drives.h"

namespace {

namespace fs = std::filesystem;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

// The list is filled when the store is opened and not changed afterwards, which keeps every
// entry's index meaningful. Files added later are seen only by a store opened after them.
struct Store {
  fs::path folder;
  std::vector<std::string> names;  // the certificates' file stems, sorted
};

// A context and what it points at. The contexts handed out are found again
// through the table of live entries below, never by casting the pointer.
struct Entry {
  // The address of this member is the table key and what callers hold, so an entry must stay where
  // it was allocated.
  CERT_CONTEXT context{};
  CERT_INFO info{};
  // The context's pbCertEncoded points into this buffer, so it must not be resized once the
  // context is filled in.
  std::vector<BYTE> der;
  std::string stem;
  bool hasKey = false;
  BYTE sha1[20]{};
  std::string subject[4];  // common name, unit, organisation, e-mail
  std::string issuer[4];
  std::string upn;        // the user principal name of the subjectAltName
  std::u16string alias;   // the friendly name
  // The pointers in `extensions` lead into the next two vectors, so both must be complete before
  // `extensions` is built.
  std::vector<std::string> extensionIds;
  std::vector<std::vector<BYTE>> extensionValues;
  std::vector<CERT_EXTENSION> extensions;
  Store* store = nullptr;
  size_t index = 0;  // its place in the store's names
  // Starts at one for the caller who receives the context; the entry goes when the count reaches
  // zero.
  int references = 1;
};

// Guards the table and the entries' reference counts.
std::mutex g_lock;
// Every context handed out and not yet freed, with the entry that owns it.
std::map<const CERT_CONTEXT*, std::unique_ptr<Entry>> g_entries;

// The name becomes the last component of the store's folder path, so a separator or a dot name
// would lead to some other folder. "MY" passes; "a/b", "a\b" and ".." do not.
bool ValidStoreName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  const std::string text(name);
  return text != "." && text != ".." && text.find_first_of("/\\") == std::string::npos;
}

// Seconds from 1601-01-01 00:00 UTC to the broken-down UTC time (days from
// the civil date by the proleptic Gregorian calendar; negative before 1601).
int64_t SecondsSince1601(const struct tm& parts) {
  // Worked through for 1970-01-01: the year becomes 1969, era 4, year of era 369, day of year 306
  // and day of era 135080; 4 * 146097 + 135080 - 719468 is 0 days, so the result is
  // kEpochDifference.
  int64_t year = int64_t(parts.tm_year) + 1900;
  const int64_t month = parts.tm_mon + 1;  // 1-12
  // Years are counted from March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years of 146097 days. Taking off 399 first makes the division round down for
  // negative years: -1 gives era -1, not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // The fraction gives the days before a month counted from March: 0 for March, 155 / 5 = 31 for
  // April, 308 / 5 = 61 for May.
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + parts.tm_mday - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the number of days from 0000-03-01, where era 0 begins, to 1970-01-01.
  const int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
  const int64_t seconds = daysSince1970 * 86400 + parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
  return seconds + static_cast<int64_t>(kEpochDifference);
}

// Ticks are units of 100 nanoseconds. A null or unreadable time gives a zero FILETIME, the same
// value as the start of 1601.
FILETIME FileTimeOf(const ASN1_TIME* time) {
  struct tm parts {};
  FILETIME result{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return result;
  // A FILETIME counts from 1601 and holds at most 2^63 - 1 ticks: a time
  // before 1601 is its start, one past its end its last tick, rather than
  // a value wrapped round to anywhere (an old expiry read as far future).
  // Counted from the calendar date itself, not through time_t, which a
  // 32-bit program holds in 32 bits (no date past 2038 or before 1901).
  const int64_t sinceStart = SecondsSince1601(parts);
  // This is 922337203685 seconds; times ten million it still lies below INT64_MAX, so the
  // multiplication below cannot overflow.
  constexpr int64_t kLastSecond = INT64_MAX / 10000000;
  const uint64_t ticks = sinceStart <= 0            ? 0
                         : sinceStart > kLastSecond ? static_cast<uint64_t>(INT64_MAX)
                                                    : static_cast<uint64_t>(sinceStart) * 10000000ull;
  result.dwLowDateTime = static_cast<DWORD>(ticks);
  result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return result;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Takes the first entry of each kind and leaves the string empty where there is none. The order of
// the kinds matters: CertGetNameStringA shows the first non-empty one.
void ReadName(X509_NAME* name, std::string out[4]) {
  const int nids[4] = {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress};
  for (int i = 0; i < 4; ++i) {
    const int at = X509_NAME_get_index_by_NID(name, nids[i], -1);
    if (at < 0) continue;
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char* utf8 = nullptr;
    // Converts whatever string type the certificate uses into a newly allocated UTF-8 buffer. On
    // failure the length is negative and the pointer stays null, which OPENSSL_free accepts.
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length > 0) out[i].assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
  }
}

constexpr char kUpnType[] = "1.3.6.1.4.1.311.20.2.3";

// The last argument asks for the numeric form even where OpenSSL knows a name, so that identifiers
// can be compared as text with constants such as szOID_SUBJECT_ALT_NAME2.
std::string DottedId(const ASN1_OBJECT* object) {
  char text[128] = {};
  OBJ_obj2txt(text, sizeof text, object, 1);
  return text;
}

// The subjectAltName's user principal name: the first other-name of that
// type whose value is a UTF8String.
std::string ReadUpn(X509* cert) {
  std::string upn;
  // Null when the extension is absent, occurs more than once or does not decode; each of these
  // counts as having no principal name.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return upn;
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && upn.empty(); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type != GEN_OTHERNAME || DottedId(name->d.otherName->type_id) != kUpnType) continue;
    const ASN1_TYPE* value = name->d.otherName->value;
    if (value != nullptr && value->type == V_ASN1_UTF8STRING)
      upn.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.utf8string)),
                 static_cast<size_t>(ASN1_STRING_length(value->value.utf8string)));
  }
  GENERAL_NAMES_free(names);
  return upn;
}

// Works in two passes because the second stores pointers into the vectors filled by the first.
// Taken during the first pass, they would dangle as soon as a vector grew and moved its strings.
void ReadExtensions(X509* cert, Entry& entry) {
  const int count = X509_get_ext_count(cert);
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* extension = X509_get_ext(cert, i);
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
    entry.extensionIds.push_back(DottedId(X509_EXTENSION_get_object(extension)));
    const BYTE* bytes = ASN1_STRING_get0_data(value);
    // The bytes are copied because ReadEntry frees the OpenSSL certificate while the entry lives
    // on.
    entry.extensionValues.emplace_back(bytes, bytes + ASN1_STRING_length(value));
  }
  for (int i = 0; i < count; ++i) {
    CERT_EXTENSION e{};
    e.pszObjId = entry.extensionIds[size_t(i)].data();
    e.fCritical = X509_EXTENSION_get_critical(X509_get_ext(cert, i)) ? TRUE : FALSE;
    e.Value.cbData = static_cast<DWORD>(entry.extensionValues[size_t(i)].size());
    e.Value.pbData = entry.extensionValues[size_t(i)].data();
    entry.extensions.push_back(e);
  }
  entry.info.cExtension = static_cast<DWORD>(entry.extensions.size());
  entry.info.rgExtension = entry.extensions.empty() ? nullptr : entry.extensions.data();
}

// The certificate of one file, or null when it does not read as one.
std::unique_ptr<Entry> ReadEntry(Store* store, size_t index) {
  // The suffix is appended to the stem as text, so a stem with a dot in it, "a.b", leads back to
  // "a.b.pem".
  const fs::path file = store->folder / (store->names[index] + ".pem");
  FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return nullptr;
  // A trusted certificate's PEM may carry an alias, its friendly name.
  X509* cert = PEM_read_X509_AUX(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  if (cert == nullptr) return nullptr;
  auto entry = std::make_unique<Entry>();
  unsigned char* der = nullptr;
  // With a null pointer passed in, OpenSSL allocates the buffer itself, so it has to be released
  // with OPENSSL_free on both paths below.
  const int length = i2d_X509(cert, &der);
  unsigned int digestLength = 0;
  if (length <= 0 || X509_digest(cert, EVP_sha1(), entry->sha1, &digestLength) != 1 || digestLength != 20) {
    OPENSSL_free(der);
    X509_free(cert);
    return nullptr;
  }
  entry->der.assign(der, der + length);
  OPENSSL_free(der);
  entry->info.NotBefore = FileTimeOf(X509_get0_notBefore(cert));
  entry->info.NotAfter = FileTimeOf(X509_get0_notAfter(cert));
  ReadName(X509_get_subject_name(cert), entry->subject);
  ReadName(X509_get_issuer_name(cert), entry->issuer);
  entry->upn = ReadUpn(cert);
  int aliasLength = 0;
  // Without an alias the entry's string stays empty, and the friendly-name property is then
  // reported as not found.
  if (const unsigned char* alias = X509_alias_get0(cert, &aliasLength))
    entry->alias = win32::Widen(std::string(reinterpret_cast<const char*>(alias), size_t(aliasLength)));
  ReadExtensions(cert, *entry);
  X509_free(cert);
  std::error_code error;
  entry->stem = store->names[index];
  // Looked up once, when the certificate is read. The error_code form does not throw on a file
  // system error; such an error counts as no key.
  entry->hasKey = fs::is_regular_file(store->folder / (entry->stem + ".key"), error);
  entry->store = store;
  entry->index = index;
  entry->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
  // These pointers lead into the entry itself and its buffer. They survive the later moves of the
  // unique_ptr, which hand over ownership without moving the entry.
  entry->context.pbCertEncoded = entry->der.data();
  entry->context.cbCertEncoded = static_cast<DWORD>(entry->der.size());
  entry->context.pCertInfo = &entry->info;
  entry->context.hCertStore = store;
  return entry;
}

// Takes a newly read entry into the table; its context is what callers hold.
PCCERT_CONTEXT Publish(std::unique_ptr<Entry> entry) {
  // Taken before the move, after which `entry` is null.
  PCCERT_CONTEXT context = &entry->context;
  std::lock_guard<std::mutex> hold(g_lock);
  g_entries.emplace(context, std::move(entry));
  return context;
}

// The entry of a context this layer handed out; nullptr for any other
// pointer (one never handed out, or already freed). Caller holds g_lock.
Entry* EntryOfLocked(PCCERT_CONTEXT context) {
  // The pointer is only compared as a key and not read through, so one that was already freed can
  // be looked up too.
  auto it = g_entries.find(context);
  return it == g_entries.end() ? nullptr : it->second.get();
}

// The lock is released on return, so the result may be used only while the caller's own reference
// keeps the entry in the table.
Entry* EntryOf(PCCERT_CONTEXT context) {
  std::lock_guard<std::mutex> hold(g_lock);
  return EntryOfLocked(context);
}

}  // namespace

HCERTSTORE CertOpenStore(LPCSTR provider, DWORD, ULONG_PTR, DWORD flags, const void* parameter) {
  // Exactly one location must be given: both bits together make 0x00030000, which equals neither
  // constant and is refused below.
  const DWORD location = flags & (CERT_SYSTEM_STORE_CURRENT_USER | CERT_SYSTEM_STORE_LOCAL_MACHINE);
  const auto* name = static_cast<const char*>(parameter);
  // The provider is a small number in the shape of a pointer, so it is compared by value and must
  // not be read as a string.
  if (provider != CERT_STORE_PROV_SYSTEM_A || !ValidStoreName(name) ||
      (location != CERT_SYSTEM_STORE_CURRENT_USER && location != CERT_SYSTEM_STORE_LOCAL_MACHINE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string root = win32::MachineRootFolder();
  if (root.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto store = std::make_unique<Store>();
  store->folder = fs::path(root) / "certificates" /
                  (location == CERT_SYSTEM_STORE_CURRENT_USER ? "current_user" : "local_machine") / name;
  std::error_code error;
  // Checked first, so that a plain file in the folder's place is reported as access denied and not
  // as a missing store.
  if (fs::exists(store->folder, error) && !fs::is_directory(store->folder, error)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!fs::is_directory(store->folder, error)) {
    if (flags & CERT_STORE_OPEN_EXISTING_FLAG) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // A read-only open creates nothing: the listing below then fails at once and the store stays
    // empty.
    if (!(flags & CERT_STORE_READONLY_FLAG)) {
      fs::create_directories(store->folder, error);
      if (error) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      // The folder can hold private keys beside the certificates, so only its owner gets access. A
      // failure here does not stop the open.
      fs::permissions(store->folder, fs::perms::owner_all, error);
    }
  }
  // Both the constructor and increment report through `error` instead of throwing; an error ends
  // the listing with the names found so far. The suffix is matched exactly, so "x.PEM" is passed
  // over.
  for (fs::directory_iterator it(store->folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".pem") store->names.push_back(it->path().stem().string());
  }
  std::sort(store->names.begin(), store->names.end());
  SetLastError(ERROR_SUCCESS);
  // Ownership passes to the caller, and CertCloseStore takes it back.
  return store.release();
}

// No flag but the location is passed, so a store that does not exist yet is created.
HCERTSTORE CertOpenSystemStoreA(ULONG_PTR cryptProvider, LPCSTR storeName) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, cryptProvider, CERT_SYSTEM_STORE_CURRENT_USER, storeName);
}

// Null is accepted. Contexts read from the store keep their data, which their entries own, but can
// no longer be used to continue an enumeration.
BOOL CertCloseStore(HCERTSTORE store, DWORD) {
  delete static_cast<Store*>(store);
  return TRUE;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE handle, PCCERT_CONTEXT previous) {
  auto* store = static_cast<Store*>(handle);
  if (store == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The position comes from the previous context and not from the store, so several enumerations
  // can run over one store side by side.
  size_t next = 0;
  if (previous != nullptr) {
    const Entry* entry = EntryOf(previous);
    if (entry == nullptr || entry->store != store) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Read before the free below, which may destroy the entry. The free gives up one reference
    // only, so a duplicate the caller made stays valid.
    next = entry->index + 1;
    CertFreeCertificateContext(previous);
  }
  for (; next < store->names.size(); ++next) {
    // An unreadable file keeps its place in the list. With a, b, c and b unreadable, the call
    // after a (index 0) tries 1, then returns c with index 2.
    if (std::unique_ptr<Entry> entry = ReadEntry(store, next)) return Publish(std::move(entry));
  }
  SetLastError(CRYPT_E_NOT_FOUND);
  return nullptr;
}

// The duplicate is the same pointer with a higher count, so the copies cannot be told apart.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  if (context == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  Entry* entry = EntryOfLocked(context);
  if (entry == nullptr) return nullptr;
  ++entry->references;
  return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (context == nullptr) return TRUE;
  // Declared outside the locked block so that the last reference's entry is destroyed after the
  // mutex is released.
  std::unique_ptr<Entry> last;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_entries.find(context);
    if (it == g_entries.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (--it->second->references > 0) return TRUE;
    // Moved out first, so that erase removes only an empty pointer.
    last = std::move(it->second);
    g_entries.erase(it);
  }
  return TRUE;
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, void* data, DWORD* size) {
  if (context == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Entry* entry = EntryOf(context);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Declared out here because `value` may point into it until the copy at the end.
  std::string keyName;
  const void* value = nullptr;
  DWORD length = 0;
  if (propertyId == CERT_FRIENDLY_NAME_PROP_ID && !entry->alias.empty()) {
    value = entry->alias.c_str();
    // The length is in bytes and includes the terminator: a four-letter alias needs (4 + 1) * 2 =
    // 10.
    length = static_cast<DWORD>((entry->alias.size() + 1) * sizeof(char16_t));
  } else if (propertyId == CERT_SHA1_HASH_PROP_ID) {
    value = entry->sha1;
    length = sizeof entry->sha1;
  } else if (propertyId == CERT_KEY_PROV_INFO_PROP_ID && entry->hasKey) {
    keyName = entry->stem + ".key";
    value = keyName.c_str();
    length = static_cast<DWORD>(keyName.size() + 1);
  } else {
    SetLastError(CRYPT_E_NOT_FOUND);
    return FALSE;
  }
  if (data == nullptr) {
    *size = length;
    return TRUE;
  }
  // Too small a buffer is left untouched; the caller learns the size and can call again.
  if (*size < length) {
    *size = length;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  std::memcpy(data, value, length);
  *size = length;
  return TRUE;
}

DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, void*, LPSTR name, DWORD size) {
  std::string text;
  const Entry* entry = context != nullptr ? EntryOf(context) : nullptr;
  // Both display types give the same answer, taken from the name fields; the alias is not
  // consulted here.
  if (entry != nullptr && (type == CERT_NAME_SIMPLE_DISPLAY_TYPE || type == CERT_NAME_FRIENDLY_DISPLAY_TYPE)) {
    const std::string* parts = (flags & CERT_NAME_ISSUER_FLAG) ? entry->issuer : entry->subject;
    for (int i = 0; i < 4 && text.empty(); ++i) text = parts[i];
  } else if (entry != nullptr && type == CERT_NAME_UPN_TYPE) {
    text = entry->upn;
  }
  // An unknown context or name type leaves the text empty, so the answer is then 1, for the
  // terminator alone.
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (name == nullptr || size == 0) return needed;
  // A longer name is cut to fit. For nine characters and size 5, needed is 10 and n is min(9, 4) =
  // 4: four characters and the NUL are written and 5 is returned.
  const DWORD n = std::min<DWORD>(needed - 1, size - 1);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
  return n + 1;
}

// Both ends of the period count as valid. `info` must not be null.
LONG CertVerifyTimeValidity(const FILETIME* time, PCERT_INFO info) {
  uint64_t now;
  if (time != nullptr) {
    now = Ticks(*time);
  } else {
    // The system clock counts seconds from 1970, so the 1601 offset is added before scaling to
    // ticks.
    now = (static_cast<uint64_t>(std::time(nullptr)) + kEpochDifference) * 10000000ull;
  }
  if (now < Ticks(info->NotBefore)) return -1;
  if (now > Ticks(info->NotAfter)) return 1;
  return 0;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE handle, DWORD, DWORD, DWORD findType, const void* parameter,
                                          PCCERT_CONTEXT previous) {
  const auto* hash = static_cast<const CRYPT_HASH_BLOB*>(parameter);
  if (handle == nullptr || findType != CERT_FIND_SHA1_HASH || hash == nullptr) {
    // A refused search uses up `previous` as well, so the caller must not touch it again.
    if (previous != nullptr) CertFreeCertificateContext(previous);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Passing each non-matching context back as the previous one frees it. The match is returned
  // with its reference, which the caller must free.
  for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(handle, previous); cert != nullptr;
       cert = CertEnumCertificatesInStore(handle, cert)) {
    const Entry* entry = EntryOf(cert);
    // The length is compared before the bytes, so a hash that is not 20 bytes long matches nothing
    // and the search ends as not found.
    if (entry != nullptr && hash->cbData == sizeof entry->sha1 && hash->pbData != nullptr &&
        std::memcmp(hash->pbData, entry->sha1, sizeof entry->sha1) == 0)
      return cert;
  }
  SetLastError(CRYPT_E_NOT_FOUND);
  return nullptr;
}

// The result points into the caller's array and lives no longer than it. Identifiers must match
// exactly, and the first match wins.
PCERT_EXTENSION CertFindExtension(LPCSTR objectId, DWORD count, CERT_EXTENSION* extensions) {
  if (objectId == nullptr || extensions == nullptr) return nullptr;
  for (DWORD i = 0; i < count; ++i)
    if (extensions[i].pszObjId != nullptr && std::strcmp(extensions[i].pszObjId, objectId) == 0)
      return &extensions[i];
  return nullptr;
}

BOOL CryptDecodeObject(DWORD, LPCSTR structType, const BYTE* encoded, DWORD encodedSize, DWORD, void* info,
                       DWORD* infoSize) {
  if (structType != X509_ALTERNATE_NAME || encoded == nullptr || infoSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const unsigned char* at = encoded;
  GENERAL_NAMES* names = d2i_GENERAL_NAMES(nullptr, &at, static_cast<long>(encodedSize));
  // The decoder moves `at` past what it read; stopping short of the end means extra bytes follow
  // the value, which is refused.
  if (names == nullptr || at != encoded + encodedSize) {
    GENERAL_NAMES_free(names);
    SetLastError(CRYPT_E_ASN1_BADTAG);
    return FALSE;
  }
  // What each entry points at, laid out after the array of entries.
  struct Decoded {
    DWORD choice = 0;
    std::string id;
    std::vector<BYTE> value;
    std::u16string text;
  };
  // Everything is copied out first, so the full size is known before the caller's buffer is
  // touched.
  std::vector<Decoded> decoded;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    Decoded d;
    if (name->type == GEN_OTHERNAME) {
      d.choice = CERT_ALT_NAME_OTHER_NAME;
      d.id = DottedId(name->d.otherName->type_id);
      unsigned char* der = nullptr;
      // Encodes the value again with its tag and length: a UTF8String "ab" becomes the bytes 0C 02
      // 61 62.
      const int length = i2d_ASN1_TYPE(name->d.otherName->value, &der);
      if (length > 0) d.value.assign(der, der + length);
      OPENSSL_free(der);
    } else if (name->type == GEN_EMAIL || name->type == GEN_DNS || name->type == GEN_URI) {
      d.choice = name->type == GEN_EMAIL ? CERT_ALT_NAME_RFC822_NAME
                 : name->type == GEN_DNS ? CERT_ALT_NAME_DNS_NAME
                                         : CERT_ALT_NAME_URL;
      // The three text kinds share this member of OpenSSL's union, so one read serves them all.
      const ASN1_IA5STRING* text = name->d.ia5;
      d.text = win32::Widen(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                        static_cast<size_t>(ASN1_STRING_length(text))));
    } else {
      // OpenSSL numbers the kinds from 0 and the choices start at 1, so an IP address, 7 there,
      // becomes 8. Its text stays empty and still takes room for a terminator.
      d.choice = static_cast<DWORD>(name->type + 1);  // kinds not read here: their choice alone
    }
    decoded.push_back(std::move(d));
  }
  GENERAL_NAMES_free(names);
  // Rounds up to a multiple of the strictest alignment, which must be a power of two for the mask
  // to work. With 16: 0 stays 0, 1 becomes 16 and 17 becomes 32.
  auto align = [](size_t n) { return (n + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1); };
  // This sum must list the same pieces as the take calls below; a piece missing here would be
  // written past the end of the buffer.
  size_t needed = align(sizeof(CERT_ALT_NAME_INFO)) + align(decoded.size() * sizeof(CERT_ALT_NAME_ENTRY));
  for (const Decoded& d : decoded) {
    if (d.choice == CERT_ALT_NAME_OTHER_NAME) needed += align(sizeof(CERT_OTHER_NAME)) + align(d.id.size() + 1) +
                                                        align(d.value.size());
    else needed += align((d.text.size() + 1) * sizeof(char16_t));
  }
  if (info == nullptr) {
    *infoSize = static_cast<DWORD>(needed);
    return TRUE;
  }
  if (*infoSize < needed) {
    *infoSize = static_cast<DWORD>(needed);
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  // Offsets are aligned relative to this address, so the caller's buffer must itself be suitably
  // aligned for the structures.
  BYTE* base = static_cast<BYTE*>(info);
  size_t used = 0;
  // Hands out the next piece of the buffer. It does no bounds check and relies on the size test
  // above.
  auto take = [&](size_t n) {
    BYTE* p = base + used;
    used += align(n);
    return p;
  };
  auto* result = reinterpret_cast<CERT_ALT_NAME_INFO*>(take(sizeof(CERT_ALT_NAME_INFO)));
  auto* entries = reinterpret_cast<CERT_ALT_NAME_ENTRY*>(take(decoded.size() * sizeof(CERT_ALT_NAME_ENTRY)));
  result->cAltEntry = static_cast<DWORD>(decoded.size());
  result->rgAltEntry = decoded.empty() ? nullptr : entries;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const Decoded& d = decoded[i];
    entries[i] = CERT_ALT_NAME_ENTRY{};
    entries[i].dwAltNameChoice = d.choice;
    if (d.choice == CERT_ALT_NAME_OTHER_NAME) {
      auto* other = reinterpret_cast<CERT_OTHER_NAME*>(take(sizeof(CERT_OTHER_NAME)));
      other->pszObjId = reinterpret_cast<LPSTR>(take(d.id.size() + 1));
      std::memcpy(other->pszObjId, d.id.c_str(), d.id.size() + 1);
      other->Value.cbData = static_cast<DWORD>(d.value.size());
      other->Value.pbData = take(d.value.size());
      // An empty vector may have a null data pointer, which memcpy must not be given.
      if (!d.value.empty()) std::memcpy(other->Value.pbData, d.value.data(), d.value.size());
      entries[i].pOtherName = other;
    } else {
      auto* text = reinterpret_cast<char16_t*>(take((d.text.size() + 1) * sizeof(char16_t)));
      std::memcpy(text, d.text.c_str(), (d.text.size() + 1) * sizeof(char16_t));
      // The text pointers share one union, so this assignment also sets the e-mail and URL
      // members.
      entries[i].pwszDNSName = text;
    }
  }
  *infoSize = static_cast<DWORD>(needed);
  return TRUE;
}
