// The TLS client an EAP method runs (EAP-TLS, PEAP), OpenSSL's over memory:
// the records the server sent go in, the records to send come out, so the
// EAP exchange carries them in its fragments. TLS 1.0 to 1.2 (the EAP
// methods' key derivation is defined for those). The server's certificate
// is not judged here: the chain is kept for the SDK's server check, and
// the caller holds the client's reply flight back until that check
// passed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "outside/sdk/sdk_server_check.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace acsdk {

class TlsSession {
 public:
  // With a client certificate (DER) and its key (PEM), or without.
  static std::unique_ptr<TlsSession> Create(std::span<const uint8_t> certificate, const std::string& keyPem);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  enum class Progress { kGoing, kDone, kFailed };
  // Takes the server's records and advances the handshake; its output is
  // then in TakeOutput.
  Progress Advance(std::span<const uint8_t> records);
  std::vector<uint8_t> TakeOutput();
  bool HandshakeDone() const { return done_; }
  // The server's chain, once its Certificate message came.
  ServerChain PeerChain() const;

  // Application data inside the tunnel: protected records out; what the
  // server's records carry (false when they do not open).
  bool Write(std::span<const uint8_t> data);
  bool Read(std::span<const uint8_t> records, std::vector<uint8_t>& data);

 private:
  TlsSession() = default;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool done_ = false;
};

}  // namespace acsdk
