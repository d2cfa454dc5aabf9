// Received EAPOL frames into the EAPOL decoder and the EAP layer beneath it,
// for a context configured with EAP-MD5 or EAP-TLS (the first byte
// chooses), then the key receive machine on whatever EAPOL-Key it took.
#include "supplicant/eapol/eapol_context.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
bool Prompt(std::atomic<uint32_t>*, std::string* user, std::string* password) {
  *user = "fuzz";
  *password = "secret";
  return true;
}
void Quiet(const char*, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  set_credentials_prompt(Prompt);
  set_notice_handler(Quiet);
  EapolContext context(nullptr);
  int type = (data[0] & 1) ? EAP_TYPE_TLS : EAP_TYPE_MD5;
  eap_init_method(nullptr, "fuzz", type, &context.eapEntity);
  context.suppStatus = (data[0] & 2) ? 1 : 0;
  // The rest is a run of frames, each led by a 2-byte length.
  for (size_t at = 1; at + 2 <= size;) {
    size_t n = static_cast<size_t>(data[at] << 8 | data[at + 1]);
    at += 2;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> frame(data + at, data + at + n);  // exact size: overreads show
    std::vector<uint8_t> reply;
    eapol_decode_packet(&context, frame.data(), static_cast<uint32_t>(frame.size()), &reply);
    eapol_key_receive_transition_state(&context);
    eapol_key_receive_do_state(&context);
    at += n;
  }
  return 0;
}
