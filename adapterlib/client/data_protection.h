// The per-user data protection for secrets the library keeps at rest:
// AES-256-GCM under a key of the current user, kept in a file only that
// user can read (0600, in a 0700 folder of the machine root), made on
// first use. A blob unprotects only with the same key and additional data,
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tamsolib {

inline constexpr size_t kProtectionNonceBytes = 12;
inline constexpr size_t kProtectionTagBytes = 16;
inline constexpr size_t kProtectionOverhead = kProtectionNonceBytes + kProtectionTagBytes;

// Writes nonce, cipher text and tag (length + kProtectionOverhead bytes)
// into `out`; false when the user's key cannot be had (nothing written).
bool ProtectUserData(const uint8_t* plain, size_t length, const uint8_t* extra, size_t extraLength, uint8_t* out);
// The reverse; false (and `plain` zeroed) for a blob changed, made for
// other additional data, or under another key.
bool UnprotectUserData(const uint8_t* blob, size_t length, const uint8_t* extra, size_t extraLength, uint8_t* plain);

// The key file of the current user ("" without a machine root).
std::string UserProtectionKeyPath();

}  // namespace tamsolib
