// What a running TLS method (EAP-TLS or PEAP) of the EAP exchange keeps:
// its TLS session, the message being reassembled, the flight being sent
// in fragments, and PEAP's inner method. Shared by sdk_eap.cpp and
// sdk_eap_tls.cpp only.
#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/sdk/sdk_mschapv2.h"
#include "outside/sdk/sdk_tls_session.h"

namespace acsdk {

// The flags byte of EAP-TLS and PEAP (RFC 5216 3.1); PEAP's version is
// its low three bits.
inline constexpr uint8_t kTlsFlagLength = 0x80;
inline constexpr uint8_t kTlsFlagMore = 0x40;
inline constexpr uint8_t kTlsFlagStart = 0x20;
inline constexpr uint8_t kPeapVersionMask = 0x07;

struct TlsMethodState {
  uint8_t type = 0;  // kEapTypeTls or kEapTypePeap
  std::unique_ptr<TlsSession> session;
  std::vector<uint8_t> incoming;  // the message being reassembled
  size_t incomingTotal = 0;       // its announced length (0: none announced)
  std::vector<uint8_t> outgoing;  // the flight being sent
  size_t sent = 0;                // of it
  bool serverChecked = false;

  // PEAP's inner method.
  enum class Inner { kNone, kIdentity, kMsChapV2 } inner = Inner::kNone;
  std::string innerIdentity;
  bool innerMethodTaken = false;
  mschapv2::Request challenge;
  std::string expectedAuthenticator;  // "S=..." of the response sent
  bool innerSucceeded = false;
  bool innerAnswered = false;         // the MSCHAPv2 response went out

  ~TlsMethodState() {
    if (!innerIdentity.empty()) OPENSSL_cleanse(innerIdentity.data(), innerIdentity.size());
    if (!expectedAuthenticator.empty())
      OPENSSL_cleanse(expectedAuthenticator.data(), expectedAuthenticator.size());
  }
};

}  // namespace acsdk
