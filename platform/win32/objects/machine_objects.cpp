// Machine-wide named semaphores and mutexes: the state file of each object,
// locked with flock for every read-modify-write, and one handle-table
// object per handle.
#include "platform/win32/objects/machine_objects.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/win32/files/drives.h"

namespace win32 {
namespace {

// Keeps named semaphores and mutexes in files that hold the whole state as text, so nothing of an
// object's state lives in this process's memory between calls. CreateObject adds the process as a
// holder and puts a MachineObject, which carries just the path and kind, into the handle table. A
// release or a close finds the path through that object, opens and locks the file, reads it,
// changes it and writes it back. Waits use MachineObjectSet, which locks the files of a wait
// together: Ready is asked first, Take changes the copies in memory, and Commit writes them.
// ReadyFor and TakeFor hold the taking rules.
enum class Kind { kSemaphore, kMutex };

// One layout serves both kinds: the fields of the other kind stay 0 but are still stored, so the
// file's first line has six fields either way.
struct ObjectState {
  Kind kind = Kind::kSemaphore;
  LONG count = 0;  // semaphore
  LONG maximum = 0;
  long ownerPid = 0;  // mutex: 0 when nobody owns it
  long ownerTid = 0;
  LONG recursion = 0;
  std::map<long, long> holders;  // process id -> handles it holds
};

// Signal 0 delivers nothing and just tests for the process. A failure other than ESRCH, such as
// EPERM for another user's process, still means that it exists.
bool ProcessAlive(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH; }

// Linux lists a live thread under its process's task folder, so a thread that ended is noticed
// even while its process runs on.
bool ThreadAlive(long pid, long tid) {
  if (!ProcessAlive(pid)) return false;
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  return ::access(task.c_str(), F_OK) == 0;
}

long SelfPid() { return long(::getpid()); }
long SelfTid() { return long(::gettid()); }

// The object's file, open and locked for one call.
class LockedState {
 public:
  // O_CREAT leaves a new file empty, which Read reports as no live object. The flock call blocks
  // until the current holder closes, and it belongs to this one open, so it also keeps out other
  // threads of the same process.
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
  LockedState(const LockedState&) = delete;
  LockedState& operator=(const LockedState&) = delete;
  bool Ok() const { return fd_ >= 0; }

  // Reads the state; holders that are gone are left out. False when the
  // file holds no live object.
  bool Read(ObjectState& state) {
    std::string text;
    char buffer[512];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    std::istringstream in(text);
    std::string kind;
    // An empty or cut-off first line fails here, so a file that was just created counts as holding
    // no object.
    if (!(in >> kind >> state.count >> state.maximum >> state.ownerPid >> state.ownerTid >> state.recursion))
      return false;
    if (kind != "semaphore" && kind != "mutex") return false;
    state.kind = kind == "mutex" ? Kind::kMutex : Kind::kSemaphore;
    long pid = 0, handles = 0;
    while (in >> pid >> handles) {
      // Dropping dead processes here is what frees an object whose holders crashed. The shorter
      // list reaches the file with the caller's next Write.
      if (handles > 0 && ProcessAlive(pid)) state.holders[pid] = handles;
    }
    return !state.holders.empty();
  }
  // A semaphore with 998 of 1000 units left and one handle in process 4321 is stored as "semaphore
  // 998 1000 0 0 0", then "4321 1" on the next line.
  bool Write(const ObjectState& state) {
    std::string text = std::string(state.kind == Kind::kMutex ? "mutex" : "semaphore") + " " +
                       std::to_string(state.count) + " " + std::to_string(state.maximum) + " " +
                       std::to_string(state.ownerPid) + " " + std::to_string(state.ownerTid) + " " +
                       std::to_string(state.recursion) + "\n";
    for (const auto& [pid, handles] : state.holders)
      if (handles > 0) text += std::to_string(pid) + " " + std::to_string(handles) + "\n";
    // The old text is cut first, since a shorter new state would otherwise leave stale holder
    // lines behind it.
    if (::ftruncate(fd_, 0) != 0) return false;
    ::lseek(fd_, 0, SEEK_SET);
    return ::write(fd_, text.data(), text.size()) == ssize_t(text.size());
  }

 private:
  int fd_ = -1;
};

class MachineObject : public KernelObject {
 public:
  MachineObject(std::string path, Kind kind) : path_(std::move(path)), kind_(kind) {}
  const std::string& Path() const { return path_; }
  Kind ObjectKind() const { return kind_; }
  void OnLastClose() override {
    LockedState file(path_);
    ObjectState state;
    if (!file.Ok() || !file.Read(state)) return;
    auto it = state.holders.find(SelfPid());
    // With its last handle the process leaves the list. The file itself stays, and once no holder
    // is listed Read returns false and the next creation starts anew.
    if (it != state.holders.end() && --it->second <= 0) state.holders.erase(it);
    file.Write(state);
  }

 private:
  std::string path_;
  Kind kind_;
};

// Object names compare without regard to ASCII case; the file is named by
// the hex digits of the folded name, so no name can leave the folder.
std::string StatePath(const std::string& root, const std::string& name) {
  std::string file = "object-";
  char digits[3];
  // The unsigned type keeps bytes above 0x7f at two hex digits. For example, "zp" and "ZP" both
  // fold to 5a 50 and give "object-5a50".
  for (unsigned char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    std::snprintf(digits, sizeof digits, "%02x", c);
    file += digits;
  }
  return root + "/objects/" + file;
}

// Gives null for a closed handle and for objects of other classes, so the release functions can
// tell that a handle is not theirs.
std::shared_ptr<MachineObject> Find(HANDLE handle) {
  return std::dynamic_pointer_cast<MachineObject>(LookupHandle(handle));
}

// Whether the calling thread can take the object now: 0 not, 1 yes, 2 an
// abandoned mutex.
int ReadyFor(const ObjectState& s) {
  if (s.kind == Kind::kSemaphore) return s.count > 0 ? 1 : 0;
  if (s.ownerPid == 0 || (s.ownerPid == SelfPid() && s.ownerTid == SelfTid())) return 1;
  return ThreadAlive(s.ownerPid, s.ownerTid) ? 0 : 2;
}

// Checks nothing itself: ReadyFor must have returned nonzero for the same state under the same
// lock, or a count could drop below 0 or a live owner be replaced.
void TakeFor(ObjectState& s) {
  if (s.kind == Kind::kSemaphore) {
    --s.count;
    return;
  }
  if (s.ownerPid == SelfPid() && s.ownerTid == SelfTid()) {
    ++s.recursion;
    return;
  }
  s.ownerPid = SelfPid();
  s.ownerTid = SelfTid();
  // Set rather than added to, so the depth an ended owner left behind is discarded.
  s.recursion = 1;
}

// Creates or opens; `fresh` is the state of a new object.
HANDLE CreateObject(const std::string& name, const ObjectState& fresh) {
  const std::string root = MachineRootFolder();
  const std::string folder = root + "/objects";
  ::mkdir(root.c_str(), 0700);
  // The result for the root folder is not checked, because a missing root makes this call fail
  // with an error other than EEXIST.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = StatePath(root, name);
  // The lock is held until the function returns, so two processes creating the same name cannot
  // both find it new.
  LockedState file(path);
  if (!file.Ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ObjectState state;
  const bool exists = file.Read(state);
  if (exists && state.kind != fresh.kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Read may have filled in the counts of a dead object before returning false, so the whole state
  // is replaced.
  if (!exists) state = fresh;
  ++state.holders[SelfPid()];
  if (!file.Write(state)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = AddHandle(std::make_shared<MachineObject>(path, state.kind));
  SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

HANDLE CreateMachineSemaphore(LONG initialCount, LONG maximumCount, const std::string& name) {
  ObjectState fresh;
  fresh.kind = Kind::kSemaphore;
  fresh.count = initialCount;
  fresh.maximum = maximumCount;
  return CreateObject(name, fresh);
}

HANDLE CreateMachineMutex(bool initialOwner, const std::string& name) {
  ObjectState fresh;
  fresh.kind = Kind::kMutex;
  // The creator owns a new mutex when it asks to; an existing one is only
  // opened, as Windows ignores the wish then.
  if (initialOwner) {
    fresh.ownerPid = SelfPid();
    fresh.ownerTid = SelfTid();
    fresh.recursion = 1;
  }
  return CreateObject(name, fresh);
}

bool IsMachineObject(const KernelObject& object) { return dynamic_cast<const MachineObject*>(&object) != nullptr; }

bool ReleaseMachineSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount, BOOL* result) {
  auto object = Find(handle);
  // False leaves *result untouched and tells the caller that the handle is not a machine
  // semaphore.
  if (!object || object->ObjectKind() != Kind::kSemaphore) return false;
  LockedState file(object->Path());
  ObjectState state;
  *result = FALSE;
  if (!file.Ok() || !file.Read(state)) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (releaseCount <= 0 || state.count + releaseCount > state.maximum) {
    SetLastError(ERROR_TOO_MANY_POSTS);
  } else {
    // Set just on the way to a successful count check. With a maximum of 1000 and a count of 999,
    // releasing 1 reports 999; a further release fails and leaves the caller's value alone.
    if (previousCount) *previousCount = state.count;
    state.count += releaseCount;
    *result = file.Write(state) ? TRUE : FALSE;
    if (!*result) SetLastError(ERROR_ACCESS_DENIED);
  }
  return true;
}

bool ReleaseMachineMutex(HANDLE handle, BOOL* result) {
  auto object = Find(handle);
  if (!object || object->ObjectKind() != Kind::kMutex) return false;
  LockedState file(object->Path());
  ObjectState state;
  *result = FALSE;
  if (!file.Ok() || !file.Read(state)) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (state.ownerPid != SelfPid() || state.ownerTid != SelfTid()) {
    SetLastError(ERROR_NOT_OWNER);
  } else {
    // At depth 2 a release leaves the owner in place with depth 1; the next one clears the owner,
    // and others can take the mutex.
    if (--state.recursion <= 0) state.ownerPid = state.ownerTid = state.recursion = 0;
    *result = file.Write(state) ? TRUE : FALSE;
    if (!*result) SetLastError(ERROR_ACCESS_DENIED);
  }
  return true;
}

struct MachineObjectSet::Locked {
  explicit Locked(const std::string& path) : path(path), file(path) {}
  std::string path;
  LockedState file;
  ObjectState state;
  bool changed = false;
};

MachineObjectSet::MachineObjectSet(const std::vector<std::shared_ptr<KernelObject>>& objects) {
  const size_t count = objects.size();
  std::vector<std::string> paths(count);
  std::vector<std::string> distinct;
  for (size_t i = 0; i < count; ++i) {
    if (auto* object = dynamic_cast<const MachineObject*>(objects[i].get())) {
      paths[i] = object->Path();
      distinct.push_back(paths[i]);
    }
  }
  // Locked in the order of their paths, so two waits on the same objects
  // never hold one each.
  std::sort(distinct.begin(), distinct.end());
  // Each file is opened once per set. A second open of the same path would wait for the lock that
  // the first one holds, and the thread would block itself.
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (const std::string& path : distinct) {
    auto locked = std::make_unique<Locked>(path);
    if (!locked->file.Ok() || !locked->file.Read(locked->state)) ok_ = false;
    // Added even when the read failed, so that slot numbers keep matching positions in distinct.
    slots_.push_back(std::move(locked));
  }
  slotOf_.assign(count, -1);
  for (size_t i = 0; i < count; ++i) {
    if (paths[i].empty()) continue;
    // For paths B, none, A, B, distinct is A, B and slotOf_ becomes 1, -1, 0, 1.
    slotOf_[i] = int(std::lower_bound(distinct.begin(), distinct.end(), paths[i]) - distinct.begin());
  }
}

// Defined here because Locked must be complete to be destroyed. Destroying the slots closes the
// files and drops their locks; takes that were not committed are lost.
MachineObjectSet::~MachineObjectSet() = default;

bool MachineObjectSet::IsMachine(size_t i) const { return slotOf_[i] >= 0; }

// Valid just for entries where IsMachine is true, as -1 is no slot.
int MachineObjectSet::Ready(size_t i) const { return ReadyFor(slots_[size_t(slotOf_[i])]->state); }

// Entries that share a slot see each other's takes at once, while the file changes in Commit.
void MachineObjectSet::Take(size_t i) {
  Locked& slot = *slots_[size_t(slotOf_[i])];
  TakeFor(slot.state);
  slot.changed = true;
}

// Goes on after a failed write, so false can mean that some of the objects were still written. The
// locks stay held until the set is destroyed.
bool MachineObjectSet::Commit() {
  bool ok = true;
  for (auto& slot : slots_)
    if (slot->changed && !slot->file.Write(slot->state)) ok = false;
  return ok;
}

}  // namespace win32
