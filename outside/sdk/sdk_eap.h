// The supplicant's side of an IEEE 802.1X exchange with EAP identity and
// EAP-MD5 (RFC 3748, the MD5-Challenge response of RFC 1994), as pure
// logic over EAPOL packets (the 4-byte EAPOL header and its body; what
// follows EtherType 0x888E). The port's worker (sdk_supplicant.cpp)
// carries the packets and asks the library for the credentials the
// exchange waits for (the SDK's credential requests).
//
// A packet is taken only whole: an EAPOL body within the packet, an EAP
// packet within the body, a Request's type and an MD5 challenge within the
// EAP packet. A Request with the identifier of the one answered last gets
// that answer again; Success and Failure count only with the identifier of
// the last Response, and Success only after the MD5 response went out.
// Everything else is dropped. OpenSSL's MD5 computes the response.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace acsdk {

inline constexpr uint8_t kEapTypeIdentity = 1;
inline constexpr uint8_t kEapTypeNotification = 2;
inline constexpr uint8_t kEapTypeNak = 3;
inline constexpr uint8_t kEapTypeMd5 = 4;

class EapExchange {
 public:
  EapExchange() = default;
  ~EapExchange();
  EapExchange(const EapExchange&) = delete;
  EapExchange& operator=(const EapExchange&) = delete;

  // What the exchange waits for before it can answer the last request.
  enum class Need { kNothing, kIdentity, kMethod, kPassword };
  enum class Outcome { kNone, kSucceeded, kFailed };

  struct Step {
    std::optional<std::vector<uint8_t>> reply;  // the EAPOL packet to send
    Need need = Need::kNothing;
    uint8_t proposedType = 0;  // with kMethod: the method the server asks for
    Outcome outcome = Outcome::kNone;
  };

  // The EAPOL-Start packet.
  static std::vector<uint8_t> StartPacket();

  // One EAPOL packet from the authenticator.
  Step Receive(std::span<const uint8_t> packet);
  // The answers to what a Step needed (ignored when nothing waits for
  // them): the identity, the method the library takes (vendor and type),
  // the password. The password is used at once and not kept.
  Step Identity(std::span<const uint8_t> identity);
  Step Method(int32_t vendor, int32_t type);
  Step Password(std::span<const uint8_t> password);

  // A Request came: the authenticator runs the exchange with us.
  bool Started() const { return started_; }
  bool Ended() const { return outcome_ != Outcome::kNone; }
  // Packets dropped as malformed or out of place.
  uint64_t Dropped() const { return dropped_; }

 private:
  Step Respond(uint8_t type, std::span<const uint8_t> data);
  Step Drop();

  bool started_ = false;
  Outcome outcome_ = Outcome::kNone;
  Need waiting_ = Need::kNothing;
  uint8_t requestId_ = 0;     // the request waiting for its answer
  uint8_t requestType_ = 0;
  std::vector<uint8_t> challenge_;  // of the MD5 request waiting for the password
  std::string identity_;
  bool answered_ = false;     // a Response went out
  uint8_t lastResponseId_ = 0;
  std::vector<uint8_t> lastResponse_;  // the EAPOL packet, for a repeated request
  bool md5Answered_ = false;
  uint64_t dropped_ = 0;
};

}  // namespace acsdk
