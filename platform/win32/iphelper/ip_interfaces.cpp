// The interface table and the address-change notification over the
// machine's network state; see ip_interfaces.h.
#include "platform/win32/iphelper/ip_interfaces.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/clock/clock.h"
#include "platform/win32/iphelper/interface_counters.h"
#include "platform/win32/iphelper/ip_adapter_state.h"
#include "platform/win32/objects/kernel_objects.h"

namespace {

using win32::detail::AdapterState;
using win32::detail::ListedAdapters;
using kernel::Clock;

// Answers queries for one interface and reports changes of the adapter list by comparing text
// snapshots of it. GetIfEntry builds a row from ListedAdapters and has PutCardCounters add the
// statistics. NotifyAddrChange either polls in the calling thread or hands its snapshot to
// AddressWatch, whose single thread compares the pending snapshots with a fresh one about every
// 250 ms and signals the events of those that differ. CancelIPChangeNotify withdraws a request.
// The watch's members are shared between threads under the clock's lock.
constexpr Clock::Time kLookPeriod = 250 * Clock::kMillisecond;
constexpr DWORD kMtu = 1500;

// Everything of the adapter list a change notice reports, as one text.
std::string AddressState() {
  // Description and link speed are not part of the text, so a change in them alone completes no
  // request. The order of the adapters does count.
  std::string state;
  for (const AdapterState& a : ListedAdapters()) {
    state += a.name + '|' + std::to_string(a.index) + '|';
    for (BYTE b : a.address) state += std::to_string(b) + ':';
    state += '|' + a.ip + '|' + a.mask + '|' + a.gateway + '|' + a.dhcpServer + '|' + (a.dhcp ? "d" : "f") +
             (a.mediaConnected ? "up" : "down") + '\n';
  }
  return state;
}

// The pending requests and the one thread that looks at the state for
// them; the thread sleeps for good while nothing is pending.
class AddressWatch {
 public:
  static AddressWatch& Get() {
    Clock::Get();  // the clock outlives the watch
    static AddressWatch watch;
    return watch;
  }
  // Waits until Run has cleared running_, since the thread uses the members that are about to be
  // destroyed. If no thread was started, the flag is already false.
  ~AddressWatch() {
    Clock& clock = Clock::Get();
    {
      auto lock = clock.Lock();
      stop_ = true;
    }
    clock.Notify();
    clock.WaitUntil(Clock::kForever, [this] { return !running_; });
  }

  void Add(LPOVERLAPPED overlapped, std::string state) {
    bool start = false;
    {
      auto lock = Clock::Get().Lock();
      pending_.push_back({overlapped, overlapped->hEvent, std::move(state)});
      // Changes the number that Run waits on, which wakes a thread sleeping without a deadline.
      ++generation_;
      // Tested and set under one lock, so of two simultaneous first requests just one starts the
      // thread.
      start = !running_;
      running_ = true;
    }
    // The thread takes part in the clock from its first instant, so
    // virtual time cannot pass the request before it looks.
    if (start) Clock::Get().SpawnParticipant([this] { Run(); });
    Clock::Get().Notify();
  }

  // Removal happens under the same lock as in Run, so a request is completed either by a change or
  // by cancelling, not by both. False means it was not pending, for instance because it had
  // already completed.
  bool Cancel(LPOVERLAPPED overlapped) {
    HANDLE event = nullptr;
    {
      auto lock = Clock::Get().Lock();
      auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Request& r) { return r.overlapped == overlapped; });
      if (it == pending_.end()) return false;
      event = it->event;
      pending_.erase(it);
      overlapped->Internal = ERROR_OPERATION_ABORTED;
    }
    SetEvent(event);
    return true;
  }

 private:
  struct Request {
    LPOVERLAPPED overlapped;
    HANDLE event;
    std::string state;  // when the request was made
  };

  void Run() {
    Clock& clock = Clock::Get();
    for (;;) {
      {
        auto lock = clock.Lock();
        // Taken together with the idle test before the lock is released. A request added between
        // the unlock and the wait makes the numbers differ, so the wait ends at once and the
        // request is not missed.
        const uint64_t seen = generation_;
        const bool idle = pending_.empty();
        lock.unlock();
        const Clock::Time deadline = idle ? Clock::kForever : clock.Now() + kLookPeriod;
        clock.WaitUntil(deadline, [&] { return stop_ || generation_ != seen; });
        lock.lock();
        if (stop_) {
          // Cleared under the lock as the thread's last use of it; the Notify after the loop lets
          // the destructor see it.
          running_ = false;
          break;
        }
        // The wake-up may have come from a request that was cancelled meanwhile, and then there is
        // nothing to compare.
        if (pending_.empty()) continue;
      }
      const std::string now = AddressState();
      std::vector<HANDLE> signalled;
      {
        auto lock = clock.Lock();
        for (auto it = pending_.begin(); it != pending_.end();) {
          if (it->state == now) {
            ++it;
            continue;
          }
          it->overlapped->Internal = NO_ERROR;
          it->overlapped->InternalHigh = 0;
          signalled.push_back(it->event);
          it = pending_.erase(it);
        }
      }
      // The events were collected under the lock and are set after it is released; the results in
      // each OVERLAPPED are written by then.
      for (HANDLE event : signalled) SetEvent(event);
    }
    clock.Notify();
  }

  bool running_ = false;
  std::vector<Request> pending_;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

// Stops one element short of the array and writes no terminator, so the row must have been zeroed
// before.
void PutName(MIB_IFROW& row, const std::string& guid) {
  const std::string name = "\\DEVICE\\TCPIP_" + guid;
  for (size_t i = 0; i < name.size() && i + 1 < MAX_INTERFACE_NAME_LEN; ++i)
    row.wszName[i] = static_cast<unsigned char>(name[i]);
}

}  // namespace

DWORD GetIfEntry(PMIB_IFROW row) {
  if (row == nullptr) return ERROR_INVALID_PARAMETER;
  for (const AdapterState& a : ListedAdapters()) {
    if (a.index != row->dwIndex) continue;
    // The index is the caller's input in the same row, so it is saved before the row is cleared.
    const DWORD index = row->dwIndex;
    std::memset(row, 0, sizeof *row);
    PutName(*row, a.name);
    row->dwIndex = index;
    row->dwType = MIB_IF_TYPE_ETHERNET;
    row->dwMtu = kMtu;
    // From units of 100 bit/s to bit/s: 1000000 becomes 100000000, a 100 Mbit/s link.
    row->dwSpeed = a.linkSpeed * 100;
    row->dwPhysAddrLen = static_cast<DWORD>(std::min(a.address.size(), MAXLEN_PHYSADDR));
    std::copy_n(a.address.begin(), row->dwPhysAddrLen, row->bPhysAddr);
    row->dwAdminStatus = MIB_IF_ADMIN_STATUS_UP;
    row->dwOperStatus = a.mediaConnected ? MIB_IF_OPER_STATUS_OPERATIONAL : MIB_IF_OPER_STATUS_NON_OPERATIONAL;
    row->dwDescrLen = static_cast<DWORD>(std::min(a.description.size(), MAXLEN_IFDESCR - 1));
    std::copy_n(a.description.begin(), row->dwDescrLen, row->bDescr);
    // Comes after the clearing and the index, because it finds the card by dwIndex and leaves the
    // counters at 0 when no host answers.
    win32::detail::PutCardCounters(*row);
    return NO_ERROR;
  }
  return ERROR_INVALID_DATA;
}

DWORD NotifyAddrChange(HANDLE* handle, LPOVERLAPPED overlapped) {
  if (overlapped == nullptr) {
    // Without an OVERLAPPED the call blocks until a snapshot differs from this first one, with no
    // time-out.
    const std::string state = AddressState();
    while (AddressState() == state) Clock::Get().SleepFor(kLookPeriod);
    return NO_ERROR;
  }
  if (overlapped->hEvent == nullptr) return ERROR_INVALID_PARAMETER;
  // Set before the request is handed over; afterwards the watch thread may already have written
  // the final result, which this would overwrite.
  overlapped->Internal = STATUS_PENDING;
  overlapped->InternalHigh = 0;
  if (handle != nullptr) *handle = overlapped->hEvent;
  AddressWatch::Get().Add(overlapped, AddressState());
  return ERROR_IO_PENDING;
}

BOOL CancelIPChangeNotify(LPOVERLAPPED overlapped) {
  if (overlapped == nullptr) return FALSE;
  return AddressWatch::Get().Cancel(overlapped) ? TRUE : FALSE;
}
