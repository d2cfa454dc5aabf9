// DERIro's back end on a Linux network interface: an AF_PACKET socket per
// open device, a receiver thread that completes the outstanding read or
// queues the frame, the binding's packet filter applied by frame kind, and
// the OID answers of a bound adapter.
#include "outside/deriro/deriro.h"
#include "outside/deriro/device_namespace.h"

#include "platform/win32/devices/device_files.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace deriro {
namespace {

// Presents a Linux interface as a Win32 device with overlapped reads. BindLinuxInterface stores a
// Binding under its GUID; opening the device starts that Binding and wraps it in a Device that
// forwards calls to it. While it is started, a receiver thread filters frames from the packet
// socket and hands each to the oldest posted read or to the queue, and Control has OID requests
// answered from the description and the interface address. Stop ends the thread and aborts the
// reads, after which the device can be opened again. Where both locks are held, g_bindingsLock is
// taken before lock_.
constexpr uint32_t kOidPacketFilter = 0x0001010E;
constexpr uint32_t kOidCurrentAddress = 0x01010102;
constexpr uint32_t kOidBssid = 0x0D010101;
constexpr uint32_t kOidSsid = 0x0D010102;

constexpr uint32_t kStatusNotSupported = 0xC00000BB;
constexpr uint32_t kStatusInvalidLength = 0xC0010014;
constexpr uint32_t kStatusBufferTooShort = 0xC0010016;
constexpr uint32_t kStatusAdapterNotReady = 0xC0010011;

constexpr uint32_t kFilterDirected = 0x01;
constexpr uint32_t kFilterMulticast = 0x02;
constexpr uint32_t kFilterAllMulticast = 0x04;
constexpr uint32_t kFilterBroadcast = 0x08;
constexpr uint32_t kFilterPromiscuous = 0x20;
// The union of the five bits above. Request refuses a filter with any other bit, such as 0x10, and
// the old filter then stays in force.
constexpr uint32_t kFilterKnownBits = 0x2F;

constexpr size_t kOidHeader = 8;
constexpr size_t kMaxFrame = 1514;
constexpr size_t kMinFrame = 60;
constexpr size_t kQueueLimit = 64;  // frames kept while no read is posted; older ones are dropped

// Only pointers are kept, so the caller's buffer and OVERLAPPED must stay valid until the read is
// completed or aborted.
struct PendingRead {
  uint8_t* data;
  DWORD size;
  OVERLAPPED* overlapped;
};

class Binding;

// Its shared_ptr keeps the Binding alive after UnbindLinuxInterface has dropped it from the map;
// reads and writes then get ERROR_INVALID_HANDLE, because Stop has set socket_ to -1.
class Device : public win32::DeviceFile {
 public:
  explicit Device(std::shared_ptr<Binding> binding) : binding_(std::move(binding)) {}
  DWORD Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) override;
  DWORD Write(const void* data, DWORD size, DWORD* bytes) override;
  DWORD Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;
  void Cancel() override;
  void Close() override;

 private:
  std::shared_ptr<Binding> binding_;
};

// Must be owned by a shared_ptr, since Start calls shared_from_this. A socket_ of 0 or more means
// the device is open. queue_ and reads_ are never both filled: Read posts only when no frame
// waits, and Receive queues only when no read does.
class Binding : public std::enable_shared_from_this<Binding> {
 public:
  explicit Binding(LinuxBinding description) : d_(std::move(description)) {}
  ~Binding() { Stop(); }

  bool Start(DWORD* error) {
    std::lock_guard<std::mutex> hold(lock_);
    if (socket_ >= 0) {
      *error = ERROR_SHARING_VIOLATION;  // one open per device: no sharing
      return false;
    }
    int index = static_cast<int>(if_nametoindex(d_.interfaceName.c_str()));
    int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    // Both failures are reported as a missing device, so the namespace's Open goes on to the
    // machine's cards; the sharing violation above ends that search instead.
    if (index == 0 || fd < 0) {
      if (fd >= 0) close(fd);
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    // Ties the socket to this one interface; an index of 0 would take frames from all of them.
    address.sll_ifindex = index;
    ifreq request{};
    // request is zeroed and at most IFNAMSIZ - 1 characters are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, d_.interfaceName.c_str(), IFNAMSIZ - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ioctl(fd, SIOCGIFHWADDR, &request) != 0) {
      close(fd);
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    std::memcpy(ownAddress_, request.ifr_hwaddr.sa_data, 6);
    ifindex_ = index;
    socket_ = fd;
    wake_ = eventfd(0, EFD_CLOEXEC);
    // Each open begins with a closed filter: no frame reaches a read or the queue until the packet
    // filter OID is set.
    filter_ = 0;
    queue_.clear();
    // The thread's own reference keeps the Binding from being destroyed while Receive runs.
    receiver_ = std::thread([self = shared_from_this()] { self->Receive(); });
    return true;
  }

  // The order matters: wake the receiver, join it, abort the posted reads, and only then close the
  // descriptors it polls. A later call finds socket_ at -1 and returns, so Close,
  // UnbindLinuxInterface and the destructor can each call it.
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (socket_ < 0) return;
      // Nothing reads the eventfd, so it stays readable and the receiver sees the signal even if
      // it reaches poll later.
      uint64_t one = 1;
      (void)!write(wake_, &one, sizeof one);
    }
    // lock_ must be free here, because Receive takes it to deliver a frame and would never finish
    // otherwise. A thread cannot join itself, hence the id check.
    if (receiver_.joinable() && receiver_.get_id() != std::this_thread::get_id()) receiver_.join();
    CancelReads();
    std::lock_guard<std::mutex> hold(lock_);
    close(socket_);
    close(wake_);
    socket_ = -1;
    wake_ = -1;
    queue_.clear();
  }

  DWORD Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (socket_ < 0) return ERROR_INVALID_HANDLE;
    if (!queue_.empty()) {
      auto& frame = queue_.front();
      *bytes = static_cast<DWORD>(std::min<size_t>(frame.size(), size));
      std::memcpy(data, frame.data(), *bytes);
      // The whole frame is dropped even when the buffer was smaller: a 100-byte frame read into 60
      // bytes loses its last 40.
      queue_.pop_front();
      return ERROR_SUCCESS;
    }
    // There is no blocking wait, so with nothing queued a read needs an OVERLAPPED to be completed
    // through.
    if (!overlapped) return ERROR_INVALID_PARAMETER;
    reads_.push_back({static_cast<uint8_t*>(data), size, overlapped});
    return ERROR_IO_PENDING;
  }

  DWORD Write(const void* data, DWORD size, DWORD* bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (socket_ < 0) return ERROR_INVALID_HANDLE;
    // The caller supplies the Ethernet header, as a raw packet socket adds none; 14 to 1514 bytes
    // are accepted.
    if (size < ETH_HLEN || size > kMaxFrame) return ERROR_INVALID_PARAMETER;
    ssize_t sent = send(socket_, data, size, 0);
    if (sent != static_cast<ssize_t>(size)) return ERROR_GEN_FAILURE;
    *bytes = size;
    return ERROR_SUCCESS;
  }

  // The reads are taken out under the lock and completed outside it, so code woken by a completion
  // can enter the Binding again without deadlock.
  void CancelReads() {
    std::vector<PendingRead> aborted;
    {
      std::lock_guard<std::mutex> hold(lock_);
      aborted.assign(reads_.begin(), reads_.end());
      reads_.clear();
    }
    for (auto& read : aborted) win32::CompleteOverlapped(read.overlapped, ERROR_OPERATION_ABORTED, 0);
  }

  // Drops waiting frames only; posted reads, the filter and the last status stay.
  void Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
  }

  // Answers one OID request on the record; returns the NDIS status.
  uint32_t Request(bool set, uint8_t* record, size_t recordSize) {
    uint32_t oid, length;
    std::memcpy(&oid, record, 4);
    std::memcpy(&length, record + 4, 4);
    // recordSize must be at least 8, which Control checks, or the subtraction would wrap. A
    // 14-byte record claiming 64 bytes of data has a capacity of 6.
    size_t capacity = std::min<size_t>(length, recordSize - kOidHeader);
    uint8_t* data = record + kOidHeader;
    std::lock_guard<std::mutex> hold(lock_);
    // Room for the longest answer, an SSID: a 4-byte length and up to 32 characters.
    uint8_t answer[4 + 32];
    size_t answerLength = 0;
    uint32_t status = 0;
    if (set) {
      if (oid != kOidPacketFilter) {
        status = kStatusNotSupported;
      } else if (length != 4 || capacity < 4) {
        status = kStatusInvalidLength;
      } else {
        uint32_t filter;
        std::memcpy(&filter, data, 4);
        if (filter & ~kFilterKnownBits) status = kStatusNotSupported;
        else filter_ = filter;
      }
      answerLength = 4;
    } else {
      switch (oid) {
        case kOidCurrentAddress:
          std::memcpy(answer, ownAddress_, 6);
          answerLength = 6;
          break;
        case kOidBssid:
          // The address is still copied to the local answer, but the non-zero status keeps it out
          // of the record.
          if (!d_.associated) status = kStatusAdapterNotReady;
          std::memcpy(answer, d_.bssid, 6);
          answerLength = 6;
          break;
        case kOidSsid: {
          // Without an association the query succeeds with a length of 0, unlike the BSSID. An
          // SSID of "abc" gives length 3 and a 7-byte answer.
          uint32_t ssidLength = d_.associated ? static_cast<uint32_t>(std::min<size_t>(d_.ssid.size(), 32)) : 0;
          std::memcpy(answer, &ssidLength, 4);
          std::memcpy(answer + 4, d_.ssid.data(), ssidLength);
          answerLength = 4 + ssidLength;
          break;
        }
        default:
          status = kStatusNotSupported;
      }
      // An answer is given whole or not at all: 7 bytes against a capacity of 6 leave the data
      // part untouched.
      if (status == 0 && answerLength > capacity) status = kStatusBufferTooShort;
      if (status == 0) std::memcpy(data, answer, answerLength);
    }
    uint32_t written = status == 0 ? static_cast<uint32_t>(answerLength) : kOidFailedLength;
    std::memcpy(record + 4, &written, 4);
    lastStatus_ = status;
    return status;
  }

  uint32_t LastStatus() {
    std::lock_guard<std::mutex> hold(lock_);
    return lastStatus_;
  }
  uint32_t Filter() {
    std::lock_guard<std::mutex> hold(lock_);
    return filter_;
  }

 private:
  // With filter 0x09, frames to this host (0x09 & 0x21) and broadcasts (0x09 & 0x28) pass, while
  // multicast (0x09 & 0x24) gives 0 and is dropped.
  bool Passes(uint8_t kind) const {
    switch (kind) {
      case PACKET_HOST: return filter_ & (kFilterDirected | kFilterPromiscuous);
      case PACKET_BROADCAST: return filter_ & (kFilterBroadcast | kFilterPromiscuous);
      // No multicast list is kept: only all-multicast or promiscuous pass group frames.
      case PACKET_MULTICAST: return filter_ & (kFilterAllMulticast | kFilterPromiscuous);
      case PACKET_OTHERHOST: return filter_ & kFilterPromiscuous;
      default: return false;  // our own outgoing frames
    }
  }

  void Receive() {
    std::vector<uint8_t> frame(kMaxFrame + 64);
    for (;;) {
      pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      // Checked before the socket, so steady traffic cannot hold up a stop.
      if (fds[1].revents) return;
      sockaddr_ll from{};
      socklen_t fromLength = sizeof from;
      // MSG_DONTWAIT keeps the thread from blocking here, where it would not notice wake_, if poll
      // reported a frame that is no longer there.
      ssize_t n = recvfrom(socket_, frame.data(), frame.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
      // Also catches the -1 of a failed receive.
      if (n < ETH_HLEN) continue;
      std::vector<uint8_t> copy(frame.begin(), frame.begin() + n);
      // A 42-byte ARP frame, for example, gains 18 zero bytes.
      if (d_.padToMinimum && copy.size() < kMinFrame) copy.resize(kMinFrame, 0);
      PendingRead read{};
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (!Passes(from.sll_pkttype)) continue;
        if (reads_.empty()) {
          if (queue_.size() == kQueueLimit) queue_.pop_front();
          queue_.push_back(std::move(copy));
          continue;
        }
        read = reads_.front();
        // Once off the list, the read belongs to this thread alone, so CancelReads cannot complete
        // it a second time while the frame is copied without the lock.
        reads_.pop_front();
      }
      DWORD bytes = static_cast<DWORD>(std::min<size_t>(copy.size(), read.size));
      std::memcpy(read.data, copy.data(), bytes);
      win32::CompleteOverlapped(read.overlapped, ERROR_SUCCESS, bytes);
    }
  }

  LinuxBinding d_;
  std::mutex lock_;
  int socket_ = -1;
  int wake_ = -1;
  int ifindex_ = 0;
  uint8_t ownAddress_[6] = {};
  uint32_t filter_ = 0;
  uint32_t lastStatus_ = 0;
  std::deque<std::vector<uint8_t>> queue_;
  std::deque<PendingRead> reads_;
  std::thread receiver_;
};

DWORD Device::Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) {
  return binding_->Read(data, size, overlapped, bytes);
}
DWORD Device::Write(const void* data, DWORD size, DWORD* bytes) { return binding_->Write(data, size, bytes); }
void Device::Cancel() { binding_->CancelReads(); }
void Device::Close() { binding_->Stop(); }

DWORD Device::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  if (code == kIoctlReset) {
    binding_->Reset();
    return ERROR_SUCCESS;
  }
  if (code != kIoctlSetOid && code != kIoctlQueryOid) return ERROR_NOT_SUPPORTED;
  // The record is passed in and out; its size bounds the data part.
  if (!in || !out || in != out || inSize < kOidHeader || outSize < inSize) return ERROR_INVALID_PARAMETER;
  // The check above makes in and out one buffer of at least inSize bytes, so Request can answer in
  // place.
  uint32_t status = binding_->Request(code == kIoctlSetOid, static_cast<uint8_t*>(out), inSize);
  *returned = inSize;
  return status == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

std::mutex g_bindingsLock;
std::map<std::string, std::shared_ptr<Binding>> g_bindings;

}  // namespace

namespace detail {

std::shared_ptr<win32::DeviceFile> OpenLinuxDevice(const std::string& interfaceGuid, DWORD* error) {
  std::shared_ptr<Binding> binding;
  {
    std::lock_guard<std::mutex> hold(g_bindingsLock);
    auto it = g_bindings.find(interfaceGuid);
    if (it == g_bindings.end()) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    binding = it->second;
  }
  if (!binding->Start(error)) return nullptr;
  return std::make_shared<Device>(binding);
}

}  // namespace detail

bool BindLinuxInterface(const LinuxBinding& description) {
  // Makes an unknown name fail at binding time; Start looks the index up again at each open.
  if (if_nametoindex(description.interfaceName.c_str()) == 0) return false;
  std::lock_guard<std::mutex> hold(g_bindingsLock);
  if (g_bindings.count(description.interfaceGuid)) return false;
  g_bindings[description.interfaceGuid] = std::make_shared<Binding>(description);
  // Called under g_bindingsLock so that the back end's flag follows the map: an unbind of the last
  // entry cannot switch it off after this bind has switched it on.
  detail::UseBackEnd(detail::BackEnd::kLinuxInterface, true);
  return true;
}

void UnbindLinuxInterface(const std::string& interfaceGuid) {
  std::shared_ptr<Binding> binding;
  {
    std::lock_guard<std::mutex> hold(g_bindingsLock);
    auto it = g_bindings.find(interfaceGuid);
    if (it == g_bindings.end()) return;
    binding = it->second;
    g_bindings.erase(it);
    if (g_bindings.empty()) detail::UseBackEnd(detail::BackEnd::kLinuxInterface, false);
  }
  // Stop waits for the receiver and completes reads, so it runs without g_bindingsLock; the local
  // pointer keeps the erased Binding alive until it is done.
  binding->Stop();
}

uint32_t LastOidStatus(const std::string& interfaceGuid) {
  {
    std::lock_guard<std::mutex> hold(g_bindingsLock);
    auto it = g_bindings.find(interfaceGuid);
    if (it != g_bindings.end()) return it->second->LastStatus();
  }
  uint32_t status = 0;
  // A GUID that neither back end knows gives 0, the same value as success.
  return detail::SimulatedLastOidStatus(interfaceGuid, &status) ? status : 0;
}

uint32_t PacketFilter(const std::string& interfaceGuid) {
  std::lock_guard<std::mutex> hold(g_bindingsLock);
  auto it = g_bindings.find(interfaceGuid);
  return it == g_bindings.end() ? 0 : it->second->Filter();
}

}  // namespace deriro
