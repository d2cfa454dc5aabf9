// OpenSSL's TLS client over memory buffers (sdk_tls_session.h).
#include "outside/sdk/sdk_tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace acsdk {
namespace {

// The chain is judged by the SDK's server check, not during the handshake.
int KeepGoing(int, X509_STORE_CTX*) { return 1; }

}  // namespace

// The unique_ptr owns the half-built session, so each early return frees what exists so far. Plain
// new is used because the constructor is private and make_unique cannot reach it.
std::unique_ptr<TlsSession> TlsSession::Create(std::span<const uint8_t> certificate, const std::string& keyPem) {
  std::unique_ptr<TlsSession> s(new TlsSession);
  s->ctx_ = SSL_CTX_new(TLS_client_method());
  if (!s->ctx_) return nullptr;
  SSL_CTX_set_min_proto_version(s->ctx_, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(s->ctx_, TLS1_2_VERSION);
  SSL_CTX_set_verify(s->ctx_, SSL_VERIFY_PEER, KeepGoing);
  SSL_CTX_set_session_cache_mode(s->ctx_, SSL_SESS_CACHE_OFF);
  if (!certificate.empty()) {
    // d2i_X509 moves the pointer it is given, hence a local one.
    const unsigned char* p = certificate.data();
    X509* x = d2i_X509(nullptr, &p, long(certificate.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    // Without a callback OpenSSL takes the last argument as the passphrase, so it does not prompt
    // on a terminal.
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, const_cast<char*>("")) : nullptr;
    BIO_free(keyBio);
    const bool used = x && key && SSL_CTX_use_certificate(s->ctx_, x) == 1 &&
                      SSL_CTX_use_PrivateKey(s->ctx_, key) == 1 && SSL_CTX_check_private_key(s->ctx_) == 1;
    // The context holds its own references to both, so the local ones go whether or not they were
    // used.
    X509_free(x);
    EVP_PKEY_free(key);
    if (!used) {
      ERR_clear_error();
      return nullptr;
    }
  }
  s->ssl_ = SSL_new(s->ctx_);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!s->ssl_ || !in || !out) {
    // Until SSL_set_bio hands them over, the two buffers belong to this function; afterwards
    // SSL_free releases them.
    BIO_free(in);
    BIO_free(out);
    return nullptr;
  }
  SSL_set_bio(s->ssl_, in, out);
  SSL_set_connect_state(s->ssl_);
  return s;
}

TlsSession::~TlsSession() {
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
}

// The first call may pass no records: the handshake then writes its opening message, finds nothing
// to read and reports kGoing. After kDone, further records are only queued, for a later Read to
// open.
TlsSession::Progress TlsSession::Advance(std::span<const uint8_t> records) {
  if (!records.empty() && BIO_write(SSL_get_rbio(ssl_), records.data(), int(records.size())) != int(records.size()))
    return Progress::kFailed;
  if (done_) return Progress::kDone;
  const int r = SSL_do_handshake(ssl_);
  if (r == 1) {
    done_ = true;
    return Progress::kDone;
  }
  const int error = SSL_get_error(ssl_, r);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return Progress::kGoing;
  ERR_clear_error();
  return Progress::kFailed;
}

// Reading drains the buffer, so a second call without new output gives an empty vector.
std::vector<uint8_t> TlsSession::TakeOutput() {
  BIO* out = SSL_get_wbio(ssl_);
  std::vector<uint8_t> bytes(size_t(BIO_ctrl_pending(out)));
  if (!bytes.empty() && BIO_read(out, bytes.data(), int(bytes.size())) != int(bytes.size())) bytes.clear();
  return bytes;
}

ServerChain TlsSession::PeerChain() const {
  ServerChain chain;
  // The stack still belongs to the session and is not freed here; it is null before the server's
  // certificates arrive, which gives an empty chain.
  STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl_);
  for (int i = 0; sent && i < sk_X509_num(sent); ++i) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(sk_X509_value(sent, i), &der);
    if (length <= 0) continue;
    chain.certificates.emplace_back(der, der + length);
    OPENSSL_free(der);
  }
  return chain;
}

bool TlsSession::Write(std::span<const uint8_t> data) {
  if (!done_) return false;
  size_t written = 0;
  return data.empty() || (SSL_write_ex(ssl_, data.data(), data.size(), &written) == 1 && written == data.size());
}

// Queues the records, then reads until the session wants more input. 5000 bytes in one record come
// out as 4096 and then 904. True with empty data means no application bytes were ready yet.
bool TlsSession::Read(std::span<const uint8_t> records, std::vector<uint8_t>& data) {
  data.clear();
  if (!done_) return false;
  if (!records.empty() && BIO_write(SSL_get_rbio(ssl_), records.data(), int(records.size())) != int(records.size()))
    return false;
  uint8_t buffer[4096];
  for (;;) {
    size_t got = 0;
    if (SSL_read_ex(ssl_, buffer, sizeof buffer, &got) == 1) {
      data.insert(data.end(), buffer, buffer + got);
      continue;
    }
    // SSL_get_error consults the thread's error queue, so it must run before the queue is cleared;
    // entries left there could mislead the next call's result.
    const int error = SSL_get_error(ssl_, 0);
    ERR_clear_error();
    return error == SSL_ERROR_WANT_READ;
  }
}

}  // namespace acsdk
