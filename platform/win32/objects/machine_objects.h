// Named semaphores and mutexes shared by every process of the machine, as
// Windows shares a named object ("Global\ZpxLib", "Local\TAMSOGUARD")
// between the processes that open it. An object's state is a small file in
// the machine root (<root>/objects/, folder 0700, files 0600) locked while
// a call reads or changes it: its kind, a semaphore's count and maximum, a
// mutex's owning thread (process and thread id) and recursion count, and
// the processes holding handles. A creation opens the object when a live
// process still holds a handle (ERROR_ALREADY_EXISTS) and makes it anew
// otherwise, so the object goes with its last handle, also when a holder
// died without closing it. A mutex whose owning thread is gone is
// abandoned: the next wait takes it and returns WAIT_ABANDONED.
//
// CreateSemaphoreA and CreateMutexA of kernel_objects.h come here for a
// named object while a machine root is configured; without one a named
// object is shared by the threads of the process only.
#pragma once

#include "platform/win32/objects/kernel_objects.h"

#include <memory>
#include <string>
#include <vector>

namespace win32 {

// Creates or opens the machine's object `name`; null with the error set
// when its state cannot be kept, or ERROR_INVALID_HANDLE when the name is
// an object of the other kind. Sets ERROR_ALREADY_EXISTS or ERROR_SUCCESS.
HANDLE CreateMachineSemaphore(LONG initialCount, LONG maximumCount, const std::string& name);
HANDLE CreateMachineMutex(bool initialOwner, const std::string& name);
// True when `handle` is a machine object of the call's kind; then
// `result` is what the call returns (the last error set as Win32 sets it).
bool ReleaseMachineSemaphore(HANDLE handle, LONG releaseCount, LONG* previousCount, BOOL* result);
bool ReleaseMachineMutex(HANDLE handle, BOOL* result);
bool IsMachineObject(const KernelObject& object);

// The states of the machine objects among the objects of one wait, read
// and locked together (each object once, in one order for every process)
// until Commit or destruction. Takes no lock of the handle table.
class MachineObjectSet {
 public:
  // Entries that are no machine objects are left alone.
  explicit MachineObjectSet(const std::vector<std::shared_ptr<KernelObject>>& objects);
  ~MachineObjectSet();
  MachineObjectSet(const MachineObjectSet&) = delete;
  MachineObjectSet& operator=(const MachineObjectSet&) = delete;

  // False when a state could not be read (the object is gone).
  bool Ok() const { return ok_; }
  bool IsMachine(size_t i) const;
  // Whether the calling thread's wait can take handle i now: 0 not, 1 yes,
  // 2 yes, an abandoned mutex.
  int Ready(size_t i) const;
  void Take(size_t i);
  // Writes what the takes changed.
  bool Commit();

 private:
  struct Locked;
  std::vector<int> slotOf_;  // per handle: its object's slot, -1 none
  std::vector<std::unique_ptr<Locked>> slots_;
  bool ok_ = true;
};

}  // namespace win32
