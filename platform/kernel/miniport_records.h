// The environment's records of drivers (the wrapper handle) and adapter
// instances (the miniport handle), shared by its modules.
#pragma once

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

struct MiniportInstance {
  DriverRecord* driver = nullptr;
  PciFunction* function = nullptr;
  BoundProtocol* protocol = nullptr;
  NDIS_HANDLE context = nullptr;
  UINT checkForHangSeconds = 0;
  ULONG attributeFlags = 0;
  ADAPTER_SHUTDOWN_HANDLER shutdownHandler = nullptr;
  PVOID shutdownContext = nullptr;
  // Between a successful initialise and the halt: the only time the host's
  // shutdown reaches the miniport, as the context is freed by the halt.
  bool running = false;
  std::mutex mutex;
  std::set<PNDIS_PACKET> atMiniport;  // sent, not yet completed
};

// The wrapper record for a driver object (null when none).
DriverRecord* FindDriverRecord(PDRIVER_OBJECT driverObject);
void ForgetDrivers();

}  // namespace kernel::detail
