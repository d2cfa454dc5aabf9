// SDK initialisation, the debug log file and the SDK's global, debug, log
// and port-event callbacks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "adapterlib/sdk/sdk_glue.h"
#include "adapterlib/settings/settings.h"
#include "platform/win32/files/drives.h"

namespace tamsolib {

std::recursive_mutex g_SdkPortLock;
bool g_SdkInitialised = false;
const char* g_SelectedPortName = nullptr;
char g_ComponentId21[22] = {};
char g_ComponentId37[38] = {};
// Atomic because SdkEventCallback sets it without taking a lock.
std::atomic<bool> g_SdkPortChanged{false};
std::atomic<bool> g_SdkEventSeen{false};
std::atomic<bool> g_SystemSuspending{false};

namespace {

// Guards g_debugLog. It isn't recursive, so SdkPrint must not be called while holding it. The port
// callbacks take it while holding g_SdkPortLock; taking the two in the opposite order could
// deadlock.
std::mutex g_logLock;
FILE* g_debugLog = nullptr;
const acInitRecord kInitRecord = {SdkEventCallback, nullptr};

// The name without its prefix ("AC_DBG_PORT" -> "PORT").
const char* Stripped(const char* name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // Returns a pointer into the given string, not a copy. A name without the prefix comes back
  // whole, and null becomes "", so the result can go straight to %s.
  return name && std::strncmp(name, prefix, n) == 0 ? name + n : (name ? name : "");
}

// The log in the Windows folder, made anew and readable by its owner only.
void OpenDebugLog() {
  // A unique_lock, because the lock has to be released before the function ends.
  std::unique_lock<std::mutex> hold(g_logLock);
  if (g_debugLog) {
    std::fclose(g_debugLog);
    g_debugLog = nullptr;
  }
  // Checked after the old log is closed, so a new initialisation with the setting off also stops
  // the logging.
  if (!SdkDebugLogWanted()) return;
  char windows[256] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  const std::string path = win32::DrivePath(std::string(windows) + "\\VUzoDiz.oza");
  if (!path.empty()) {
    ::unlink(path.c_str());
    // The mode 0600 applies only to a file that open creates; had the old file not been unlinked
    // first, it would keep its own permissions. O_CLOEXEC keeps the descriptor out of programs
    // started later.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) g_debugLog = ::fdopen(fd, "w");
    // On success the stream owns the descriptor; when fdopen fails it is still ours to close.
    if (fd >= 0 && !g_debugLog) ::close(fd);
  }
  const bool opened = g_debugLog != nullptr;
  // SdkPrint takes g_logLock itself and would deadlock if it were still held.
  hold.unlock();
  if (!opened) SdkPrint("Can't open VUzoDiz.oza\n");
}

void PrintVersions(int result) {
  acVersionRecord version{};
  if (acVersion(&version) == AC_OK) {
    const time_t built = time_t(version.buildTime);
    struct tm t{};
    localtime_r(&built, &t);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000-01.
    SdkPrint("  version: %ld.%ld.%ld build %ld\n    built: %04d-%02d-%02d %02d:%02d:%02d\n\n", long(version.major),
             long(version.minor), long(version.patch), long(version.build), t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  }
  acDriverVersionRecord driver{};
  if (acDriverVersion(&driver) == AC_OK)
    SdkPrint("   driver: %ld.%ld.%ld build %ld\n\n", long(driver.major), long(driver.minor), long(driver.patch),
             long(driver.build));
  if (result == AC_ERR_DRIVER_TOO_OLD) SdkPrint("OLD DRIVER VERSION, PLEASE UPDATE\n");
  if (result == AC_ERR_DRIVER_MISSING) SdkPrint("MISSING DRIVER\n");
}

}  // namespace

void SdkPrint(const char* format, ...) {
  // The library runs inside a window program: its diagnostic lines go to
  // the debug log while that is open, and to standard output only when
  // the environment asks for them, never unasked onto the user's terminal.
  const char* wanted = std::getenv(kSdkTraceVariable);
  // Unset, empty and exactly "0" mean off; any other value, even "00", means on.
  const bool toOutput = wanted != nullptr && *wanted != '\0' && std::strcmp(wanted, "0") != 0;
  va_list args;
  va_start(args, format);
  {
    std::lock_guard<std::mutex> hold(g_logLock);
    if (g_debugLog) {
      // vfprintf uses up the list it is given, and args is still needed for standard output below.
      va_list copy;
      va_copy(copy, args);
      std::vfprintf(g_debugLog, format, copy);
      va_end(copy);
    }
  }
  if (toOutput) std::vprintf(format, args);
  va_end(args);
}

bool SdkDebugLogWanted() {
  DWORD value = 0;
  DWORD length = sizeof value;
  ReadSetting("Software\\VuZAzi", "SdkDebugLog", reinterpret_cast<char*>(&value), &length);
  // A missing value leaves the preset 0 and so reads as off. Only a four-byte 1 switches the log
  // on; 2 does not.
  return length == sizeof value && value == 1;
}

void CloseSdkDebugLog() {
  std::lock_guard<std::mutex> hold(g_logLock);
  if (g_debugLog) std::fclose(g_debugLog);
  // Cleared so that later lines skip the file and a second close does nothing.
  g_debugLog = nullptr;
}

int InitSdkCore(bool stopOnFailure) {
  // Opened before acInit, so that the version lines printed on its failure reach the log.
  OpenDebugLog();
  const int result = acInit(&kInitRecord);
  if (result != AC_OK) {
    PrintVersions(result);
    // Otherwise the remaining steps still run, and the caller learns of the failure from the
    // result returned at the end.
    if (stopOnFailure) return result;
  }
  ac8021xInit();
  acRsnInit();
  acEapInitAll();
  acSmartCardInit();
  acDebugSet(SdkDebugCallback);
  acLogSet(SdkLogCallback);
  for (int level = 0; level <= 3; ++level) {
    // Each level is read back after being enabled; on starts at 0, so a query that writes nothing
    // is reported too.
    int on = 0;
    acLogEnable(level, 1);
    if (acLogIsEnabled(level, &on) != AC_OK || !on) SdkPrint("Can't enable %s\n", acLogLevelString(level));
  }
  // Debug classes only while the debug log is wanted: nothing else reads them.
  const bool debug = SdkDebugLogWanted();
  for (int debugClass = 0; debugClass <= 16; ++debugClass) {
    int on = 0;
    // Called with 0 as well, so classes left on by an earlier initialisation are switched off.
    acDebugEnable(debugClass, debug ? 1 : 0);
    if (debug && (acDebugIsEnabled(debugClass, &on) != AC_OK || !on))
      SdkPrint("Can't enable %s\n", acDebugLevelString(debugClass));
  }
  return result;
}

bool InitSdk() { return InitSdkCore(true) == AC_OK; }

// Repeats only the acInit call: the log isn't reopened, and modules, callbacks and levels are not
// set again.
bool ReinitSdk() { return acInit(&kInitRecord) == AC_OK; }

void SdkEventCallback(void*, int event) {
  SdkPrint("\nglobal: %s\n", Stripped(acEventString(event), "AC_EVENT_"));
  // Other global events are only printed. The flags are raised here and not lowered, so that is
  // left to whoever reads them.
  if (event == AC_EVENT_PORT_CHANGE) {
    g_SdkPortChanged = true;
    g_SdkEventSeen = true;
  }
}

void SdkDebugCallback(const acDebugRecord* record, const char* text) {
  if (!record) return;
  // Writes to the file directly, since SdkPrint would take this lock again and could also copy the
  // line to standard output.
  std::lock_guard<std::mutex> hold(g_logLock);
  if (!g_debugLog) return;
  const time_t seconds = time_t(record->timeSeconds);
  struct tm t{};
  localtime_r(&seconds, &t);
  // Microseconds are cut to milliseconds: 45678 prints as .045.
  std::fprintf(g_debugLog, "#%ld %02d:%02d:%02d.%03ld %s %s:%d\n (%lu) %s\n", long(record->sequence), t.tm_hour,
               t.tm_min, t.tm_sec, long(record->timeMicroseconds / 1000),
               Stripped(acDebugLevelString(int(record->debugClass)), "AC_DBG_"),
               record->sourceFile ? record->sourceFile : "", int(record->sourceLine),
               static_cast<unsigned long>(record->thread), text ? text : "");
  // Also pushes out lines that SdkPrint left in the stream's buffer, as it doesn't flush.
  std::fflush(g_debugLog);
}

void SdkLogCallback(const acLogRecord* record, const char* text) {
  if (!record) return;
  SdkPrint("(%lu) %s %s\n", static_cast<unsigned long>(record->thread),
           Stripped(acLogLevelString(int(record->level)), "AC_LOG_"), text ? text : "");
  std::fflush(stdout);
}

void SdkPortEventCallback(void* context, int event) {
  std::lock_guard<std::recursive_mutex> hold(g_SdkPortLock);
  // The record may have been detached since the SDK queued the event.
  if (!IsListedSdkPort(context)) return;
  SdkPort* port = static_cast<SdkPort*>(context);
  // Has no line break: the case that follows finishes the line.
  SdkPrint("(%d) ", int(port->attributes.instance));
  switch (event) {
    case AC_PORT_EVENT_LINK: {
      // Preset to 0, so a failed query prints the names for 0 instead of an undefined value.
      int state = 0, mode = 0;
      acPortGetLinkState(port->portHandle, &state, &mode);
      SdkPrint("link: %s <%s>\n", Stripped(acPortLinkStateString(state), "AC_PORT_LINK_STATE_"),
               Stripped(acPortAuthModeString(mode), "AC_PORT_AUTH_MODE_"));
      break;
    }
    case AC_PORT_EVENT_STATE: {
      int state = 0;
      acPortGetState(port->portHandle, &state);
      SdkPrint("STATE: %s\n", Stripped(acPortStateString(state), "AC_PORT_STATE_"));
      break;
    }
    case AC_PORT_EVENT_STATUS: {
      int status = 0;
      acPortGetStatus(port->portHandle, &status);
      SdkPrint("status: %s\n", Stripped(acPortStatusString(status), "AC_PORT_STATUS_"));
      break;
    }
    default:
      SdkPrint("UNKNOWN PORT EVENT %d\n", event);
  }
}

}  // namespace tamsolib
