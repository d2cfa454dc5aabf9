// The user certificates that 802.1X profiles name: the usable certificates
// (valid now, with a private key) of the current user's and the local
// machine's personal stores as a sorted list, and the SDK's reference text
// for one of them.
#pragma once

#include <cstdint>
#include <string>

namespace tamsolib {

// A list node; the texts and the thumbprint are allocations of their own.
struct UserCertEntry {
  UserCertEntry* next;   // null in the last
  char* certName;        // the subject's display name
  char* issuerName;      // the issuer's display name, or empty
  uint32_t thumbprintSize;
  uint8_t* thumbprint;   // SHA-1
  int storeFlag;         // 0 the current user's store, 1 the local machine's
};

// A new list, sorted by certificate name and then issuer name; null, after
// telling the user, when there is none. The caller owns the list
// (ZX_FreeUserCertList).
UserCertEntry* ZX_GetUserCertList();
void ZX_FreeUserCertList(UserCertEntry* first);

// The SDK's reference text for the entry into text (capacity bytes with
// its NUL): 1 on success or for a null entry (the text then empty), 0,
// after telling the user, when the SDK fails.
int ZX_CertUrlWin32String(const UserCertEntry* entry, char* text, uint32_t capacity);

// The SDK's reference of the join's client certificate, without a message
// box (a join may be the automatic connection's): the usable certificate
// of that SHA-1 thumbprint, else the one named `name`; empty when there
// is none.
std::string FindClientCertificate(const uint8_t* thumbprint, uint32_t size, const std::string& name);
// The SDK's reference of the trusted root of that thumbprint in the
// user's or the machine's "ROOT" store; empty when neither has it.
std::string FindTrustedRoot(const uint8_t* thumbprint, uint32_t size);

}  // namespace tamsolib
