// The supplicant's EAP exchange: identity, Notification, Nak and EAP-MD5
// (sdk_eap.h); the TLS methods are in sdk_eap_tls.cpp.
#include "outside/sdk/sdk_eap.h"
#include "outside/sdk/sdk_eap_tls_state.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

namespace acsdk {
namespace {

constexpr uint8_t kEapolVersion = 1;
constexpr uint8_t kEapolEapPacket = 0;
constexpr uint8_t kEapolStart = 1;
constexpr uint8_t kEapRequest = 1, kEapResponse = 2, kEapSuccess = 3, kEapFailure = 4;
constexpr size_t kEapolHeader = 4;
constexpr size_t kEapHeader = 4;
// The longest identity the exchange gives (a RADIUS User-Name's limit).
constexpr size_t kIdentityMax = 253;

uint16_t Be16(std::span<const uint8_t> bytes, size_t at) { return uint16_t(bytes[at] << 8 | bytes[at + 1]); }

void PutBe16(std::vector<uint8_t>& bytes, size_t value) {
  bytes.push_back(uint8_t(value >> 8));
  bytes.push_back(uint8_t(value & 0xFF));
}

bool SupportedMethod(int32_t vendor, int32_t type) {
  return vendor == 0 && (type == kEapTypeMd5 || type == kEapTypeTls || type == kEapTypePeap);
}

}  // namespace

EapExchange::EapExchange() = default;

EapExchange::~EapExchange() {
  if (!challenge_.empty()) OPENSSL_cleanse(challenge_.data(), challenge_.size());
  if (!identity_.empty()) OPENSSL_cleanse(identity_.data(), identity_.size());
}

std::vector<uint8_t> EapExchange::StartPacket() { return {kEapolVersion, kEapolStart, 0, 0}; }

EapExchange::Step EapExchange::Drop() {
  ++dropped_;
  return {};
}

EapExchange::Step EapExchange::Fail() {
  waiting_ = Need::kNothing;
  tls_.reset();
  outcome_ = Outcome::kFailed;
  Step step;
  step.outcome = outcome_;
  return step;
}

EapExchange::Step EapExchange::Receive(std::span<const uint8_t> packet) {
  if (packet.size() < kEapolHeader) return Drop();
  const size_t bodyLength = Be16(packet, 2);
  if (bodyLength > packet.size() - kEapolHeader) return Drop();
  if (packet[1] != kEapolEapPacket) return {};  // keys and the like are not this exchange's
  // What follows the body (an Ethernet frame's padding) is not looked at.
  const std::span<const uint8_t> body = packet.subspan(kEapolHeader, bodyLength);
  if (body.size() < kEapHeader) return Drop();
  const uint8_t code = body[0], id = body[1];
  const size_t length = Be16(body, 2);
  if (length < kEapHeader || length > body.size()) return Drop();
  const std::span<const uint8_t> eap = body.first(length);

  if (code == kEapSuccess || code == kEapFailure) {
    if (Ended() || !answered_ || id != lastResponseId_) return Drop();
    // A Success that ends no authentication proves nothing.
    if (code == kEapSuccess && !methodDone_) return Drop();
    waiting_ = Need::kNothing;
    tls_.reset();
    outcome_ = code == kEapSuccess ? Outcome::kSucceeded : Outcome::kFailed;
    Step step;
    step.outcome = outcome_;
    return step;
  }
  if (code != kEapRequest || length < kEapHeader + 1) return Drop();
  const uint8_t type = eap[4];
  if (Ended()) {
    // Only a new authentication (its identity request) starts again.
    if (type != kEapTypeIdentity) return Drop();
    outcome_ = Outcome::kNone;
    answered_ = false;
    methodDone_ = false;
  }
  if (waiting_ != Need::kNothing && id == requestId_) return {};  // the answer is on its way
  if (answered_ && waiting_ == Need::kNothing && id == lastResponseId_) {
    Step again;
    again.reply = lastResponse_;
    return again;
  }
  if (type == kEapTypeNak || type == 254) return Drop();  // a Nak is no request; expanded types are not ours
  // A request while the exchange waits for the library replaces the one
  // waiting, except inside a running TLS method (whose state it would break).
  if (waiting_ != Need::kNothing && tls_ && type == requestType_) return Drop();
  std::vector<uint8_t> challenge;
  if (type == kEapTypeMd5) {
    // Value-Size, the challenge, then the authenticator's name.
    if (length < kEapHeader + 2) return Drop();
    const size_t size = eap[5];
    if (size == 0 || kEapHeader + 2 + size > length) return Drop();
    challenge.assign(eap.begin() + 6, eap.begin() + 6 + long(size));
  }
  if ((type == kEapTypeTls || type == kEapTypePeap) && length < kEapHeader + 2) return Drop();  // no flags
  if (tls_ && type == tls_->type) {
    started_ = true;
    requestId_ = id;
    requestType_ = type;
    return TlsReceive(eap.subspan(5));
  }
  if (tls_ && type != kEapTypeIdentity && type != kEapTypeNotification) return Drop();  // another method mid-way
  if (type == kEapTypeIdentity) tls_.reset();
  started_ = true;
  waiting_ = Need::kNothing;
  waitingDepth_ = 0;
  requestId_ = id;
  requestType_ = type;
  if (!challenge_.empty()) OPENSSL_cleanse(challenge_.data(), challenge_.size());
  challenge_ = std::move(challenge);
  Step step;
  if (type == kEapTypeNotification) return Respond(kEapTypeNotification, {});
  if (type == kEapTypeIdentity) {
    waiting_ = step.need = Need::kIdentity;
  } else {
    // A TLS method begins with its Start flag; a fragment without it is
    // out of place.
    if ((type == kEapTypeTls || type == kEapTypePeap) && !(eap[5] & kTlsFlagStart)) return Drop();
    waiting_ = step.need = Need::kMethod;
    step.proposedType = type;
  }
  return step;
}

EapExchange::Step EapExchange::Identity(std::span<const uint8_t> identity) {
  if (waiting_ != Need::kIdentity) return {};
  waiting_ = Need::kNothing;
  if (waitingDepth_ == 1) return InnerIdentity(identity);
  if (identity.size() > kIdentityMax) return Fail();
  identity_.assign(identity.begin(), identity.end());
  return Respond(kEapTypeIdentity, identity);
}

EapExchange::Step EapExchange::Method(int32_t vendor, int32_t type) {
  if (waiting_ != Need::kMethod) return {};
  waiting_ = Need::kNothing;
  if (waitingDepth_ == 1) return InnerMethod(vendor, type);
  if (vendor == 0 && type == requestType_) {
    Step step;
    if (type == kEapTypeMd5) {
      waiting_ = step.need = Need::kPassword;
      return step;
    }
    if (type == kEapTypeTls) {
      waiting_ = step.need = Need::kCertificate;
      return step;
    }
    if (type == kEapTypePeap) return StartTls({}, {});
  }
  // The Nak asks for the method the library takes when the exchange runs
  // it, for none (0) otherwise.
  const uint8_t desired = SupportedMethod(vendor, type) ? uint8_t(type) : 0;
  return Respond(kEapTypeNak, std::span<const uint8_t>(&desired, 1));
}

EapExchange::Step EapExchange::Password(std::span<const uint8_t> password) {
  if (waiting_ != Need::kPassword) return {};
  waiting_ = Need::kNothing;
  if (waitingDepth_ == 1) return InnerPassword(password);
  // MD5 over the identifier, the password and the challenge.
  std::vector<uint8_t> input;
  input.reserve(1 + password.size() + challenge_.size());
  input.push_back(requestId_);
  input.insert(input.end(), password.begin(), password.end());
  input.insert(input.end(), challenge_.begin(), challenge_.end());
  std::vector<uint8_t> data(1 + 16);
  data[0] = 16;
  unsigned int size = 0;
  const bool hashed = EVP_Digest(input.data(), input.size(), data.data() + 1, &size, EVP_md5(), nullptr) == 1;
  OPENSSL_cleanse(input.data(), input.size());
  OPENSSL_cleanse(challenge_.data(), challenge_.size());
  challenge_.clear();
  if (!hashed || size != 16) return Fail();
  data.insert(data.end(), identity_.begin(), identity_.end());
  methodDone_ = true;
  return Respond(kEapTypeMd5, data);
}

EapExchange::Step EapExchange::Respond(uint8_t type, std::span<const uint8_t> data) {
  const size_t length = kEapHeader + 1 + data.size();
  std::vector<uint8_t> packet = {kEapolVersion, kEapolEapPacket};
  PutBe16(packet, length);
  packet.push_back(kEapResponse);
  packet.push_back(requestId_);
  PutBe16(packet, length);
  packet.push_back(type);
  packet.insert(packet.end(), data.begin(), data.end());
  answered_ = true;
  lastResponseId_ = requestId_;
  lastResponse_ = packet;
  Step step;
  step.reply = std::move(packet);
  return step;
}

}  // namespace acsdk
