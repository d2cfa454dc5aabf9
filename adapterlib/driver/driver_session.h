// The process's driver session: the packet driver of the system's family
// made present, the selected adapter's CNdisAdaper created and opened
// (which attaches its SDK port on the NT family, and binds the card
// through the packet VxD on the 9x family), and the semaphore "Global\ZpxLib" that
// counts the processes with a session, so that the last one to close
// removes the driver again.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>

#include "adapterlib/driver/ndis_adapter.h"
#include "adapterlib/driver/packet_driver.h"

namespace tamsolib {

inline constexpr const char* kSessionSemaphore = "Global\\ZpxLib";
inline constexpr LONG kSessionUsers = 1000;
inline constexpr uint32_t kMaxSessionRetries = 5;

struct DriverSession {
  HANDLE semaphore = nullptr;  // held while this process holds a unit
  bool open = false;
  uint32_t retryCount = 0;
  std::unique_ptr<CPacketDriver> factory;  // owns the loader
  std::unique_ptr<CNdisAdaper> adapter;
  uint8_t macAddress[6] = {};
  char macText[18] = {};  // "00:11:22:AA:BB:CC"
};

extern DriverSession g_DriverSession;
// Held shared by each request on the session, exclusively to open or close it.
extern std::shared_mutex g_SessionLock;

// Opens the session for the selected adapter (SelectedAdapter). Success
// shows as the open flag. A process takes one unit of the semaphore when
// its session opens and gives it back when it closes.
void OpenDriverSession(uint8_t retryFlag);
// Closes the session; the driver is unloaded when this process was the
// last user or `forceUnload` is set. Also clears a half-made attempt.
void CloseDriverSession(uint8_t forceUnload);

// The adapter path of the selected adapter for an OS class: class 2 the
// driver key after its first backslash, class 3 "\Device\TqmPkt_" and the
// export path from its first "{"; empty when there is none.
std::string SessionAdapterPath(int osClass);

}  // namespace tamsolib
