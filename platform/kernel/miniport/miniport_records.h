// The environment's records of drivers (the wrapper handle) and adapter
// instances (the miniport handle), shared by its modules.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/hardware/hardware.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/miniport/miniport_host.h"
#include "platform/kernel/ndis/ndis_miniport.h"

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

// NDIS's own periodic hang check of one adapter instance, run on a thread
// of its own (as NDIS runs it from a timer on any processor, while the
// chip and the air go on). `stopped` and `finished` are read and written
// under the clock's lock, so that the thread's wait and the halt's wait
// for the thread see them.
struct HangCheckState {
  MiniportInstance* instance = nullptr;
  bool stopped = false;
  bool finished = false;
  std::thread thread;               // joined by the stop, once finished
  std::atomic<unsigned> calls{0};   // hang checks made
  std::atomic<unsigned> resets{0};  // hangs reported, each answered by a reset
};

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
  // The periodic hang check: wanted unless the host makes the calls by
  // hand, running from a successful initialise until the halt, paused
  // while the miniport is set to a low-power state.
  bool periodicHangCheck = true;
  std::shared_ptr<HangCheckState> hangCheck;
  unsigned stoppedHangChecks = 0;  // calls and resets of checks stopped before
  unsigned stoppedHangResets = 0;
  bool lowPower = false;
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

// Sets again what the bindings asked of the miniport (the packet filter,
// the multicast list and the lookahead), as NDIS does after a reset that
// asks for its addressing again.
void RestoreAddressing(MiniportInstance* instance);

// The wrapper record for a driver object (null when none).
DriverRecord* FindDriverRecord(PDRIVER_OBJECT driverObject);
void ForgetDrivers();

}  // namespace kernel::detail
