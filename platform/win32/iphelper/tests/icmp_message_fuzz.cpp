// Fuzz target of the reader of received ICMP messages: any bytes are read
// or refused without a fault, with and without an IP header, and what is
// read stays within the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/win32/iphelper/icmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool withIpHeader : {false, true}) {
    win32::IcmpMessage message;
    if (!win32::ParseIcmpMessage(data, size, withIpHeader, &message)) continue;
    if (message.data != nullptr && (message.data < data || message.data + message.dataSize > data + size)) std::abort();
    if (message.kind != win32::IcmpMessage::Kind::kEchoReply && message.dataSize != 0) std::abort();
  }
  return 0;
}
