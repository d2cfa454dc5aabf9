// EAP-TLS type data into the fragment reassembly and the TLS record parser,
// in the state that waits for the server's first flight or (first byte odd)
// for its final flight after the client's ChangeCipherSpec, with a key
// block in place so that the protected-record path runs.
#include "supplicant/tls/eap_tls.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
void Quiet(const char*, const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  set_notice_handler(Quiet);
  EapEntity entity;
  init_eaptls(nullptr, "fuzz", &entity);
  EapTlsSession* s = entity.tls;
  bool final = data[0] & 1;
  s->state = final ? EAPTLS_FINISHED : EAPTLS_HELLO;
  if (final) {
    s->clientCcs = 1;
    s->cipherSuite[1] = (data[0] & 2) ? 0x05 : 0x04;
    s->keyBlock.assign((data[0] & 2) ? 72 : 64, 0x5A);
  }
  // Whole messages straight into the record parser, one copy each...
  std::vector<uint8_t> message(data + 1, data + size);
  eaptls_parse_records(s, message.data(), static_cast<uint32_t>(message.size()));
  // ...and the same bytes as a run of EAP-TLS fragments, each led by a length byte.
  s->Wipe();
  if (final) {
    s->clientCcs = 1;
    s->keyBlock.assign((data[0] & 2) ? 72 : 64, 0x5A);
  }
  for (size_t at = 1; at < size;) {
    size_t n = data[at++];
    if (n > size - at) n = size - at;
    std::vector<uint8_t> fragment(data + at, data + at + n);
    uint8_t* reply = nullptr;
    uint32_t replyLength = 0;
    eaptls_decode_packet(fragment.data(), static_cast<uint32_t>(fragment.size()), &reply, &replyLength, &entity);
    delete[] reply;
    at += n;
    if (s->state != EAPTLS_HELLO && s->state != EAPTLS_FINISHED) s->state = final ? EAPTLS_FINISHED : EAPTLS_HELLO;
  }
  return 0;
}
