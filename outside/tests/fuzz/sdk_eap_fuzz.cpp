// Fuzz target: the SDK's 802.1X exchange takes EAPOL packets off the air
// from whoever sends them. The input is a run of packets, each behind a
// 2-byte length; whatever they hold, the exchange takes or drops each one,
// never reads outside it, and each need it tells is answered (identity,
// MD5, PEAP or EAP-TLS by the packet's last byte, password, no client
// certificate, the server accepted) as the library would, so that the
// TLS methods' fragments and lengths are taken apart too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "outside/sdk/sdk_eap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string identity = "alice", password = "secret";
  acsdk::EapExchange eap;
  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= 2) {
    const size_t length = std::min<size_t>(rest.size() - 2, size_t(rest[0] << 8 | rest[1]));
    const std::span<const uint8_t> packet = rest.subspan(2, length);
    acsdk::EapExchange::Step step = eap.Receive(packet);
    for (int i = 0; i < 3 && step.need != acsdk::EapExchange::Need::kNothing; ++i) {
      switch (step.need) {
        case acsdk::EapExchange::Need::kIdentity:
          step = eap.Identity({reinterpret_cast<const uint8_t*>(identity.data()), identity.size()});
          break;
        case acsdk::EapExchange::Need::kMethod: {
          static const int32_t kMethods[4] = {4, 13, 25, 26};
          step = eap.Method(0, kMethods[packet.empty() ? 0 : packet.back() & 3]);
          break;
        }
        case acsdk::EapExchange::Need::kCertificate:
          step = eap.Certificate({});
          break;
        case acsdk::EapExchange::Need::kServerCheck:
          step = eap.ServerVerdict(true);
          break;
        default:
          step = eap.Password({reinterpret_cast<const uint8_t*>(password.data()), password.size()});
          break;
      }
    }
    rest = rest.subspan(2 + length);
  }
  return 0;
}
