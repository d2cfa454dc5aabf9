// Fuzz target: the SDK's supplicant takes EAPOL packets off the air from
// whoever sends them. The input is a run of packets, each behind a 2-byte
// length; whatever they hold, the handshake takes or drops each one and
// never reads outside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "outside/sdk/sdk_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t pmk[32] = {1, 2, 3};
  const uint8_t element[] = {0x30, 0x14, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00,
                             0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
  acsdk::KeyHandshake handshake(pmk, {2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 2},
                                std::vector<uint8_t>(std::begin(element), std::end(element)));
  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= 2) {
    const size_t length = std::min<size_t>(rest.size() - 2, size_t(rest[0] << 8 | rest[1]));
    handshake.Receive(rest.subspan(2, length));
    rest = rest.subspan(2 + length);
  }
  handshake.MicFailureReport(true);
  return 0;
}
