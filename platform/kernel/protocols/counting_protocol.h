// A protocol bound above a miniport as NDIS protocols bind: at its start it
// asks the supported-OID list (first for the size, then whole), the
// maximum lookahead and the station address, sets the lookahead, the
// multicast list and the packet filter; then it counts what the miniport
// indicates: packets and bytes by destination kind (from the 802.3
// header), send completions and status indications. It keeps no packet.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel/miniport/miniport_host.h"

namespace kernel {

struct ProtocolCounts {
  uint64_t packets = 0;
  uint64_t bytes = 0;
  uint64_t directed = 0;
  uint64_t multicast = 0;
  uint64_t broadcast = 0;
  uint64_t sendCompletions = 0;
  uint64_t mediaConnects = 0;
  uint64_t mediaDisconnects = 0;
  uint64_t otherStatuses = 0;
};

struct ProtocolStartOptions {
  uint32_t packetFilter = 0x0B;  // directed, multicast, broadcast
  std::vector<std::array<uint8_t, 6>> multicast;
  uint32_t lookahead = 0;        // 0: the miniport's maximum
};

// What the start learned and each step's status.
struct ProtocolStart {
  NDIS_STATUS supportedListStatus = 0;
  std::vector<uint32_t> supportedOids;
  NDIS_STATUS lookaheadStatus = 0;
  uint32_t lookahead = 0;
  NDIS_STATUS addressStatus = 0;
  std::array<uint8_t, 6> address{};
  NDIS_STATUS multicastStatus = 0;
  NDIS_STATUS packetFilterStatus = 0;
  // Every step succeeded.
  bool Succeeded() const;
};

class CountingProtocol : public BoundProtocol {
 public:
  // Binds to `miniport` (initialised) and starts; passive level.
  ProtocolStart Start(NDIS_HANDLE miniport, const ProtocolStartOptions& options = {});
  // The binding Start made (null before).
  NDIS_HANDLE Binding() const { return binding_; }
  ProtocolCounts Counts() const;

  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override;
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override;
  bool Receive(PNDIS_PACKET packet) override;

 private:
  NDIS_HANDLE binding_ = nullptr;
  mutable std::mutex mutex_;
  ProtocolCounts counts_;
};

}  // namespace kernel
