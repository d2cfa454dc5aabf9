// The watch of the machine's network adapters; see device_watch.h.
#include "platform/afx/messages/device_watch.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/afx/messages/device_change.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/files/drives.h"
#include "platform/win32/iphelper/ip_helper.h"

namespace afx {

namespace {

// Polls the network adapters from a background thread and reports the differences between two
// looks as device events. RunWatch keeps the last set of names, compares it with a new one after
// each wait and delivers removals before arrivals. Starting and stopping share one Watch, whose
// mutex guards the thread handle and whose condition variable cuts the wait short on a stop.
constexpr auto kWatchPeriod = std::chrono::seconds(1);
// The socket on which the machine's host serves its requests.
constexpr const char kHostSocket[] = "/sockets/ndis-requests";

// Whether a host accepts a connection on the machine's request socket.
bool HostServes() {
  const std::string root = win32::MachineRootFolder();
  if (root.empty()) return false;
  const std::string path = root + kHostSocket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero: with the 108 bytes of Linux, 107 characters fit
  // and 108 are refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

struct Watch {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::thread thread;
};

Watch& TheWatch() {
  // Never destroyed, so the thread can still use it while static objects are torn down at exit.
  static Watch* watch = new Watch;
  return *watch;
}

// Reports the names found in the first set only. With {A, B} known and {B, C} present, the removal
// call reports A and the arrival call C.
void Deliver(WPARAM event, const std::set<std::string>& names, const std::set<std::string>& others) {
  for (const std::string& name : names)
    if (others.count(name) == 0) DeliverDeviceInterfaceEvent(event, kNdisLanInterfaceClass, name);
}

void RunWatch() {
  Watch& watch = TheWatch();
  std::set<std::string> known = PresentNetworkAdapters();
  std::unique_lock lock(watch.mutex);
  for (;;) {
    {
      // Between its looks the watch waits outside the platform: it holds
      // no virtual time (a delivery may have joined it to the clock).
      kernel::Clock::IdleScope outside;
      if (watch.wake.wait_for(lock, kWatchPeriod, [&] { return watch.stop.load(); })) break;
    }
    // A delivery may wait for the GUI thread, which may itself be in StopDeviceWatch wanting this
    // mutex; holding it here would deadlock the two.
    lock.unlock();
    if (watch.stop) break;
    const std::set<std::string> now = PresentNetworkAdapters();
    Deliver(DBT_DEVICEREMOVECOMPLETE, known, now);
    Deliver(DBT_DEVICEARRIVAL, now, known);
    known = now;
    lock.lock();
  }
  watch.ended = true;
}

}  // namespace

std::set<std::string> PresentNetworkAdapters() {
  std::set<std::string> names;
  // Without a host the set is empty, so the watch's next look reports each known adapter as
  // removed.
  if (!HostServes()) return names;
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return names;
  // Eight-byte words keep the buffer aligned for the structures read from it.
  std::vector<uint64_t> storage((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(storage.data());
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return names;
  for (const IP_ADAPTER_INFO* adapter = list; adapter != nullptr; adapter = adapter->Next)
    names.insert(adapter->AdapterName);
  return names;
}

void StartDeviceWatch() {
  Watch& watch = TheWatch();
  std::lock_guard lock(watch.mutex);
  if (watch.thread.joinable()) return;
  watch.stop = false;
  watch.ended = false;
  watch.thread = std::thread(RunWatch);
}

void StopDeviceWatch() {
  Watch& watch = TheWatch();
  std::thread thread;
  {
    std::lock_guard lock(watch.mutex);
    // Set under the mutex so that the watch cannot miss the wake-up between testing the flag and
    // starting to wait.
    watch.stop = true;
    // Moving the handle out lets a second stop return at once, and lets the join below run without
    // the mutex, which the thread may need in order to finish.
    thread = std::move(watch.thread);
  }
  watch.wake.notify_all();
  if (!thread.joinable()) return;
  // A delivery in flight waits for the GUI thread: serve it meanwhile.
  if (IsGuiThread()) PumpUntil([&] { return watch.ended.load(); }, kNoTimeLimit);
  thread.join();
}

}  // namespace afx
