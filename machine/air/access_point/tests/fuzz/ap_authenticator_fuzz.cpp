// Fuzz target: the scripted access point's authenticator takes EAPOL
// packets from any station. The input's first byte chooses WPA or WPA2,
// the rest is a run of packets, each behind a 2-byte length; whatever they
// hold, each is taken or dropped and nothing is read outside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/air/access_point/ap_authenticator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  machine::air::PeerScript script;
  script.ssid = "fuzz";
  script.address = {0x02, 0, 0, 0, 0, 1};
  const bool wpa2 = (data[0] & 1) != 0;
  script.handshake = wpa2 ? machine::air::PskHandshake::kWpa2 : machine::air::PskHandshake::kWpa;
  script.cipher = wpa2 ? machine::air::PeerCipher::kCcmp : machine::air::PeerCipher::kTkip;
  // 64 hex digits: the key as it stands, no 4096 rounds of PBKDF2 per input.
  script.passPhrase = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  script.rsn = {0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
  uint64_t n = 1;
  machine::air::ApAuthenticator authenticator(script, [&n] { return n *= 3; });
  const machine::air::MacAddress station = {0x02, 0, 0, 0, 0, 2};
  authenticator.Start(station, {});
  std::span<const uint8_t> rest(data + 1, size - 1);
  while (rest.size() >= 2) {
    const size_t length = std::min<size_t>(rest.size() - 2, size_t(rest[0] << 8 | rest[1]));
    authenticator.Receive(station, rest.subspan(2, length));
    authenticator.Resend(station);
    rest = rest.subspan(2 + length);
  }
  return 0;
}
