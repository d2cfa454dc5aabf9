// OpenSSL libcrypto as the independent oracle of the cipher tests and the
// benchmarks: RC4 (legacy provider), AES-ECB of every key size and
// AES-128-CCM with an 8-byte tag and L = 2, all through EVP.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace openssl_oracle {

// RC4 lives in the legacy provider; loading a provider by hand stops the
// default one from loading by itself, so both are loaded once, and unloaded
// at exit so that the leak checker sees nothing left behind.
inline void LoadProviders() {
  struct Providers {
    Providers()
        : legacy(OSSL_PROVIDER_load(nullptr, "legacy")),
          standard(OSSL_PROVIDER_load(nullptr, "default")) {
      if (!legacy || !standard) throw std::runtime_error("OpenSSL providers not available");
    }
    ~Providers() {
      OSSL_PROVIDER_unload(standard);
      OSSL_PROVIDER_unload(legacy);
    }
    OSSL_PROVIDER* legacy;
    OSSL_PROVIDER* standard;
  };
  static const Providers providers;
}

class CipherContext {
 public:
  CipherContext() : ctx_(EVP_CIPHER_CTX_new()) {
    if (!ctx_) throw std::runtime_error("EVP_CIPHER_CTX_new");
  }
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx_); }
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;
  EVP_CIPHER_CTX* get() const { return ctx_; }

 private:
  EVP_CIPHER_CTX* ctx_;
};

inline void Check(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(what);
}

// RC4 keystream XORed into `length` bytes with a key of `keyLength` bytes.
inline void Rc4(const uint8_t* key, size_t keyLength, const uint8_t* in, uint8_t* out,
                size_t length) {
  LoadProviders();
  CipherContext c;
  Check(EVP_EncryptInit_ex(c.get(), EVP_rc4(), nullptr, nullptr, nullptr), "rc4 init");
  Check(EVP_CIPHER_CTX_set_key_length(c.get(), static_cast<int>(keyLength)), "rc4 key length");
  Check(EVP_EncryptInit_ex(c.get(), nullptr, nullptr, key, nullptr), "rc4 key");
  int n = 0;
  Check(EVP_EncryptUpdate(c.get(), out, &n, in, static_cast<int>(length)), "rc4 update");
}

inline const EVP_CIPHER* AesEcb(unsigned keyBits) {
  switch (keyBits) {
    case 128: return EVP_aes_128_ecb();
    case 192: return EVP_aes_192_ecb();
    case 256: return EVP_aes_256_ecb();
  }
  throw std::invalid_argument("AES key size");
}

// AES-ECB over whole blocks, no padding, in either direction.
inline void AesEcbCrypt(const uint8_t* key, unsigned keyBits, bool encrypt, const uint8_t* in,
                        uint8_t* out, size_t length) {
  CipherContext c;
  Check(EVP_CipherInit_ex(c.get(), AesEcb(keyBits), nullptr, key, nullptr, encrypt ? 1 : 0),
        "ecb init");
  EVP_CIPHER_CTX_set_padding(c.get(), 0);
  int n = 0;
  Check(EVP_CipherUpdate(c.get(), out, &n, in, static_cast<int>(length)), "ecb update");
}

constexpr int kCcmTagLength = 8;
constexpr int kCcmNonceLength = 13;  // L = 2

inline const EVP_CIPHER* AesCcm(unsigned keyBits) {
  return keyBits == 256 ? EVP_aes_256_ccm() : keyBits == 192 ? EVP_aes_192_ccm() : EVP_aes_128_ccm();
}

// AES-CCM seal (AES-128 unless `keyBits` says otherwise): ciphertext into
// `out`, the 8-byte tag into `tag`.
inline void CcmSeal(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad,
                    size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                    uint8_t* tag, unsigned keyBits = 128) {
  CipherContext c;
  int n = 0;
  Check(EVP_EncryptInit_ex(c.get(), AesCcm(keyBits), nullptr, nullptr, nullptr), "ccm init");
  Check(EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_IVLEN, kCcmNonceLength, nullptr), "ivlen");
  Check(EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, kCcmTagLength, nullptr), "taglen");
  Check(EVP_EncryptInit_ex(c.get(), nullptr, nullptr, key, nonce), "ccm key");
  Check(EVP_EncryptUpdate(c.get(), nullptr, &n, nullptr, static_cast<int>(length)), "ccm len");
  if (aadLength)
    Check(EVP_EncryptUpdate(c.get(), nullptr, &n, aad, static_cast<int>(aadLength)), "ccm aad");
  // Zero data bytes still need non-null pointers, or the call reads as a length set.
  uint8_t scratch[1] = {};
  Check(EVP_EncryptUpdate(c.get(), length ? out : scratch, &n, length ? in : scratch,
                          static_cast<int>(length)), "ccm data");
  Check(EVP_EncryptFinal_ex(c.get(), scratch, &n), "ccm final");
  Check(EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_GET_TAG, kCcmTagLength, tag), "ccm tag");
}

// AES-128-CCM open: true when the tag verifies (plaintext in `out`).
inline bool CcmOpen(const uint8_t* key, const uint8_t* nonce, const uint8_t* aad,
                    size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                    const uint8_t* tag) {
  CipherContext c;
  int n = 0;
  Check(EVP_DecryptInit_ex(c.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr), "ccm init");
  Check(EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_IVLEN, kCcmNonceLength, nullptr), "ivlen");
  Check(EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_AEAD_SET_TAG, kCcmTagLength,
                            const_cast<uint8_t*>(tag)), "tag");
  Check(EVP_DecryptInit_ex(c.get(), nullptr, nullptr, key, nonce), "ccm key");
  Check(EVP_DecryptUpdate(c.get(), nullptr, &n, nullptr, static_cast<int>(length)), "ccm len");
  if (aadLength)
    Check(EVP_DecryptUpdate(c.get(), nullptr, &n, aad, static_cast<int>(aadLength)), "ccm aad");
  // For CCM the data update is where the tag is checked.
  uint8_t scratch[1] = {};
  return EVP_DecryptUpdate(c.get(), length ? out : scratch, &n, length ? in : scratch,
                           static_cast<int>(length)) == 1;
}

}  // namespace openssl_oracle
