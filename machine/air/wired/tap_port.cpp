// TAP interfaces as ports of the machine (see tap_port.h).
#include "machine/air/wired/tap_port.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/air/access_point/access_point.h"
#include "platform/kernel/clock/clock.h"

namespace machine::air {

namespace {

constexpr size_t kMaxFrame = 65536;

}  // namespace

bool IsInterfaceName(std::string_view name) {
  // A name shorter than IFNAMSIZ leaves room for the terminating zero, which Open relies on when
  // it copies the name into a zeroed ifreq.
  return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
         name.find_first_of("/: \t\n\r\f\v") == std::string_view::npos;
}

bool TapPort::Available(std::string& why) {
  // Opening the device makes no interface before TUNSETIFF, so this probe leaves nothing behind.
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("/dev/net/tun: ") + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

TapPort::~TapPort() { Close(); }

bool TapPort::Open(const std::string& name, Receiver receiver, std::string& error) {
  // Stops the reader of an earlier Open before the members it uses are replaced; this happens even
  // if the new name is then refused.
  Close();
  if (!IsInterfaceName(name)) {
    error = "\"" + name + "\" is no interface name (1 to 15 characters, no slash, colon or blank)";
    return false;
  }
  fd_ = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    error = std::string("/dev/net/tun: ") + std::strerror(errno);
    return false;
  }
  struct ifreq ifr {};
  // IFF_NO_PI leaves out the packet information header, so a read starts at the destination
  // address.
  ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::memcpy(ifr.ifr_name, name.data(), name.size());
  if (ioctl(fd_, TUNSETIFF, &ifr) != 0) {
    error = "TAP interface " + name + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  // The kernel writes the chosen name back, for example tamsoap0 for tamsoap%d.
  name_.assign(ifr.ifr_name, strnlen(ifr.ifr_name, IFNAMSIZ));
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    Close();
    return false;
  }
  receiver_ = std::move(receiver);
  // Started last, because the reader uses the descriptors, name_ and receiver_ without a lock.
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

void TapPort::ReadLoop() {
  kernel::Clock::NameThread("tap " + name_);
  std::vector<uint8_t> buffer(kMaxFrame);
  for (;;) {
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready;
    {
      // Waiting for the kernel holds no virtual time.
      kernel::Clock::IdleScope idle;
      ready = poll(fds, 2, -1);
    }
    if (ready < 0 && errno == EINTR) continue;
    // The wake pipe is looked at first, so Close wins over frames still waiting, which are
    // dropped.
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) == 0) {
      // An error ends the loop only when nothing is left to read.
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
      continue;
    }
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;
    }
    receiver_(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
  }
  kernel::Clock::Get().Leave();
}

bool TapPort::Write(std::span<const uint8_t> frame) {
  if (fd_ < 0) return false;
  // One write is one frame, so a short count is a failure and the rest is not sent after it.
  const ssize_t n = write(fd_, frame.data(), frame.size());
  return n == static_cast<ssize_t>(frame.size());
}

bool TapPort::SetAddress(const std::array<uint8_t, 6>& address, std::string& error) {
  struct ifreq ifr {};
  std::memcpy(ifr.ifr_name, name_.data(), name_.size());
  ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
  std::memcpy(ifr.ifr_hwaddr.sa_data, address.data(), address.size());
  // With no open descriptor ioctl is not called and errno would be stale, hence EBADF in the
  // message.
  if (fd_ < 0 || ioctl(fd_, SIOCSIFHWADDR, &ifr) != 0) {
    error = "TAP interface " + name_ + ": address: " + std::strerror(fd_ < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

bool TapPort::SetCarrier(bool up, std::string& error) {
  int carrier = up ? 1 : 0;
  if (fd_ < 0 || ioctl(fd_, TUNSETCARRIER, &carrier) != 0) {
    error = "TAP interface " + name_ + ": carrier: " + std::strerror(fd_ < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

// May be called repeatedly, but not from the receiver: the reader would then be joining itself.
void TapPort::Close() {
  if (reader_.joinable()) {
    const char wake = 1;
    (void)!write(wake_[1], &wake, 1);
    // The reader may still be inside the receiver, so waiting for it must not hold virtual time.
    kernel::Clock::IdleScope idle;
    reader_.join();
  }
  // Closed only after the join, as the reader would otherwise poll a closed or reused number. A
  // new Open gets a fresh pipe without the old wake byte.
  for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

TapDistributionSystem::~TapDistributionSystem() {
  // The access point is detached first, then the reader is joined, so neither side calls into the
  // other afterwards. The access point must outlive this object.
  ap_.SetDistributionSystem(nullptr);
  tap_.Close();
}

bool TapDistributionSystem::Open(const std::string& name, std::string& error) {
  // The receiver runs on the TAP's reader thread. If opening fails, the access point's
  // distribution system stays as it was.
  if (!tap_.Open(name, [this](std::vector<uint8_t> frame) { ap_.FromDistributionSystem(frame); }, error))
    return false;
  ap_.SetDistributionSystem(this);
  return true;
}

// The result of Write is dropped: a frame the kernel refuses is lost without notice to the BSS.
void TapDistributionSystem::FromBss(std::vector<uint8_t> frame) { tap_.Write(frame); }

}  // namespace machine::air
