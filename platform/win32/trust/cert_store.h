// The certificate store calls over the machine's system stores. A system
// store of the current user is the folder <machine root>/certificates/
// current_user/<store name>, one of the local machine
// <machine root>/certificates/local_machine/<store name>; each certificate
// is a PEM file "<name>.pem" there, and a private key "<name>.key" beside
// it gives the certificate the key-provider property. Store names are one
// folder name (no separators, not "." or "..").
//
// Certificates are enumerated in the order of their file names. A context
// stays valid until it is freed or passed back to the enumeration.
#pragma once

#include "platform/win32/registry/registry.h"
#include "platform/win32/base/win_types.h"

typedef void* HCERTSTORE;

struct CERT_EXTENSION;
// What of a certificate the contexts show: its validity and its
// extensions (each with its object identifier in dotted form and its DER
// value), valid as long as the context is.
struct CERT_INFO {
  FILETIME NotBefore;
  FILETIME NotAfter;
  DWORD cExtension;
  CERT_EXTENSION* rgExtension;
};
typedef CERT_INFO* PCERT_INFO;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;  // DER
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  HCERTSTORE hCertStore;
};
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

// CertOpenStore: the system-store provider, its locations and flags.
#define CERT_STORE_PROV_SYSTEM_A (reinterpret_cast<LPCSTR>(9))
inline constexpr DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000;
inline constexpr DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;
inline constexpr DWORD CERT_STORE_READONLY_FLAG = 0x00008000;
inline constexpr DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x00004000;

// Context properties.
inline constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
inline constexpr DWORD CERT_FRIENDLY_NAME_PROP_ID = 11;
inline constexpr DWORD CERT_SHA1_HASH_PROP_ID = 3;
inline constexpr DWORD CERT_HASH_PROP_ID = CERT_SHA1_HASH_PROP_ID;

// CertGetNameString types and flags.
inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_FRIENDLY_DISPLAY_TYPE = 5;
inline constexpr DWORD CERT_NAME_UPN_TYPE = 8;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

inline constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004;
inline constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;

struct CRYPT_DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
typedef CRYPT_DATA_BLOB CRYPT_HASH_BLOB;
typedef CRYPT_DATA_BLOB CRYPT_OBJID_BLOB;

// CertFindCertificateInStore: only the search by SHA-1 thumbprint.
inline constexpr DWORD CERT_FIND_SHA1_HASH = 0x00010000;

// One extension of a certificate (CertFindExtension).
struct CERT_EXTENSION {
  LPSTR pszObjId;
  BOOL fCritical;
  CRYPT_OBJID_BLOB Value;
};
typedef CERT_EXTENSION* PCERT_EXTENSION;
inline constexpr char szOID_SUBJECT_ALT_NAME2[] = "2.5.29.17";

// CryptDecodeObject of X509_ALTERNATE_NAME: the general names of a
// subjectAltName value. An other-name keeps its type's identifier and the
// DER of its value (tag, length, contents); the text kinds their text.
#define X509_ALTERNATE_NAME (reinterpret_cast<LPCSTR>(12))
inline constexpr DWORD CERT_ALT_NAME_OTHER_NAME = 1;
inline constexpr DWORD CERT_ALT_NAME_RFC822_NAME = 2;
inline constexpr DWORD CERT_ALT_NAME_DNS_NAME = 3;
inline constexpr DWORD CERT_ALT_NAME_URL = 7;
struct CERT_OTHER_NAME {
  LPSTR pszObjId;
  CRYPT_OBJID_BLOB Value;
};
struct CERT_ALT_NAME_ENTRY {
  DWORD dwAltNameChoice;
  union {
    CERT_OTHER_NAME* pOtherName;
    const char16_t* pwszRfc822Name;
    const char16_t* pwszDNSName;
    const char16_t* pwszURL;
  };
};
struct CERT_ALT_NAME_INFO {
  DWORD cAltEntry;
  CERT_ALT_NAME_ENTRY* rgAltEntry;
};

// Only the system-store provider (the location in the flags, the store
// name in `parameter`). A store that does not exist is made, or opened
// empty with CERT_STORE_READONLY_FLAG; NULL with ERROR_FILE_NOT_FOUND for
// one that does not exist under CERT_STORE_OPEN_EXISTING_FLAG,
// ERROR_ACCESS_DENIED when its folder cannot be one, ERROR_INVALID_PARAMETER
// for another provider or a bad name.
HCERTSTORE CertOpenStore(LPCSTR provider, DWORD encodingType, ULONG_PTR cryptProvider, DWORD flags,
                         const void* parameter);
// The current user's system store of that name.
HCERTSTORE CertOpenSystemStoreA(ULONG_PTR cryptProvider, LPCSTR storeName);
#define CertOpenSystemStore CertOpenSystemStoreA
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);

// The certificate after `previous` (NULL: the first), which is freed; NULL
// with CRYPT_E_NOT_FOUND after the last. A file that does not read as a
// certificate is passed over.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
// A context is counted: each duplicate needs a free of its own, and the
// last free releases it. A pointer this layer did not hand out (or one
// already released) is refused: NULL, FALSE with ERROR_INVALID_PARAMETER.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);

// CERT_KEY_PROV_INFO_PROP_ID (the key file's name, when there is a key),
// CERT_SHA1_HASH_PROP_ID (20 bytes) and CERT_FRIENDLY_NAME_PROP_ID (the
// alias a trusted certificate's PEM carries, UTF-16 with its NUL). Without the property: FALSE with
// CRYPT_E_NOT_FOUND; a buffer too small: FALSE with ERROR_MORE_DATA and
// *size the size needed; data NULL: TRUE with the size.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propertyId, void* data, DWORD* size);

// The subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) display name:
// its common name, else its organisational unit, organisation or e-mail
// address, else empty. Returns the characters written with the NUL
// (size 0: the size needed); an empty name is 1.
DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, void* typeParameter, LPSTR name,
                         DWORD size);
#define CertGetNameString CertGetNameStringA
// CERT_NAME_UPN_TYPE: the user principal name (the subjectAltName's
// other-name of type 1.3.6.1.4.1.311.20.2.3), empty without one.

// The first certificate after `previous` (NULL: from the start; freed)
// whose SHA-1 thumbprint is the CRYPT_HASH_BLOB `parameter`; NULL with
// CRYPT_E_NOT_FOUND when none is. Other find types: NULL with
// ERROR_INVALID_PARAMETER.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encodingType, DWORD findFlags, DWORD findType,
                                          const void* parameter, PCCERT_CONTEXT previous);

// The extension of that identifier among `extensions` (a certificate's
// pCertInfo->rgExtension), or NULL.
PCERT_EXTENSION CertFindExtension(LPCSTR objectId, DWORD count, CERT_EXTENSION* extensions);

// X509_ALTERNATE_NAME only: the CERT_ALT_NAME_INFO and what it points at,
// in the one buffer (size rules as for the properties above); FALSE with
// CRYPT_E_ASN1_BADTAG for bytes that are not such a value.
BOOL CryptDecodeObject(DWORD encodingType, LPCSTR structType, const BYTE* encoded, DWORD encodedSize, DWORD flags,
                       void* info, DWORD* infoSize);

// -1 before NotBefore, 1 after NotAfter, else 0; the time NULL is now.
LONG CertVerifyTimeValidity(const FILETIME* time, PCERT_INFO info);
