// Ethernet packets for a miniport's send handler in the air tests: each
// packet's bytes stay with the maker, which frees the packets and their
// buffers and pools when it goes. Bytes and addresses as the judges print
// them.
#pragma once

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "platform/kernel/ndis.h"

namespace miniport_testing {

inline std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

inline std::string AddressText(const UCHAR* a) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

// Ethernet packets for the send handler, each in two buffers, freed with
// the maker.
class PacketMaker {
 public:
  PacketMaker() {
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 16, 0);
    NdisAllocateBufferPool(&status, &bufferPool_, 32);
  }
  ~PacketMaker() {
    for (PNDIS_PACKET p : packets_) {
      PNDIS_BUFFER buffer = nullptr;
      for (NdisUnchainBufferAtFront(p, &buffer); buffer != nullptr; NdisUnchainBufferAtFront(p, &buffer)) {
        NdisFreeBuffer(buffer);
      }
      NdisFreePacket(p);
    }
    if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
    if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
  }
  PacketMaker(const PacketMaker&) = delete;
  PacketMaker& operator=(const PacketMaker&) = delete;

  // The Ethernet II frame Destination, Source, EtherType, Payload.
  PNDIS_PACKET Make(const UCHAR* Destination, const UCHAR* Source, USHORT EtherType,
                    const std::vector<UCHAR>& Payload) {
    std::vector<UCHAR> bytes(Destination, Destination + 6);
    bytes.insert(bytes.end(), Source, Source + 6);
    bytes.push_back(static_cast<UCHAR>(EtherType >> 8));
    bytes.push_back(static_cast<UCHAR>(EtherType));
    bytes.insert(bytes.end(), Payload.begin(), Payload.end());
    return MakeFrame(bytes);
  }
  // A packet of the whole frame's bytes as they stand.
  PNDIS_PACKET MakeFrame(const std::vector<UCHAR>& bytes) {
    frames_.push_back(bytes);
    std::vector<UCHAR>& data = frames_.back();
    NDIS_STATUS status;
    PNDIS_PACKET packet = nullptr;
    NdisAllocatePacket(&status, &packet, packetPool_);
    // The first 20 bytes in one buffer, the rest (if any) in a second.
    const UINT size = static_cast<UINT>(data.size());
    const UINT split = size < 20 ? size : 20;
    PNDIS_BUFFER head = nullptr, rest = nullptr;
    NdisAllocateBuffer(&status, &head, bufferPool_, data.data(), split);
    NdisChainBufferAtBack(packet, head);
    if (size > split) {
      NdisAllocateBuffer(&status, &rest, bufferPool_, data.data() + split, size - split);
      NdisChainBufferAtBack(packet, rest);
    }
    packets_.push_back(packet);
    return packet;
  }

 private:
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::list<std::vector<UCHAR>> frames_;
  std::vector<PNDIS_PACKET> packets_;
};

}  // namespace miniport_testing
