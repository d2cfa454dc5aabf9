// The environment's records of drivers (the wrapper handle) and adapter
// instances (the miniport handle), shared by its modules.
#pragma once

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/hardware.h"
#include "platform/kernel/kernel_host.h"
#include "platform/kernel/miniport_host.h"
#include "platform/kernel/ndis_miniport.h"

namespace kernel::detail {

// Owner states of a packet (NDIS_PACKET::WrapperOwner).
inline constexpr ULONG_PTR kPacketIdle = 0;
inline constexpr ULONG_PTR kPacketAtMiniport = 1;  // handed to the send handler
inline constexpr ULONG_PTR kPacketAtProtocol = 2;  // indicated and kept

struct DriverRecord {
  PDRIVER_OBJECT driverObject = nullptr;
  std::string service;
  std::string registryPath;
  NDIS_MINIPORT_CHARACTERISTICS characteristics{};
  bool registered = false;
  bool terminated = false;
  std::vector<RegistrationAttempt> attempts;
};

struct MiniportInstance;

// One protocol bound above an adapter instance, with what it asked of the
// miniport through its binding: its packet filter (unset: it sees every
// indication), multicast list and lookahead.
struct ProtocolBinding {
  MiniportInstance* instance = nullptr;
  BoundProtocol* protocol = nullptr;
  bool filterSet = false;
  ULONG packetFilter = 0;
  std::vector<std::array<UCHAR, 6>> multicast;
  ULONG lookahead = 0;
  // Calls into the protocol under way; an unbind waits for them, and no
  // call starts once it is closing.
  unsigned calls = 0;
  bool closing = false;
};

struct MiniportInstance {
  DriverRecord* driver = nullptr;
  PciFunction* function = nullptr;
  NDIS_HANDLE context = nullptr;
  UINT checkForHangSeconds = 0;
  ULONG attributeFlags = 0;
  ADAPTER_SHUTDOWN_HANDLER shutdownHandler = nullptr;
  PVOID shutdownContext = nullptr;
  // Between a successful initialise and the halt: the only time the host's
  // shutdown reaches the miniport, as the context is freed by the halt.
  bool running = false;
  std::mutex mutex;
  // Sent, not yet completed, with the binding it was sent through (null:
  // through the miniport's handle, completed to the first binding).
  std::map<PNDIS_PACKET, std::shared_ptr<ProtocolBinding>> atMiniport;
  // Indicated packets kept by protocols: how many still hold each.
  std::map<PNDIS_PACKET, unsigned> heldByProtocols;

  // The bindings in the order they were made, under their own lock; the
  // station address the directed filter compares with, read when a packet
  // filter is set; what was last asked of the miniport for all bindings.
  std::mutex bindingMutex;
  std::condition_variable bindingIdle;
  std::vector<std::shared_ptr<ProtocolBinding>> bindings;
  std::array<UCHAR, 6> stationAddress{};
  bool stationAddressKnown = false;
};

// The first six bytes of the packet's data, its 802.3 destination; false
// when the packet is shorter.
bool PacketDestination(PNDIS_PACKET packet, UCHAR (&address)[6]);

using BindingList = std::vector<std::shared_ptr<ProtocolBinding>>;
// The bindings a call goes to, their call counts taken: every open one
// (`packet` null), or those whose packet filter the indicated packet
// passes. LeaveBindings gives the counts back when the calls are over.
BindingList EnterBindings(MiniportInstance* instance, PNDIS_PACKET packet = nullptr);
// The one binding, when it is open (else an empty list).
BindingList EnterBinding(MiniportInstance* instance, const std::shared_ptr<ProtocolBinding>& binding);
void LeaveBindings(MiniportInstance* instance, const BindingList& bindings);

// The wrapper record for a driver object (null when none).
DriverRecord* FindDriverRecord(PDRIVER_OBJECT driverObject);
void ForgetDrivers();

}  // namespace kernel::detail
