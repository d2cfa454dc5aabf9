// The supplicant's side of an IEEE 802.1X exchange with EAP identity,
// EAP-MD5 (RFC 3748, the MD5-Challenge response of RFC 1994), EAP-TLS
// (RFC 5216) and PEAP version 0 with EAP-MSCHAPv2 inside (sdk_eap_tls.cpp),
// as logic over EAPOL packets (the 4-byte EAPOL header and its body; what
// follows EtherType 0x888E). The port's worker (sdk_supplicant.cpp)
// carries the packets and asks the library for the credentials the
// exchange waits for (the SDK's credential requests).
//
// A packet is taken only whole: an EAPOL body within the packet, an EAP
// packet within the body, a Request's type and an MD5 challenge within the
// EAP packet. A Request with the identifier of the one answered last gets
// that answer again; Success and Failure count only with the identifier of
// the last Response, and Success only once the method could have ended
// (the MD5 response sent, the TLS server's Finished verified, PEAP's
// result acknowledged after the inner method's success). Everything else
// is dropped. OpenSSL's MD5 computes the MD5 response.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outside/sdk/sdk_server_check.h"

namespace acsdk {

struct TlsMethodState;

inline constexpr uint8_t kEapTypeIdentity = 1;
inline constexpr uint8_t kEapTypeNotification = 2;
inline constexpr uint8_t kEapTypeNak = 3;
inline constexpr uint8_t kEapTypeMd5 = 4;
inline constexpr uint8_t kEapTypeTls = 13;
inline constexpr uint8_t kEapTypePeap = 25;
inline constexpr uint8_t kEapTypeMsChapV2 = 26;
inline constexpr uint8_t kEapTypeExtensions = 33;
// The largest TLS message the exchange reassembles, and the size of the
// fragments it sends.
inline constexpr size_t kTlsMessageMax = 64 * 1024;
inline constexpr size_t kTlsFragment = 1024;

class EapExchange {
 public:
  EapExchange();
  ~EapExchange();
  EapExchange(const EapExchange&) = delete;
  EapExchange& operator=(const EapExchange&) = delete;

  // What the exchange waits for before it can answer the last request.
  // kCertificate: the client certificate's store reference (EAP-TLS);
  // kServerCheck: the verdict on the server's chain (`chain`), before the
  // client's reply to it goes out.
  enum class Need { kNothing, kIdentity, kMethod, kPassword, kCertificate, kServerCheck };
  enum class Outcome { kNone, kSucceeded, kFailed };

  struct Step {
    std::optional<std::vector<uint8_t>> reply;  // the EAPOL packet to send
    Need need = Need::kNothing;
    uint8_t proposedType = 0;  // with kMethod: the method the server asks for
    Outcome outcome = Outcome::kNone;
    int depth = 0;             // 1: the method inside the tunnel asks
    ServerChain chain;         // with kServerCheck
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
  // The client certificate's reference (empty: none); the verdict of the
  // server check.
  Step Certificate(std::span<const uint8_t> reference);
  Step ServerVerdict(bool accepted);

  // A Request came: the authenticator runs the exchange with us.
  bool Started() const { return started_; }
  bool Ended() const { return outcome_ != Outcome::kNone; }
  // Packets dropped as malformed or out of place.
  uint64_t Dropped() const { return dropped_; }

 private:
  Step Respond(uint8_t type, std::span<const uint8_t> data);
  Step Drop();
  Step Fail();
  // The TLS methods (sdk_eap_tls.cpp).
  Step StartTls(std::span<const uint8_t> certificate, const std::string& keyPem);
  Step TlsReceive(std::span<const uint8_t> data);
  Step TlsSend();
  Step TlsRecords(const std::vector<uint8_t>& records);
  Step TlsTunnelData(const std::vector<uint8_t>& plain);
  Step InnerRespond(const std::vector<uint8_t>& typeAndData);
  Step InnerIdentity(std::span<const uint8_t> identity);
  Step InnerMethod(int32_t vendor, int32_t type);
  Step InnerPassword(std::span<const uint8_t> password);
  Step InnerExtensions(std::span<const uint8_t> packet);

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
  bool methodDone_ = false;   // a Success can end the method now
  uint64_t dropped_ = 0;
  int waitingDepth_ = 0;
  std::unique_ptr<TlsMethodState> tls_;
};

}  // namespace acsdk
