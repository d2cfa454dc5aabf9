// The TLS 1.0 client's pieces that are judged apart from a peer: the PRF
// against OpenSSL's own TLS1-PRF, and the EAP-TLS reassembly refusals.
#include "supplicant/tls/eap_tls.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// OpenSSL's KDF has no separate label input, so label and seed are joined in that order into one
// seed, as the TLS PRF itself does. The combined MD5-SHA1 digest selects the TLS 1.0 form, which
// XORs an MD5 stream with a SHA-1 stream.
Bytes OpensslPrf(const Bytes& secret, const std::string& label, const Bytes& seed, size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  Bytes labelSeed(label.begin(), label.end());
  labelSeed.insert(labelSeed.end(), seed.begin(), seed.end());
  char digest[] = "MD5-SHA1";
  // The parameters only point at digest, secret and labelSeed, so these must stay alive and
  // unresized until EVP_KDF_derive has run.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<uint8_t*>(secret.data()), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, labelSeed.data(), labelSeed.size()),
      OSSL_PARAM_construct_end(),
  };
  Bytes out(length);
  EXPECT_EQ(EVP_KDF_derive(ctx, out.data(), out.size(), params), 1);
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  return out;
}

// The PRF splits its secret into two halves. 48 bytes give 24 and 24, 47 give two halves of 24
// that share the middle byte, and a single byte serves whole as both. An output of 17 needs one
// full MD5 block and one byte of the next, but only part of a SHA-1 block.
TEST(TlsPrf, EqualsOpensslTls1PrfForOddAndEvenSecretsAndEveryOutputUsed) {
  struct Case {
    size_t secret;
    const char* label;
    size_t seed;
    size_t out;
  } cases[] = {
      {48, "master secret", 64, 48},        {48, "key expansion", 64, 72},
      {48, "client finished", 36, 12},      {48, "client EAP encryption", 64, 128},
      {47, "odd secret", 13, 104},          {1, "one-byte secret", 1, 17},
  };
  for (const Case& c : cases) {
    Bytes secret(c.secret), seed(c.seed);
    // The secret runs 1, 8, 15 and so on, the seed 255, 254 and down. No value repeats within
    // either, so a shifted or swapped byte changes the result.
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(255 - i);
    Bytes ours(c.out);
    ASSERT_EQ(tls_prf(secret.data(), static_cast<uint32_t>(secret.size()), c.label,
                      static_cast<uint32_t>(std::strlen(c.label)), seed.data(), static_cast<uint32_t>(seed.size()),
                      ours.data(), static_cast<uint32_t>(ours.size())),
              0);
    EXPECT_EQ(ours, OpensslPrf(secret, c.label, seed, c.out)) << c.label;
  }
}

// A session put into the HELLO state by hand, so packets reach reassembly without a start packet,
// a configuration file or certificates.
struct TlsEntity {
  EapEntity e;
  TlsEntity() {
    EXPECT_EQ(init_eaptls(nullptr, "net", &e), 0);
    e.tls->state = EAPTLS_HELLO;  // waiting for the server's flight
  }
  // The reply comes from new[] and belongs to the caller, so it is copied and freed here. After a
  // refusal the pointer is null and the length 0, which leaves *reply empty.
  int Feed(const Bytes& data, Bytes* reply) {
    uint8_t* out = nullptr;
    uint32_t n = 0;
    int result = eaptls_decode_packet(data.data(), static_cast<uint32_t>(data.size()), &out, &n, &e);
    reply->assign(out, out + n);
    delete[] out;
    return result;
  }
};

// Each inner list is one packet: flags (0x80 length, 0x40 more), a 4-byte total when the length
// flag is set, then data. In the fourth case 4 bytes are announced and 3 arrive, so the 2 that
// follow exceed the 1 still free. In the fifth, 6 are announced and only 3 have come when the last
// fragment ends the message.
TEST(EapTlsReassembly, FragmentsAreAcknowledgedAndInconsistentOnesRefused) {
  struct Case {
    const char* why;
    std::vector<Bytes> fragments;
    std::vector<int> results;
  } cases[] = {
      {"first fragment acknowledged, a second L with another total refused",
       {{0xC0, 0, 0, 0, 10, 1, 2, 3, 4}, {0x80, 0, 0, 0, 20, 5}}, {0, -1}},
      {"a total of zero", {{0x80, 0, 0, 0, 0, 1}}, {-1}},
      {"a total beyond what the client takes", {{0xC0, 0, 1, 0, 1, 1}}, {-1}},
      {"data beyond the announced total", {{0xC0, 0, 0, 0, 4, 1, 2, 3}, {0x00, 4, 5}}, {0, -1}},
      {"fewer bytes than announced", {{0xC0, 0, 0, 0, 6, 1, 2}, {0x00, 3}}, {0, -1}},
      {"flags the server never sends", {{0x10, 1}}, {-1}},
  };
  for (const Case& c : cases) {
    TlsEntity entity;
    for (size_t i = 0; i < c.fragments.size(); ++i) {
      Bytes reply;
      int result = entity.Feed(c.fragments[i], &reply);
      EXPECT_EQ(result, c.results[i]) << c.why << ", fragment " << i;
      // An accepted fragment is answered by a lone flags byte of zero. A refused one has no reply
      // to compare.
      if (result == 0) {
        EXPECT_EQ(reply, Bytes{0x00}) << c.why << ": an acknowledgement";
      }
    }
  }
}

// These messages go straight to the record parser, without EAP-TLS flags. A record is type,
// version 3 1, a 2-byte length and the body; the first case claims 9 bytes and brings 4.
TEST(EapTlsRecords, NestedLengthsBeyondTheirContainerAreRefused) {
  struct Case {
    const char* why;
    Bytes message;
  } cases[] = {
      {"record longer than the message", {22, 3, 1, 0, 9, 2, 0, 0, 1}},
      {"handshake message longer than its record", {22, 3, 1, 0, 4, 2, 0, 0, 9}},
      {"session id longer than 32", [] {
         // Header (4), version (2) and random (32) make 38 bytes; the id length and three zeros
         // bring it to 42. The record's 42 and the message's 38 are therefore right, and only the
         // id length of 33 is wrong.
         Bytes hello{2, 0, 0, 38, 3, 1};
         hello.resize(4 + 34, 0);
         hello.push_back(33);
         hello.insert(hello.end(), 3, 0);
         Bytes record{22, 3, 1, 0, static_cast<uint8_t>(hello.size())};
         record.insert(record.end(), hello.begin(), hello.end());
         return record;
       }()},
      {"certificate longer than its list", {22, 3, 1, 0, 10, 11, 0, 0, 6, 0, 0, 3, 0, 0, 9}},
      {"a warning alert fails like a fatal one", {21, 3, 1, 0, 2, 1, 0}},
      {"a ChangeCipherSpec before the client's own", {20, 3, 1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    TlsEntity entity;
    EXPECT_EQ(eaptls_parse_records(entity.e.tls, c.message.data(), static_cast<uint32_t>(c.message.size())), -1)
        << c.why;
  }
}

}  // namespace
