// An EAP entity with the EAPOL context's flags it points to, for the tests
// that feed the EAP layer packets by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "supplicant/eapol/eapol_context.h"

namespace tamsoguard_test {

struct TestEntity {
  EapEntity e;
  std::atomic<uint32_t> suppStatus{0};
  uint32_t eapFail = 0, previousId = 0, receivedId = 0;
  uint8_t firstAuth = 1;
  std::atomic<uint32_t> cancel{0};
  explicit TestEntity(int type) {
    e.suppStatus = &suppStatus;
    e.eapFail = &eapFail;
    e.previousId = &previousId;
    e.receivedId = &receivedId;
    e.firstAuth = &firstAuth;
    e.cancel = &cancel;
    EXPECT_EQ(eap_init_method(nullptr, "net", type, &e), 0);
  }
  // The layer's answer to a packet: its result, the reply in *reply.
  int Decode(const std::vector<uint8_t>& packet, std::vector<uint8_t>* reply) {
    uint8_t* out = nullptr;
    uint32_t n = 0;
    const int result = eap_decode_packet(packet.data(), static_cast<uint32_t>(packet.size()), &out, &n, &e);
    reply->assign(out, out + n);
    delete[] out;
    return result;
  }
};

}  // namespace tamsoguard_test
