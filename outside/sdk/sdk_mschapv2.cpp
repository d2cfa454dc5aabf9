// MS-CHAP-V2's computations and its EAP packets (sdk_mschapv2.h).
#include "outside/sdk/sdk_mschapv2.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace acsdk::mschapv2 {
namespace {

constexpr uint8_t kOpChallenge = 1, kOpResponse = 2, kOpSuccess = 3, kOpFailure = 4;
constexpr size_t kHeader = 4;  // op-code, MS-CHAPv2-ID, MS-Length
constexpr size_t kNameMax = 256;

// A library context with the default and the legacy providers, made once.
OSSL_LIB_CTX* Context() {
  static OSSL_LIB_CTX* context = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (!c) return;
    if (!OSSL_PROVIDER_load(c, "default") || !OSSL_PROVIDER_load(c, "legacy")) {
      OSSL_LIB_CTX_free(c);
      return;
    }
    context = c;
  });
  return context;
}

bool Digest(const char* name, std::span<const uint8_t> input, uint8_t* out, unsigned expected) {
  OSSL_LIB_CTX* context = Context();
  if (!context) return false;
  EVP_MD* md = EVP_MD_fetch(context, name, nullptr);
  if (!md) return false;
  unsigned size = 0;
  const bool done = EVP_Digest(input.data(), input.size(), out, &size, md, nullptr) == 1 && size == expected;
  EVP_MD_free(md);
  return done;
}

// DesEncrypt: one block under a 7-byte key spread over 8 bytes (the
// parity bits are not looked at by DES).
bool DesEncrypt(const uint8_t block[8], const uint8_t key7[7], uint8_t out[8]) {
  OSSL_LIB_CTX* context = Context();
  if (!context) return false;
  uint8_t key[8];
  key[0] = key7[0];
  for (int i = 1; i < 7; ++i) key[i] = uint8_t(key7[i - 1] << (8 - i) | key7[i] >> i);
  key[7] = uint8_t(key7[6] << 1);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0, tail = 0;
  const bool done = cipher && ctx && EVP_EncryptInit_ex(ctx, cipher, nullptr, key, nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_EncryptUpdate(ctx, out, &length, block, 8) == 1 &&
                    EVP_EncryptFinal_ex(ctx, out + length, &tail) == 1 && length + tail == 8;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  OPENSSL_cleanse(key, sizeof key);
  return done;
}

// ChallengeHash: the first 8 bytes of SHA-1 over both challenges and the name.
bool ChallengeHash(const Challenge& peer, const Challenge& authenticator, std::span<const uint8_t> userName,
                   uint8_t out[8]) {
  std::vector<uint8_t> input(peer.begin(), peer.end());
  input.insert(input.end(), authenticator.begin(), authenticator.end());
  input.insert(input.end(), userName.begin(), userName.end());
  uint8_t hash[20];
  if (!Digest("SHA1", input, hash, 20)) return false;
  std::copy(hash, hash + 8, out);
  return true;
}

}  // namespace

std::optional<std::array<uint8_t, 16>> PasswordHash(std::span<const uint8_t> password) {
  std::vector<uint8_t> wide;
  wide.reserve(password.size() * 2);
  for (uint8_t c : password) {
    wide.push_back(c);
    wide.push_back(0);
  }
  std::array<uint8_t, 16> hash{};
  const bool done = Digest("MD4", wide, hash.data(), 16);
  if (!wide.empty()) OPENSSL_cleanse(wide.data(), wide.size());
  if (!done) return std::nullopt;
  return hash;
}

std::optional<NtResponse> Response(const Challenge& authenticator, const Challenge& peer,
                                   std::span<const uint8_t> userName, std::span<const uint8_t> password) {
  uint8_t challenge[8];
  if (!ChallengeHash(peer, authenticator, userName, challenge)) return std::nullopt;
  auto hash = PasswordHash(password);
  if (!hash) return std::nullopt;
  // ChallengeResponse: the hash padded to 21 bytes, three DES keys.
  uint8_t padded[21] = {};
  std::copy(hash->begin(), hash->end(), padded);
  OPENSSL_cleanse(hash->data(), hash->size());
  NtResponse response{};
  bool done = true;
  for (int i = 0; i < 3 && done; ++i) done = DesEncrypt(challenge, padded + 7 * i, response.data() + 8 * i);
  OPENSSL_cleanse(padded, sizeof padded);
  if (!done) return std::nullopt;
  return response;
}

std::optional<std::string> AuthenticatorResponse(std::span<const uint8_t> password, const NtResponse& response,
                                                 const Challenge& peer, const Challenge& authenticator,
                                                 std::span<const uint8_t> userName) {
  static const char kMagic1[] = "Magic server to client signing constant";
  static const char kMagic2[] = "Pad to make it do more than one iteration";
  auto hash = PasswordHash(password);
  if (!hash) return std::nullopt;
  uint8_t hashHash[16];
  const bool hashed = Digest("MD4", *hash, hashHash, 16);
  OPENSSL_cleanse(hash->data(), hash->size());
  if (!hashed) return std::nullopt;
  std::vector<uint8_t> input(hashHash, hashHash + 16);
  OPENSSL_cleanse(hashHash, sizeof hashHash);
  input.insert(input.end(), response.begin(), response.end());
  input.insert(input.end(), kMagic1, kMagic1 + sizeof kMagic1 - 1);
  uint8_t digest[20];
  const bool first = Digest("SHA1", input, digest, 20);
  OPENSSL_cleanse(input.data(), input.size());
  uint8_t challenge[8];
  if (!first || !ChallengeHash(peer, authenticator, userName, challenge)) return std::nullopt;
  input.assign(digest, digest + 20);
  input.insert(input.end(), challenge, challenge + 8);
  input.insert(input.end(), kMagic2, kMagic2 + sizeof kMagic2 - 1);
  if (!Digest("SHA1", input, digest, 20)) return std::nullopt;
  std::string text = "S=";
  char digits[3];
  for (uint8_t b : digest) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    text += digits;
  }
  return text;
}

std::optional<Request> ParseRequest(std::span<const uint8_t> data) {
  if (data.size() < kHeader) return {};
  Request r;
  r.opCode = data[0];
  if (r.opCode != kOpChallenge && r.opCode != kOpSuccess && r.opCode != kOpFailure) return {};
  r.id = data[1];
  const size_t msLength = size_t(data[2] << 8 | data[3]);
  if (msLength != data.size()) return {};
  if (r.opCode == kOpChallenge) {
    // Value-Size, the challenge, then the authenticator's name.
    if (data.size() < kHeader + 1 + 16 || data[4] != 16) return {};
    std::copy_n(data.begin() + 5, 16, r.challenge.begin());
    if (data.size() - (kHeader + 1 + 16) > kNameMax) return {};
  } else {
    r.message.assign(data.begin() + long(kHeader), data.end());
  }
  return r;
}

std::vector<uint8_t> BuildResponse(uint8_t id, const Challenge& peer, const NtResponse& response,
                                   std::span<const uint8_t> userName) {
  const size_t length = kHeader + 1 + 49 + userName.size();
  std::vector<uint8_t> out = {kOpResponse, id, uint8_t(length >> 8), uint8_t(length & 0xFF), 49};
  out.insert(out.end(), peer.begin(), peer.end());
  out.insert(out.end(), 8, 0);  // reserved
  out.insert(out.end(), response.begin(), response.end());
  out.push_back(0);  // flags
  out.insert(out.end(), userName.begin(), userName.end());
  return out;
}

}  // namespace acsdk::mschapv2
