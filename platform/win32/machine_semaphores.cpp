// Machine-wide named semaphores: the state file of each object, locked with
// flock for every read-modify-write, and one handle-table object per handle.
#include "platform/win32/machine_semaphores.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/win32/drives.h"

namespace win32 {
namespace {

struct SemaphoreState {
  LONG count = 0;
  LONG maximum = 0;
  std::map<long, long> holders;  // process id -> handles it holds
};

// The object's file, open and locked for one call.
class LockedState {
 public:
  explicit LockedState(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LockedState() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  bool Ok() const { return fd_ >= 0; }

  // Reads the state; holders that are gone are left out. False when the
  // file holds no live object.
  bool Read(SemaphoreState& state) {
    std::string text;
    char buffer[512];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    std::istringstream in(text);
    if (!(in >> state.count >> state.maximum)) return false;
    long pid = 0, handles = 0;
    while (in >> pid >> handles) {
      if (handles > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) state.holders[pid] = handles;
    }
    return !state.holders.empty();
  }
  bool Write(const SemaphoreState& state) {
    std::string text = std::to_string(state.count) + " " + std::to_string(state.maximum) + "\n";
    for (const auto& [pid, handles] : state.holders)
      if (handles > 0) text += std::to_string(pid) + " " + std::to_string(handles) + "\n";
    if (::ftruncate(fd_, 0) != 0) return false;
    ::lseek(fd_, 0, SEEK_SET);
    return ::write(fd_, text.data(), text.size()) == ssize_t(text.size());
  }

 private:
  int fd_ = -1;
};

class MachineSemaphore : public KernelObject {
 public:
  explicit MachineSemaphore(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  void OnLastClose() override {
    LockedState file(path_);
    SemaphoreState state;
    if (!file.Ok() || !file.Read(state)) return;
    auto it = state.holders.find(long(::getpid()));
    if (it != state.holders.end() && --it->second <= 0) state.holders.erase(it);
    file.Write(state);
  }

 private:
  std::string path_;
};

// Object names compare without regard to ASCII case; the file is named by
// the hex digits of the folded name, so no name can leave the folder.
std::string StatePath(const std::string& root, const std::string& name) {
  std::string file = "semaphore-";
  char digits[3];
  for (unsigned char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    std::snprintf(digits, sizeof digits, "%02x", c);
    file += digits;
  }
  return root + "/objects/" + file;
}

std::shared_ptr<MachineSemaphore> Find(HANDLE handle) {
  return std::dynamic_pointer_cast<MachineSemaphore>(LookupHandle(handle));
}

}  // namespace

HANDLE CreateMachineSemaphore(LONG initialCount, LONG maximumCount, const std::string& name) {
  const std::string root = MachineRootFolder();
  const std::string folder = root + "/objects";
  ::mkdir(root.c_str(), 0700);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = StatePath(root, name);
  LockedState file(path);
  if (!file.Ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  SemaphoreState state;
  const bool exists = file.Read(state);
  if (!exists) {
    state = {};
    state.count = initialCount;
    state.maximum = maximumCount;
  }
  ++state.holders[long(::getpid())];
  if (!file.Write(state)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = AddHandle(std::make_shared<MachineSemaphore>(path));
  SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

bool ReleaseMachineSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount, BOOL* result) {
  auto semaphore = Find(handle);
  if (!semaphore) return false;
  LockedState file(semaphore->Path());
  SemaphoreState state;
  *result = FALSE;
  if (!file.Ok() || !file.Read(state)) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (releaseCount <= 0 || state.count + releaseCount > state.maximum) {
    SetLastError(ERROR_TOO_MANY_POSTS);
  } else {
    if (previousCount) *previousCount = state.count;
    state.count += releaseCount;
    *result = file.Write(state) ? TRUE : FALSE;
    if (!*result) SetLastError(ERROR_ACCESS_DENIED);
  }
  return true;
}

bool WaitMachineSemaphore(HANDLE handle, DWORD milliseconds, DWORD* result) {
  auto semaphore = Find(handle);
  if (!semaphore) return false;
  // Another process's release cannot wake this one: the wait looks again
  // every millisecond until it takes a unit or its time is up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      LockedState file(semaphore->Path());
      SemaphoreState state;
      if (!file.Ok() || !file.Read(state)) {
        SetLastError(ERROR_INVALID_HANDLE);
        *result = WAIT_FAILED;
        return true;
      }
      if (state.count > 0) {
        --state.count;
        file.Write(state);
        *result = WAIT_OBJECT_0;
        return true;
      }
    }
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      *result = WAIT_TIMEOUT;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace win32
