// The TLS 1.0 key schedule and the public-key work of the client, on
// OpenSSL's libcrypto: the PRF, the master secret and Finished verify data,
// key expansion and RC4/HMAC record protection, the RSA encryption of the
// pre-master secret, the CertificateVerify signature and the server
// certificate check against the configured trust anchors only.
#include "supplicant/tls/eap_tls.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

// One supported cipher suite. macLength serves as both the HMAC key size and the size of the tag
// appended to a record; keyLength is the RC4 key size in bytes.
struct Suite {
  uint16_t id;
  const EVP_MD* (*mac)();
  uint32_t macLength;
  uint32_t keyLength;
};
const Suite kSuites[] = {
    {TLS_RSA_WITH_RC4_128_MD5, EVP_md5, 16, 16},
    {TLS_RSA_WITH_RC4_128_SHA, EVP_sha1, 20, 16},
};

// The two id bytes are in network order, so 00 05 gives 0x0005 and finds the SHA-1 row. A suite
// not in the table gives null, which callers must test before using the result.
const Suite* FindSuite(const uint8_t id[2]) {
  uint16_t value = static_cast<uint16_t>(id[0] << 8 | id[1]);
  for (const Suite& s : kSuites) {
    if (s.id == value) return &s;
  }
  return nullptr;
}

// P_hash of RFC 2246 5, XORed into out.
bool PHash(const EVP_MD* md, const uint8_t* secret, uint32_t secretLength, const std::vector<uint8_t>& seed, uint8_t* out,
           uint32_t outLength) {
  unsigned int size = static_cast<unsigned int>(EVP_MD_get_size(md));
  std::vector<uint8_t> a(EVP_MAX_MD_SIZE), block(EVP_MAX_MD_SIZE);
  unsigned int aLength = 0;
  // This first HMAC, over the seed alone, gives A(1); the loop then derives each output block from
  // the current A value followed by the seed.
  if (!HMAC(md, secret, static_cast<int>(secretLength), seed.data(), seed.size(), a.data(), &aLength)) return false;
  for (uint32_t done = 0; done < outLength;) {
    std::vector<uint8_t> input(a.begin(), a.begin() + aLength);
    input.insert(input.end(), seed.begin(), seed.end());
    unsigned int blockLength = 0;
    if (!HMAC(md, secret, static_cast<int>(secretLength), input.data(), input.size(), block.data(), &blockLength))
      return false;
    // The XOR lets two hash streams share one buffer, so the caller must zero it before the first.
    // The last block is cut to fit: for 72 bytes MD5 runs five blocks and uses 8 bytes of the
    // fifth, while SHA-1 runs four and uses 12 of the fourth.
    for (unsigned int i = 0; i < size && done < outLength; ++i) out[done++] ^= block[i];
    // Steps A(i) to A(i+1) in place. This has to follow the block computation above, which still
    // needs the old value.
    if (!HMAC(md, secret, static_cast<int>(secretLength), a.data(), aLength, a.data(), &aLength)) return false;
  }
  return true;
}

// RC4 is its own inverse, so this one function both protects and opens records. Each call starts a
// new context and therefore the keystream from its beginning, which fits only the first record
// under a key. The fetch asks for the legacy provider; if that is not available the result is
// false.
bool Rc4(const uint8_t* key, uint32_t keyLength, const uint8_t* in, uint32_t length, uint8_t* out) {
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", "provider=legacy");
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int outLength = 0;
  // The cipher is set first without a key, because the key length must be settled before the key
  // bytes are read.
  bool ok = rc4 && ctx && EVP_EncryptInit_ex2(ctx, rc4, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(keyLength)) == 1 &&
            EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr) == 1 &&
            EVP_EncryptUpdate(ctx, out, &outLength, in, static_cast<int>(length)) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(rc4);
  return ok;
}

// HMAC over the sequence number 0, the record header with the given length and the data.
bool RecordMac(const Suite& suite, const uint8_t* secret, const uint8_t header[3], uint32_t length, const uint8_t* data,
               uint8_t* mac) {
  std::vector<uint8_t> input(8, 0);
  input.insert(input.end(), header, header + 3);
  // The length authenticated here is that of the plaintext, not the one in a protected record's
  // header, which also counts the tag. That is why only three header bytes are taken and the
  // length is passed separately.
  input.push_back(static_cast<uint8_t>(length >> 8));
  input.push_back(static_cast<uint8_t>(length));
  input.insert(input.end(), data, data + length);
  unsigned int macLength = 0;
  return HMAC(suite.mac(), secret, static_cast<int>(suite.macLength), input.data(), input.size(), mac, &macLength);
}

// Key expansion and the RFC 2716 key material; the master secret is known.
const Suite* ExpandKeys(EapTlsSession* s) {
  const Suite* suite = FindSuite(s->cipherSuite);
  if (!suite) {
    char text[80];
    std::snprintf(text, sizeof text, "Unsupported cipher used\nRequire cipher suit %x", s->cipherSuite[0] << 8 | s->cipherSuite[1]);
    show_notice(text, "eapcrypt_build_data_record");
    std::printf("Unsupported cipher used\n");
    return nullptr;
  }
  uint8_t seed[64];
  std::memcpy(seed, s->serverRandom, 32);
  std::memcpy(seed + 32, s->clientRandom, 32);
  // The block is laid out as client MAC secret, server MAC secret, client key, server key. It is
  // 64 bytes for the MD5 suite and 72 for SHA-1, where the parts start at 0, 20, 40 and 56.
  s->keyBlock.assign(2 * (suite->macLength + suite->keyLength), 0);
  if (tls_prf(s->masterSecret, 48, "key expansion", 13, seed, 64, s->keyBlock.data(),
              static_cast<uint32_t>(s->keyBlock.size())) != 0)
    return nullptr;
  // The order of the randoms is swapped: key expansion takes the server's first, the EAP key
  // material the client's first. Mixing them up yields keys the peer does not share.
  std::memcpy(seed, s->clientRandom, 32);
  std::memcpy(seed + 32, s->serverRandom, 32);
  // The material is filled in while the client's record is being built, before the server's record
  // can be opened, so its presence does not show that the handshake was verified.
  if (tls_prf(s->masterSecret, 48, "client EAP encryption", 21, seed, 64, s->eapKeyMaterial, 128) != 0) return nullptr;
  return suite;
}

}  // namespace

// The secret is split into two halves, one keying the MD5 stream and one the SHA-1 stream, and the
// streams are XORed together. A 48-byte secret gives 24 and 24; an odd length of 5 gives 3 and 3,
// sharing the middle byte. labelLength excludes the terminator. out is zeroed before the secret is
// read, so the two must not overlap. Returns 0, or -1 with out not usable.
int tls_prf(const uint8_t* secret, uint32_t secretLength, const char* label, uint32_t labelLength, const uint8_t* seed,
            uint32_t seedLength, uint8_t* out, uint32_t outLength) {
  std::vector<uint8_t> labelSeed(label, label + labelLength);
  labelSeed.insert(labelSeed.end(), seed, seed + seedLength);
  uint32_t half = (secretLength + 1) / 2;
  std::memset(out, 0, outLength);
  bool ok = PHash(EVP_md5(), secret, half, labelSeed, out, outLength) &&
            PHash(EVP_sha1(), secret + (secretLength - half), half, labelSeed, out, outLength);
  return ok ? 0 : -1;
}

// Hashes handshakeMessages as it stands at the moment of the call, so the result depends on which
// messages were added before. The 36-byte seed is the MD5 digest (16) followed by SHA-1 (20). The
// master secret must already be set.
int create_verify_data(EapTlsSession* s, const char* label, uint8_t out[12]) {
  uint8_t digests[36];
  unsigned int n = 0;
  if (EVP_Digest(s->handshakeMessages.data(), s->handshakeMessages.size(), digests, &n, EVP_md5(), nullptr) != 1 ||
      EVP_Digest(s->handshakeMessages.data(), s->handshakeMessages.size(), digests + 16, &n, EVP_sha1(), nullptr) != 1)
    return -1;
  return tls_prf(s->masterSecret, 48, label, static_cast<uint32_t>(std::strlen(label)), digests, 36, out, 12);
}

int eapcrypt_encrypt_data(const std::vector<uint8_t>& certificate, const uint8_t* data, uint32_t length,
                          std::vector<uint8_t>* out) {
  // d2i_X509 advances the pointer it is given, so it gets a copy.
  const unsigned char* p = certificate.data();
  X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
  if (!x509) {
    std::printf("Failed to get certificate\n");
    return -1;
  }
  // The key is borrowed from the certificate, so the certificate is freed only after the
  // encryption is done.
  EVP_PKEY* key = X509_get0_pubkey(x509);
  int result = -1;
  if (!key) {
    std::printf("Failed to retrieve key from certificate\n");
  } else if (!EVP_PKEY_is_a(key, "RSA")) {
    std::printf("Server cert was not RSA type\n");
  } else {
    // Sized by the key: any RSA key size the server has.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t outLength = static_cast<size_t>(EVP_PKEY_get_size(key));
    out->assign(outLength, 0);
    // outLength goes in as the buffer's capacity and comes back as the bytes written. PKCS #1
    // padding needs at least 11 bytes, so data may be at most the key size less 11: 245 bytes for
    // a 2048-bit key.
    if (ctx && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(ctx, out->data(), &outLength, data, length) == 1) {
      out->resize(outLength);
      result = 0;
    }
    EVP_PKEY_CTX_free(ctx);
  }
  X509_free(x509);
  return result;
}

int eapcrypt_sign_data(const char* keyPath, const uint8_t* data, uint32_t length, std::vector<uint8_t>* signature,
                       const char* passPhrase) {
  FILE* file = std::fopen(keyPath, "r");
  if (!file) {
    std::printf("Could not open Private key file\n");
    return -1;
  }
  // With no callback, OpenSSL takes the last argument as the pass phrase text. A null there would
  // make it prompt on the terminal, so a null passPhrase is replaced with a non-null string.
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, const_cast<char*>(passPhrase ? passPhrase : ""));
  std::fclose(file);
  if (!key || !EVP_PKEY_is_a(key, "RSA")) {
    std::printf("Could not read private key from file\n");
    EVP_PKEY_free(key);
    return -1;
  }
  // MD5 followed by SHA-1 of the data, signed raw with PKCS #1 padding.
  uint8_t digests[36];
  unsigned int n = 0;
  int result = -1;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t signatureLength = static_cast<size_t>(EVP_PKEY_get_size(key));
  signature->assign(signatureLength, 0);
  // With the combined MD5-SHA1 digest type, OpenSSL signs the 36 bytes without an algorithm
  // identifier in front, as TLS 1.0 expects. Padding and digest type can be set only after the
  // sign operation is initialised.
  if (EVP_Digest(data, length, digests, &n, EVP_md5(), nullptr) == 1 &&
      EVP_Digest(data, length, digests + 16, &n, EVP_sha1(), nullptr) == 1 && ctx && EVP_PKEY_sign_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_CTX_set_signature_md(ctx, EVP_md5_sha1()) == 1 &&
      EVP_PKEY_sign(ctx, signature->data(), &signatureLength, digests, 36) == 1) {
    signature->resize(signatureLength);
    result = 0;
  } else {
    std::printf("RSA_sign could not sign data\n");
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return result;
}

namespace {

// True when the certificate carries an extended key usage that names TLS
// server authentication; a certificate without the extension names none.
bool NamesServerAuthentication(X509* certificate) {
  // The flag has to be tested first: for a certificate without the extension, OpenSSL reports the
  // usage with all bits set, which would pass the second test.
  return (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0 &&
         (X509_get_extended_key_usage(certificate) & XKU_SSL_SERVER) != 0;
}

}  // namespace

// Returns 0 only if the first certificate of the chain verifies up to an anchor in the rootPath
// file for the TLS server purpose. The other certificates merely help to build the path and gain
// no trust by being sent. An empty chain, an unreadable anchor file or an undecodable first
// certificate gives -1.
int eapcrypt_verify_cert(const std::vector<std::vector<uint8_t>>& chain, const char* rootPath, const char* serverName) {
  if (chain.empty()) return -1;
  // Trust only the configured anchors: no default certificate directory.
  X509_STORE* store = X509_STORE_new();
  STACK_OF(X509)* intermediates = sk_X509_new_null();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509* leaf = nullptr;
  int result = -1;
  if (store && intermediates && ctx && X509_STORE_load_file(store, rootPath) == 1) {
    for (size_t i = 0; i < chain.size(); ++i) {
      const unsigned char* p = chain[i].data();
      X509* cert = d2i_X509(nullptr, &p, static_cast<long>(chain[i].size()));
      // A certificate that does not decode ends the loop; those read before it are still used, and
      // without a leaf the check fails.
      if (!cert) break;
      if (i == 0) leaf = cert;
      else sk_X509_push(intermediates, cert);
    }
    if (leaf && X509_STORE_CTX_init(ctx, store, leaf, intermediates) == 1) {
      X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
      X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
      if (serverName && *serverName) X509_VERIFY_PARAM_set1_host(param, serverName, 0);
      // The call can return negative values as well as 0, so only exactly 1 counts as verified.
      if (X509_verify_cert(ctx) != 1) {
        std::printf("(EAPTLS) Server certificate refused: %s\n",
                    X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx)));
      } else if ((!serverName || !*serverName) && !NamesServerAuthentication(leaf)) {
        // Without a name to check, the usage is what tells the
        // authentication server's certificate from any other the CA
        // issued (a user's client certificate among them).
        std::printf("(EAPTLS) Server certificate refused: it is not made for server authentication\n");
      } else {
        result = 0;
      }
    }
  } else {
    std::printf("(EAPTLS) Cannot load the trusted certificates '%s'\n", rootPath);
  }
  // The leaf was never put on the intermediates stack, so it is freed on its own. These functions
  // accept null, so the failure paths can share this cleanup.
  X509_free(leaf);
  sk_X509_pop_free(intermediates, X509_free);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  // Failed loads or decodes leave entries in the thread's OpenSSL error queue, which a later
  // caller could mistake for its own.
  ERR_clear_error();
  return result;
}

// Derives the keys, then appends a MAC to the record's content and encrypts both. The cipher
// suite, master secret and both randoms must be set beforehand. With SHA-1, a 21-byte record holds
// 16 bytes of content, which become 36 protected bytes and a 41-byte result.
int eapcrypt_build_data_record(EapTlsSession* s, const uint8_t* record, uint32_t length, std::vector<uint8_t>* out) {
  const Suite* suite = ExpandKeys(s);
  if (!suite || length < 5) return -1;
  const uint8_t* clientMac = s->keyBlock.data();
  const uint8_t* clientKey = clientMac + 2 * suite->macLength;
  uint32_t fragment = length - 5;
  std::vector<uint8_t> plain(record + 5, record + length);
  plain.resize(fragment + suite->macLength);
  // The MAC is computed over the plaintext and written behind it, so it must come before the
  // encryption.
  if (!RecordMac(*suite, clientMac, record, fragment, record + 5, plain.data() + fragment)) return -1;
  // Type and version are kept, but the length is written anew because it now includes the MAC.
  out->assign(record, record + 3);
  uint32_t protectedLength = fragment + suite->macLength;
  out->push_back(static_cast<uint8_t>(protectedLength >> 8));
  out->push_back(static_cast<uint8_t>(protectedLength));
  out->resize(5 + protectedLength);
  bool ok = Rc4(clientKey, suite->keyLength, plain.data(), protectedLength, out->data() + 5);
  OPENSSL_cleanse(plain.data(), plain.size());
  return ok ? 0 : -1;
}

// Uses the key block that eapcrypt_build_data_record left in the session, so that must have run
// first; a block of the wrong size is refused. The minimum length keeps the subtraction of the MAC
// size below from wrapping.
int eapcrypt_open_server_record(EapTlsSession* s, const uint8_t* record, uint32_t length, std::vector<uint8_t>* out) {
  const Suite* suite = FindSuite(s->cipherSuite);
  if (!suite || s->keyBlock.size() != 2 * (suite->macLength + suite->keyLength) || length < 5 + suite->macLength)
    return -1;
  const uint8_t* serverMac = s->keyBlock.data() + suite->macLength;
  const uint8_t* serverKey = s->keyBlock.data() + 2 * suite->macLength + suite->keyLength;
  uint32_t protectedLength = length - 5;
  std::vector<uint8_t> plain(protectedLength);
  if (!Rc4(serverKey, suite->keyLength, record + 5, protectedLength, plain.data())) return -1;
  uint32_t plainLength = protectedLength - suite->macLength;
  uint8_t mac[EVP_MAX_MD_SIZE];
  // The comparison takes the same time wherever the bytes differ. The plaintext reaches out only
  // after the MAC has matched.
  if (!RecordMac(*suite, serverMac, record, plainLength, plain.data(), mac) ||
      CRYPTO_memcmp(mac, plain.data() + plainLength, suite->macLength) != 0) {
    std::printf("(EAPTLS) Bad record MAC on the server's record\n");
    return -1;
  }
  out->assign(plain.begin(), plain.begin() + plainLength);
  return 0;
}
