// A small miniport for tests of the environment itself: it keeps every
// packet it is sent, counts returned packets and records the level each
// handler ran at.
#pragma once

#include <vector>

#include "platform/kernel/execution/execution.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/test_miniport_registration.h"

namespace kernel::testing {

struct Probe {
  std::vector<PNDIS_PACKET> sent;
  std::vector<PNDIS_PACKET> returned;
  std::vector<PVOID> cancelled;
  // 0xFF means that the handler has not run yet; afterwards the field holds the level of the
  // latest call.
  KIRQL sendLevel = 0xFF;
  KIRQL returnLevel = 0xFF;
};

// Stores the pointers and completes nothing, so each packet stays outstanding until the test calls
// NdisMSendComplete for it.
inline void ProbeSendPackets(NDIS_HANDLE context, PPNDIS_PACKET packets, UINT count) {
  auto* probe = static_cast<Probe*>(context);
  probe->sendLevel = CurrentIrql();
  probe->sent.insert(probe->sent.end(), packets, packets + count);
}
inline void ProbeReturnPacket(NDIS_HANDLE context, PNDIS_PACKET packet) {
  auto* probe = static_cast<Probe*>(context);
  probe->returnLevel = CurrentIrql();
  probe->returned.push_back(packet);
}
inline void ProbeCancel(NDIS_HANDLE context, PVOID id) {
  static_cast<Probe*>(context)->cancelled.push_back(id);
}

inline uint32_t ProbeDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.SendPacketsHandler = ProbeSendPackets;
    c.ReturnPacketHandler = ProbeReturnPacket;
    c.CancelSendPacketsHandler = ProbeCancel;
  });
}

// Registers the probe driver and creates one instance with `probe` as its
// context.
inline NDIS_HANDLE StartProbe(Probe& probe, PciFunction* function = nullptr) {
  LoadedDriver driver;
  CallDriverEntry(ProbeDriverEntry, "probe", driver);
  // The instance is found by the name the driver was loaded under, so both calls must use the same
  // string.
  NDIS_HANDLE miniport = CreateMiniportInstance("probe", function);
  if (miniport != nullptr) {
    // The context is set here, without an initialise call, and is the pointer the handlers cast
    // back to Probe. The caller's probe must therefore outlive the calls into this miniport.
    NdisMSetAttributesEx(miniport, &probe, 0, NDIS_ATTRIBUTE_DESERIALIZE | NDIS_ATTRIBUTE_BUS_MASTER,
                         NdisInterfacePci);
  }
  return miniport;
}

// A packet with one buffer over `data`, from `pool`.
inline PNDIS_PACKET MakePacket(NDIS_HANDLE packetPool, NDIS_HANDLE bufferPool, void* data, UINT length) {
  NDIS_STATUS status;
  PNDIS_PACKET packet = nullptr;
  NdisAllocatePacket(&status, &packet, packetPool);
  if (status != NDIS_STATUS_SUCCESS) return nullptr;
  PNDIS_BUFFER buffer = nullptr;
  // The buffer describes the caller's memory and does not copy it, so `data` must live as long as
  // the packet. If this step fails, the packet goes back to its pool and the result is null.
  NdisAllocateBuffer(&status, &buffer, bufferPool, data, length);
  if (status != NDIS_STATUS_SUCCESS) {
    NdisFreePacket(packet);
    return nullptr;
  }
  NdisChainBufferAtFront(packet, buffer);
  return packet;
}

// Freeing a packet does not free the buffers chained to it, so they are taken off one by one until
// the chain yields null. The memory they describe stays with the caller.
inline void FreePacket(PNDIS_PACKET packet) {
  PNDIS_BUFFER buffer = nullptr;
  for (NdisUnchainBufferAtFront(packet, &buffer); buffer != nullptr;
       NdisUnchainBufferAtFront(packet, &buffer)) {
    NdisFreeBuffer(buffer);
  }
  NdisFreePacket(packet);
}

}  // namespace kernel::testing
