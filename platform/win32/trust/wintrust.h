// WinVerifyTrust: whether a file carries a trusted signature.
//
// The action known is WINTRUST_ACTION_GENERIC_VERIFY_V2 on a file
// (WTD_CHOICE_FILE); any other action answers TRUST_E_PROVIDER_UNKNOWN,
// another choice TRUST_E_SUBJECT_FORM_UNKNOWN.
//
// A signed file of this system is its content followed by a signature
// block: a DER CMS SignedData whose signature covers the content (detached;
// the signer's certificate, and any intermediate ones, carried in it), then
// the block's length as 4 bytes little-endian, then the 4 bytes "TSIG".
// The file is trusted (0) when
// - the signature verifies over the content with one signer,
// - the signer's certificate chains to a certificate of a "ROOT" store
//   (the local machine's or the current user's), each certificate within
//   its validity at the time of the check,
// - the signer's certificate is for code signing (its extended key usage
//   names code signing), and
// - the signer's certificate is one of a "TrustedPublisher" store (the
//   local machine's or the current user's): the system runs code of the
//   publishers its administrator trusts, not of anyone with a certificate.
// Otherwise: TRUST_E_NOSIGNATURE (no signature block), TRUST_E_BAD_DIGEST
// (the signature does not cover the content as it is), CERT_E_UNTRUSTEDROOT
// (no chain to a root), CERT_E_EXPIRED (a certificate outside its
// validity), CERT_E_WRONG_USAGE (not for code signing),
// TRUST_E_SUBJECT_NOT_TRUSTED (not a trusted publisher), TRUST_E_NOSIGNATURE
// also for a file that cannot be read.
//
// Revocation is not checked (the machine has no revocation lists); the UI
// choice is not used (nothing is shown).
#pragma once

#include <cstddef>

#include "platform/win32/base/guid.h"
#include "platform/win32/base/wide_strings.h"
#include "platform/win32/base/win_types.h"

// {00AAC56B-CD44-11D0-8CC2-00C04FC295EE}
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};
// {189A3842-3041-11D1-85E1-00C04FC295EE}: verifies a certificate, not a
// signed file; not known here.
inline constexpr GUID WINTRUST_ACTION_GENERIC_CERT_VERIFY = {
    0x189A3842, 0x3041, 0x11D1, {0x85, 0xE1, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

inline constexpr DWORD WTD_UI_ALL = 1;
inline constexpr DWORD WTD_UI_NONE = 2;
inline constexpr DWORD WTD_UI_NOBAD = 3;
inline constexpr DWORD WTD_UI_NOGOOD = 4;
inline constexpr DWORD WTD_REVOKE_NONE = 0;
inline constexpr DWORD WTD_REVOKE_WHOLECHAIN = 1;
inline constexpr DWORD WTD_CHOICE_FILE = 1;
inline constexpr DWORD WTD_STATEACTION_IGNORE = 0;

inline constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001);
inline constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003);
inline constexpr LONG TRUST_E_SUBJECT_NOT_TRUSTED = static_cast<LONG>(0x800B0004);
inline constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100);
inline constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101);
inline constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109);
inline constexpr LONG CERT_E_WRONG_USAGE = static_cast<LONG>(0x800B0110);
inline constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010);

struct WINTRUST_FILE_INFO {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  GUID* pgKnownSubject;
};

struct WINTRUST_DATA {
  DWORD cbStruct;
  void* pPolicyCallbackData;
  void* pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    WINTRUST_FILE_INFO* pFile;
    void* pOther;
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
};
// The 32-bit layout of the records.
static_assert(sizeof(void*) != 4 || sizeof(WINTRUST_DATA) == 44);
static_assert(sizeof(void*) != 4 || sizeof(WINTRUST_FILE_INFO) == 16);

// The file path is a Win32 path (files.h).
LONG WinVerifyTrust(HWND window, GUID* action, void* data);

// The trailer of a signature block.
inline constexpr char kSignatureBlockTag[4] = {'T', 'S', 'I', 'G'};
