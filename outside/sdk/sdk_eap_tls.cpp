// The TLS methods of the EAP exchange (sdk_eap.h): EAP-TLS and PEAP
// version 0 with EAP-MSCHAPv2 inside its tunnel.
//
// Fragments: a message comes in one or more requests, the first with the
// L bit and the message's total length when there are more (a later L
// must repeat it); every fragment with M set is acknowledged with an
// empty response; the message may not grow past its total or past
// kTlsMessageMax. A flight longer than kTlsFragment goes out in fragments,
// the next one on the authenticator's empty request.
//
// The server check: the client's flight that answers the server's
// certificate is held back until the library's verdict on the chain; a
// rejected server gets nothing more.
//
// PEAP version 0 carries the inner EAP packets without their header
// (type and data), except the Extensions packets (type 33, with their
// Result TLV), which are whole. The inner method's success counts only
// when the authenticator's response "S=..." proves it knew the password.
#include <openssl/rand.h>

#include <algorithm>

#include "outside/sdk/sdk_eap.h"
#include "outside/sdk/sdk_eap_tls_state.h"
#include "outside/sdk/sdk_peap_tlv.h"
#include "outside/sdk/sdk_store_certificates.h"

namespace acsdk {
namespace {

constexpr uint8_t kEapRequest = 1;
constexpr uint8_t kMsChapSuccess = 3, kMsChapFailure = 4;

uint16_t Be16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }

}  // namespace

EapExchange::Step EapExchange::Certificate(std::span<const uint8_t> reference) {
  if (waiting_ != Need::kCertificate) return {};
  waiting_ = Need::kNothing;
  // EAP-TLS authenticates the client by its certificate: without one (or
  // with one whose key is not there) the method cannot pass.
  const std::optional<StoreCertificate> certificate =
      OpenCertificateReference(std::string(reference.begin(), reference.end()));
  if (!certificate || certificate->keyPem.empty()) return Fail();
  return StartTls(certificate->der, certificate->keyPem);
}

EapExchange::Step EapExchange::StartTls(std::span<const uint8_t> certificate, const std::string& keyPem) {
  tls_ = std::make_unique<TlsMethodState>();
  tls_->type = requestType_;
  tls_->session = TlsSession::Create(certificate, keyPem);
  if (!tls_->session || tls_->session->Advance({}) != TlsSession::Progress::kGoing) return Fail();
  tls_->outgoing = tls_->session->TakeOutput();
  tls_->sent = 0;
  if (tls_->outgoing.empty()) return Fail();
  return TlsSend();
}

// The next fragment of the flight, or an empty acknowledgement.
EapExchange::Step EapExchange::TlsSend() {
  TlsMethodState& t = *tls_;
  std::vector<uint8_t> data = {0};
  const size_t left = t.outgoing.size() - t.sent;
  if (left > 0) {
    const size_t piece = std::min(left, kTlsFragment);
    if (t.sent == 0 && piece < left) {
      data[0] = kTlsFlagLength;
      const size_t total = t.outgoing.size();
      for (int shift = 24; shift >= 0; shift -= 8) data.push_back(uint8_t(total >> shift));
    }
    if (piece < left) data[0] |= kTlsFlagMore;
    data.insert(data.end(), t.outgoing.begin() + long(t.sent), t.outgoing.begin() + long(t.sent + piece));
    t.sent += piece;
    if (t.sent == t.outgoing.size()) {
      OPENSSL_cleanse(t.outgoing.data(), t.outgoing.size());
      t.outgoing.clear();
      t.sent = 0;
    }
  }
  return Respond(t.type, data);
}

EapExchange::Step EapExchange::TlsReceive(std::span<const uint8_t> data) {
  TlsMethodState& t = *tls_;
  const uint8_t flags = data[0];
  size_t at = 1;
  if (flags & kTlsFlagStart) return Drop();  // the method is under way
  if (!t.outgoing.empty()) {
    // Our flight is still going out: only the empty request for the next
    // fragment belongs here.
    if (data.size() != 1) return Drop();
    return TlsSend();
  }
  if (flags & kTlsFlagLength) {
    if (data.size() < 5) return Drop();
    const size_t total = size_t(data[1]) << 24 | size_t(data[2]) << 16 | size_t(data[3]) << 8 | data[4];
    at = 5;
    if (total == 0 || total > kTlsMessageMax) return Fail();
    if (t.incomingTotal == 0 && t.incoming.empty()) t.incomingTotal = total;
    else if (total != t.incomingTotal) return Fail();
  }
  const std::span<const uint8_t> piece = data.subspan(at);
  const size_t limit = t.incomingTotal ? t.incomingTotal : kTlsMessageMax;
  if (piece.size() > limit - t.incoming.size()) return Fail();
  t.incoming.insert(t.incoming.end(), piece.begin(), piece.end());
  if (flags & kTlsFlagMore) {
    if (t.incoming.size() == limit) return Fail();  // more than announced
    return TlsSend();  // the acknowledgement
  }
  if (t.incomingTotal && t.incoming.size() != t.incomingTotal) return Fail();
  std::vector<uint8_t> message = std::move(t.incoming);
  t.incoming.clear();
  t.incomingTotal = 0;
  if (message.empty()) return Drop();
  return TlsRecords(message);
}

EapExchange::Step EapExchange::TlsRecords(const std::vector<uint8_t>& records) {
  TlsMethodState& t = *tls_;
  if (t.session->HandshakeDone()) {
    if (t.type != kEapTypePeap) return Drop();
    std::vector<uint8_t> plain;
    if (!t.session->Read(records, plain)) return Fail();
    if (plain.empty()) return TlsSend();
    return TlsTunnelData(plain);
  }
  const TlsSession::Progress progress = t.session->Advance(records);
  if (progress == TlsSession::Progress::kFailed) return Fail();
  t.outgoing = t.session->TakeOutput();
  t.sent = 0;
  const ServerChain chain = t.session->PeerChain();
  if (!t.serverChecked && !chain.certificates.empty()) {
    // The reply to the server's certificate waits for the verdict.
    waiting_ = Need::kServerCheck;
    waitingDepth_ = 0;
    Step step;
    step.need = Need::kServerCheck;
    step.chain = chain;
    return step;
  }
  if (progress == TlsSession::Progress::kDone) {
    if (!t.serverChecked) return Fail();  // a handshake without the server's certificate
    if (t.type == kEapTypeTls) methodDone_ = true;
  }
  return TlsSend();
}

EapExchange::Step EapExchange::ServerVerdict(bool accepted) {
  if (waiting_ != Need::kServerCheck) return {};
  waiting_ = Need::kNothing;
  if (!accepted) return Fail();
  tls_->serverChecked = true;
  if (tls_->session->HandshakeDone() && tls_->type == kEapTypeTls) methodDone_ = true;
  return TlsSend();
}

// One inner packet out of the tunnel.
EapExchange::Step EapExchange::TlsTunnelData(const std::vector<uint8_t>& plain) {
  TlsMethodState& t = *tls_;
  // An Extensions packet is whole: code, identifier, length, type 33.
  if (plain.size() >= 5 && plain[0] == kEapRequest && Be16(plain, 2) == plain.size() && plain[4] == kEapTypeExtensions)
    return InnerExtensions(plain);
  const uint8_t type = plain[0];
  const std::span<const uint8_t> data = std::span<const uint8_t>(plain).subspan(1);
  if (type == kEapTypeIdentity) {
    t.inner = TlsMethodState::Inner::kIdentity;
    waiting_ = Need::kIdentity;
    waitingDepth_ = 1;
    Step step;
    step.need = Need::kIdentity;
    step.depth = 1;
    return step;
  }
  if (type == kEapTypeMsChapV2) {
    const std::optional<mschapv2::Request> request = mschapv2::ParseRequest(data);
    if (!request) return Drop();
    if (request->opCode == kMsChapSuccess) {
      if (!t.innerAnswered || t.expectedAuthenticator.empty()) return Drop();
      // "S=<40 hex digits>", then optionally " M=<message>".
      const std::string& m = request->message;
      const bool proven = m.size() >= 42 && m.compare(0, 42, t.expectedAuthenticator) == 0 &&
                          (m.size() == 42 || m[42] == ' ');
      if (!proven) return Fail();
      t.innerSucceeded = true;
      return InnerRespond({kEapTypeMsChapV2, kMsChapSuccess});
    }
    if (request->opCode == kMsChapFailure) {
      t.innerSucceeded = false;
      return InnerRespond({kEapTypeMsChapV2, kMsChapFailure});
    }
    // A Challenge.
    t.challenge = *request;
    t.inner = TlsMethodState::Inner::kMsChapV2;
    if (!t.innerMethodTaken) {
      waiting_ = Need::kMethod;
      waitingDepth_ = 1;
      Step step;
      step.need = Need::kMethod;
      step.depth = 1;
      step.proposedType = kEapTypeMsChapV2;
      return step;
    }
    waiting_ = Need::kPassword;
    waitingDepth_ = 1;
    Step step;
    step.need = Need::kPassword;
    step.depth = 1;
    return step;
  }
  if (type == kEapTypeNotification) return InnerRespond({kEapTypeNotification});
  // Another inner method: the Nak asks for MSCHAPv2.
  return InnerRespond({kEapTypeNak, kEapTypeMsChapV2});
}

EapExchange::Step EapExchange::InnerIdentity(std::span<const uint8_t> identity) {
  TlsMethodState& t = *tls_;
  // Without an inner identity of its own the outer one goes in.
  if (identity.empty()) identity = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(identity_.data()), identity_.size());
  if (identity.size() > 253) return Fail();
  t.innerIdentity.assign(identity.begin(), identity.end());
  std::vector<uint8_t> answer = {kEapTypeIdentity};
  answer.insert(answer.end(), identity.begin(), identity.end());
  return InnerRespond(answer);
}

EapExchange::Step EapExchange::InnerMethod(int32_t vendor, int32_t type) {
  if (vendor == 0 && type == kEapTypeMsChapV2 && tls_->inner == TlsMethodState::Inner::kMsChapV2) {
    tls_->innerMethodTaken = true;
    waiting_ = Need::kPassword;
    waitingDepth_ = 1;
    Step step;
    step.need = Need::kPassword;
    step.depth = 1;
    return step;
  }
  return InnerRespond({kEapTypeNak, 0});
}

EapExchange::Step EapExchange::InnerPassword(std::span<const uint8_t> password) {
  TlsMethodState& t = *tls_;
  mschapv2::Challenge peer{};
  if (RAND_bytes(peer.data(), int(peer.size())) != 1) return Fail();
  const std::span<const uint8_t> name(reinterpret_cast<const uint8_t*>(t.innerIdentity.data()),
                                      t.innerIdentity.size());
  const auto response = mschapv2::Response(t.challenge.challenge, peer, name, password);
  if (!response) return Fail();
  const auto expected = mschapv2::AuthenticatorResponse(password, *response, peer, t.challenge.challenge, name);
  if (!expected) return Fail();
  t.expectedAuthenticator = *expected;
  t.innerAnswered = true;
  std::vector<uint8_t> answer = {kEapTypeMsChapV2};
  const std::vector<uint8_t> body = mschapv2::BuildResponse(t.challenge.id, peer, *response, name);
  answer.insert(answer.end(), body.begin(), body.end());
  return InnerRespond(answer);
}

// The Extensions request's Result TLV, answered with the inner method's
// result: success only after its proven success.
EapExchange::Step EapExchange::InnerExtensions(std::span<const uint8_t> packet) {
  const std::optional<uint16_t> result = PeapResultStatus(packet);
  if (!result) return Drop();
  const uint16_t ours = *result == kPeapResultSuccess && tls_->innerSucceeded ? kPeapResultSuccess : kPeapResultFailure;
  if (ours == kPeapResultSuccess) methodDone_ = true;
  return InnerRespond(PeapResultResponse(packet[1], ours));
}

// An inner response into the tunnel, as the next flight.
EapExchange::Step EapExchange::InnerRespond(const std::vector<uint8_t>& typeAndData) {
  TlsMethodState& t = *tls_;
  if (!t.session->Write(typeAndData)) return Fail();
  t.outgoing = t.session->TakeOutput();
  t.sent = 0;
  return TlsSend();
}

}  // namespace acsdk
