// The SDK stand-in's life: acInit connects to the running machine and
// starts the event thread, acExit ends both; log and debug settings,
// versions and the name texts of its codes.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "outside/sdk/sdk_state.h"
#include "outside/sdk/sdk_supplicant.h"
#include "platform/win32/files/drives.h"

namespace acsdk {

// Created on the first call, and C++ makes that first construction thread-safe. Its destructor
// runs at program end, after the exit handlers registered later than its construction; acInit
// depends on this.
State& Sdk() {
  static State state;
  return state;
}

// Puts an event in the queue for EventThread, so the caller never runs a callback itself. Port 0
// marks a global event. Events posted before acInit or after acExit are dropped.
void Post(acPort port, int code) {
  State& s = Sdk();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.initialised) return;
    s.events.push_back({port, code});
  }
  // Notified after the lock is released, so that the woken thread does not block on it at once.
  s.wake.notify_all();
}

// As Post, but carries a whole credential request. The request is copied into the event, so the
// caller's record need not outlive the call.
void PostCredential(acPort port, const acCredRequest& request) {
  State& s = Sdk();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.initialised) return;
    Event event;
    event.port = port;
    event.credential = true;
    event.request = request;
    s.events.push_back(event);
  }
  s.wake.notify_all();
}

// Does nothing when a connection is already there, so a repeated acInit keeps it. The caller holds
// requestLock, which guards state.client.
bool Connect(State& state) {
  if (state.client) return true;
  const std::string root = win32::MachineRootFolder();
  if (root.empty()) return false;
  auto client = std::make_unique<hostlink::OidClient>();
  std::string error;
  if (!client->Connect(root, error)) return false;
  // Stored only once connected: a failed attempt leaves the client null and the next acInit tries
  // again.
  state.client = std::move(client);
  return true;
}

// Decides under the lock whether the record is wanted, then calls the program's callback without
// it, so that the callback may itself call acDebugSet or acDebugEnable.
void Debug(uint32_t debugClass, const char* file, int line, const std::string& text) {
  State& s = Sdk();
  acDebugCallback callback = nullptr;
  static uint32_t sequence = 0;
  acDebugRecord record{};
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // The range test comes first, as the class indexes debugEnabled.
    if (debugClass >= 17 || !s.debugEnabled[debugClass] || !s.debug) return;
    callback = s.debug;
    // Counted under the lock and only for records that pass the filter, so switched-off classes
    // leave no gaps in the numbers.
    record.sequence = ++sequence;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  record.debugClass = debugClass;
  record.timeSeconds = uint32_t(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  // Only the part within the second: 5250000 microseconds give 5 in timeSeconds and 250000 here.
  record.timeMicroseconds = uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000);
  record.thread = uint32_t(::syscall(SYS_gettid));
  record.sourceFile = file;
  record.sourceLine = line;
  callback(&record, text.c_str());
}

namespace {

std::vector<std::string> PortNames() {
  std::vector<std::string> names;
  for (const PortEntry& p : ListPorts()) names.push_back(p.symbolicName);
  return names;
}

// Delivers the queued events, outside every lock, and looks at the port
// list four times a second: a port that comes or goes is a port change.
void EventThread() {
  State& s = Sdk();
  // Held throughout except while the ports are listed and while a callback runs.
  std::unique_lock<std::mutex> hold(s.lock);
  while (!s.stopping) {
    // The condition is tested before sleeping too, so an event queued while the thread was busy is
    // not missed. An empty queue afterwards means that the 250 ms ran out.
    s.wake.wait_for(hold, std::chrono::milliseconds(250), [&] { return s.stopping || !s.events.empty(); });
    if (s.stopping) break;
    if (s.events.empty()) {
      // Listing the ports needs none of the guarded state, and Post would otherwise wait for it.
      hold.unlock();
      std::vector<std::string> names = PortNames();
      hold.lock();
      // The order counts as well as the names. acInit empties the old list, so ports already
      // present give one port change soon after the start.
      if (names != s.lastPortNames) {
        s.lastPortNames = std::move(names);
        s.events.push_back({0, AC_EVENT_PORT_CHANGE});
      }
    }
    while (!s.events.empty() && !s.stopping) {
      // A copy, since pop_front destroys the queued one and the callback runs after that.
      const Event event = s.events.front();
      s.events.pop_front();
      acEventCallback global = s.init.eventCallback;
      void* globalContext = s.init.context;
      acPortContext* port = nullptr;
      if (event.port) {
        auto it = s.ports.find(event.port);
        // The port left the table after the event was queued, so the event is dropped. The lock is
        // still held here, as the loop condition needs.
        if (it == s.ports.end()) continue;
        port = it->second.context;
      }
      // Callbacks may call back into the SDK, even acExit, which takes this same lock.
      hold.unlock();
      if (event.credential) {
        if (port && port->credential) port->credential(port->context, &event.request);
      } else {
        if (port && port->portEvent) port->portEvent(port->context, event.code);
        if (!event.port && global) global(globalContext, event.code);
      }
      hold.lock();
    }
  }
}

}  // namespace
}  // namespace acsdk

using namespace acsdk;

extern "C" {

// Connects first, under requestLock, and touches the rest of the state under s.lock only after
// that lock is released. Without a connection nothing is marked initialised and no thread starts.
int acInit(const acInitRecord* record) {
  if (!record) return AC_ERR_INVALID_ARGUMENT;
  State& s = Sdk();
  {
    std::lock_guard<std::mutex> requests(s.requestLock);
    if (!Connect(s)) return AC_ERR_DRIVER_MISSING;
    StartProtocolDriver(s);
  }
  // A program that ends without acExit still has the event thread: it is
  // ended (and the ports' workers with it) before the SDK's state goes,
  // rather than be destroyed running, which aborts the program.
  static std::once_flag atExit;
  // Registered once however often the SDK is started and ended. Sdk() has already built the state
  // above, so the handler runs before the state's destructor.
  std::call_once(atExit, [] { std::atexit([] { acExit(); }); });
  std::lock_guard<std::mutex> hold(s.lock);
  s.init = *record;
  if (s.initialised) return AC_OK;  // a second acInit takes the new record
  s.initialised = true;
  // Cleared before the thread starts, or EventThread would leave its loop at once after an earlier
  // acExit.
  s.stopping = false;
  s.lastPortNames.clear();
  s.thread = std::thread(EventThread);
  return AC_OK;
}

// Stops the supplicants, then the event thread, and drops the connection last. A second call finds
// initialised false and returns success.
int acExit(void) {
  State& s = Sdk();
  std::thread thread;
  StopAllSupplicants();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.initialised) return AC_OK;
    // From here on Post and PostCredential drop what they are given.
    s.initialised = false;
    s.stopping = true;
    s.events.clear();
    s.ports.clear();
    // Taken out so that the join happens without the lock: the event thread needs the lock to see
    // stopping, and joining while holding it would deadlock.
    thread = std::move(s.thread);
  }
  s.wake.notify_all();
  if (thread.joinable()) {
    // A thread cannot join itself; std::thread::join reports that as an error.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();  // acExit from inside a callback: the thread ends by itself
    else
      thread.join();
  }
  // Waits for whoever holds requestLock before the client goes.
  std::lock_guard<std::mutex> requests(s.requestLock);
  s.client.reset();
  return AC_OK;
}

// These four have nothing to prepare and succeed even before acInit.
int ac8021xInit(void) { return AC_OK; }
int acRsnInit(void) { return AC_OK; }
int acEapInitAll(void) { return AC_OK; }
int acSmartCardInit(void) { return AC_OK; }

// A null callback turns debug output off, whatever classes are enabled.
int acDebugSet(acDebugCallback callback) {
  std::lock_guard<std::mutex> hold(Sdk().lock);
  Sdk().debug = callback;
  return AC_OK;
}

int acLogSet(acLogCallback callback) {
  std::lock_guard<std::mutex> hold(Sdk().lock);
  Sdk().log = callback;
  return AC_OK;
}

// Levels 0 to 3, the same range that acLogLevelString names.
int acLogEnable(int level, int enable) {
  if (level < 0 || level >= 4) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  Sdk().logEnabled[level] = enable != 0;
  return AC_OK;
}

int acLogIsEnabled(int level, int* enabled) {
  if (level < 0 || level >= 4 || !enabled) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  *enabled = Sdk().logEnabled[level];
  return AC_OK;
}

// Classes 0 to 16. Debug reads the flag on each call, so a change holds from the next record on.
int acDebugEnable(int debugClass, int enable) {
  if (debugClass < 0 || debugClass >= 17) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  Sdk().debugEnabled[debugClass] = enable != 0;
  return AC_OK;
}

int acDebugIsEnabled(int debugClass, int* enabled) {
  if (debugClass < 0 || debugClass >= 17 || !enabled) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Sdk().lock);
  *enabled = Sdk().debugEnabled[debugClass];
  return AC_OK;
}

// Fixed values, 1.0.0 build 1 with no build time; no acInit is needed.
int acVersion(acVersionRecord* version) {
  if (!version) return AC_ERR_INVALID_ARGUMENT;
  *version = {1, 0, 0, 1, 0};
  return AC_OK;
}

// Also fixed: the host is not asked.
int acDriverVersion(acDriverVersionRecord* version) {
  if (!version) return AC_ERR_INVALID_ARGUMENT;
  *version = {1, 0, 0, 1};
  return AC_OK;
}

const char* acLogLevelString(int level) {
  static const char* const kNames[] = {"AC_LOG_ERROR", "AC_LOG_WARNING", "AC_LOG_INFO", "AC_LOG_VERBOSE"};
  return level >= 0 && level < 4 ? kNames[level] : "AC_LOG_UNKNOWN";
}

const char* acDebugLevelString(int debugClass) {
  static const char* const kNames[] = {
      "AC_DBG_GENERAL", "AC_DBG_INIT",  "AC_DBG_EVENT", "AC_DBG_DRIVER", "AC_DBG_PORT", "AC_DBG_NDIS",
      "AC_DBG_EAPOL",   "AC_DBG_EAP",   "AC_DBG_TLS",   "AC_DBG_RSN",    "AC_DBG_WPA",  "AC_DBG_CRED",
      "AC_DBG_CERT",    "AC_DBG_CCX",   "AC_DBG_WZC",   "AC_DBG_IP",     "AC_DBG_SMARTCARD"};
  // The position in the table is the class number, so 5 gives AC_DBG_NDIS; the table and the limit
  // of 17 must change together.
  return debugClass >= 0 && debugClass < 17 ? kNames[debugClass] : "AC_DBG_UNKNOWN";
}

// For global events only: AC_PORT_EVENT_LINK has the value 1 too and would come out as
// AC_EVENT_PORT_CHANGE.
const char* acEventString(int event) {
  return event == AC_EVENT_PORT_CHANGE ? "AC_EVENT_PORT_CHANGE" : "AC_EVENT_UNKNOWN";
}

const char* acErrorString(int error) {
  switch (error) {
    case AC_OK: return "AC_OK";
    case AC_ERR_FAILED: return "AC_ERR_FAILED";
    case AC_ERR_INVALID_ARGUMENT: return "AC_ERR_INVALID_ARGUMENT";
    case AC_ERR_NOT_INITIALIZED: return "AC_ERR_NOT_INITIALIZED";
    case AC_ERR_NO_MORE_PORTS: return "AC_ERR_NO_MORE_PORTS";
    case AC_ERR_NO_SUCH_PORT: return "AC_ERR_NO_SUCH_PORT";
    case AC_ERR_INVALID_PORT: return "AC_ERR_INVALID_PORT";
    case AC_ERR_REQUEST_FAILED: return "AC_ERR_REQUEST_FAILED";
    case AC_ERR_DRIVER_MISSING: return "AC_ERR_DRIVER_MISSING";
    case AC_ERR_DRIVER_TOO_OLD: return "AC_ERR_DRIVER_TOO_OLD";
    case AC_ERR_NOT_SUPPORTED: return "AC_ERR_NOT_SUPPORTED";
    case AC_ERR_NOT_FOUND: return "AC_ERR_NOT_FOUND";
    case AC_ERR_UNKNOWN_CONFIG: return "AC_ERR_UNKNOWN_CONFIG";
    case AC_ERR_PENDING: return "AC_ERR_PENDING";
    case AC_ERR_RETRY: return "AC_ERR_RETRY";
    default: return "AC_ERR_UNKNOWN";
  }
}

const char* acPortLinkStateString(int state) {
  switch (state) {
    case AC_PORT_LINK_STATE_DOWN: return "AC_PORT_LINK_STATE_DOWN";
    case AC_PORT_LINK_STATE_UP: return "AC_PORT_LINK_STATE_UP";
    default: return "AC_PORT_LINK_STATE_UNKNOWN";
  }
}

// Any mode but 0 counts as 802.1X.
const char* acPortAuthModeString(int mode) {
  return mode == 0 ? "AC_PORT_AUTH_MODE_NONE" : "AC_PORT_AUTH_MODE_8021X";
}

const char* acPortStateString(int state) {
  return state == 1 ? "AC_PORT_STATE_ATTACHED" : state == 2 ? "AC_PORT_STATE_STOPPED" : "AC_PORT_STATE_UNKNOWN";
}

const char* acPortStatusString(int status) {
  switch (status) {
    case kPortStatusIdle: return "AC_PORT_STATUS_IDLE";
    case kPortStatusAuthenticating: return "AC_PORT_STATUS_AUTHENTICATING";
    case kPortStatusAuthenticated: return "AC_PORT_STATUS_AUTHENTICATED";
    case kPortStatusFailed: return "AC_PORT_STATUS_FAILED";
    default: return "AC_PORT_STATUS_UNKNOWN";
  }
}

// All five share one routine, which is given the handle but not which kind of credential the
// caller meant.
int acRsnPskDestroy(acCredential* psk) { return acsdk::DestroyCredential(psk); }
int acIdentityDestroy(acCredential* identity) { return acsdk::DestroyCredential(identity); }
int acPasswordDestroy(acCredential* password) { return acsdk::DestroyCredential(password); }
int acCertDestroy(acCredential* certificate) { return acsdk::DestroyCredential(certificate); }
int acEapSIMDestroy(acCredential* sim) { return acsdk::DestroyCredential(sim); }

}  // extern "C"
