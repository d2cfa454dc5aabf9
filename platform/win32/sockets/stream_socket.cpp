// TCP stream sockets over Linux sockets; see stream_socket.h.
#include "platform/win32/sockets/stream_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/kernel/clock/clock.h"

namespace win32 {

namespace {

// Windows Sockets errors of the errno values a stream socket meets.
int WsaError(int error) {
  switch (error) {
    case EINTR: return 10004;            // WSAEINTR
    case EBADF: return 10038;            // WSAENOTSOCK
    case EFAULT: return 10014;           // WSAEFAULT
    case EINVAL: return 10022;           // WSAEINVAL
    case EMFILE:
    case ENFILE: return 10024;           // WSAEMFILE
    case EAFNOSUPPORT: return 10047;     // WSAEAFNOSUPPORT
    case EADDRNOTAVAIL: return 10049;    // WSAEADDRNOTAVAIL
    case ENETDOWN: return 10050;         // WSAENETDOWN
    case ENETUNREACH: return 10051;      // WSAENETUNREACH
    case ECONNABORTED: return 10053;     // WSAECONNABORTED
    case ECONNRESET: return 10054;       // WSAECONNRESET
    case ENOBUFS: return 10055;          // WSAENOBUFS
    case EISCONN: return 10056;          // WSAEISCONN
    case ENOTCONN: return 10057;         // WSAENOTCONN
    case EPIPE:
    case ESHUTDOWN: return 10058;        // WSAESHUTDOWN
    case ETIMEDOUT: return 10060;        // WSAETIMEDOUT
    case ECONNREFUSED: return 10061;     // WSAECONNREFUSED
    case EHOSTUNREACH: return 10065;     // WSAEHOSTUNREACH
    default: return 10050;
  }
}

}  // namespace

struct StreamSocket::State {
  std::mutex lock;
  int fd = -1;
  int wake[2] = {-1, -1};  // tells the watcher to look again
  // The pending read.
  void* data = nullptr;
  DWORD size = 0;
  OVERLAPPED* overlapped = nullptr;
  bool stopping = false;
  // Pending() or stopping, for the watcher's wait on the clock (read there
  // without the lock: completing a read signals an event, which takes the
  // clock's lock while this one is held).
  std::atomic<bool> wanted{false};
  std::thread watcher;

  bool Pending() const { return overlapped != nullptr; }

  // Completes the pending read with what recv gives; false when nothing
  // has come yet. Called with the lock held.
  bool TryPendingLocked() {
    const ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    OVERLAPPED* done = overlapped;
    overlapped = nullptr;
    wanted = stopping;
    CompleteOverlapped(done, n < 0 ? static_cast<DWORD>(WsaError(errno)) : ERROR_SUCCESS,
                       n < 0 ? 0 : static_cast<DWORD>(n));
    return true;
  }

  void AbortPendingLocked() {
    if (!Pending()) return;
    OVERLAPPED* done = overlapped;
    overlapped = nullptr;
    wanted = stopping;
    CompleteOverlapped(done, ERROR_OPERATION_ABORTED, 0);
  }

  void Wake() {
    const char byte = 1;
    (void)!write(wake[1], &byte, 1);
    kernel::Clock::Get().Notify();
  }

  void WatchLoop() {
    kernel::Clock& clock = kernel::Clock::Get();
    kernel::Clock::NameThread("socket watcher");
    for (;;) {
      // Waits on the clock for a read: a read started by a participant
      // wakes it before that participant can wait, so virtual time cannot
      // slip past the read's start.
      clock.WaitUntil(kernel::Clock::kForever, [this] { return wanted.load(); });
      const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerHoldMs);
      for (;;) {
        {
          std::lock_guard<std::mutex> hold(lock);
          if (stopping) {
            clock.Leave();
            return;
          }
          if (!Pending() || TryPendingLocked()) break;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(holdUntil - std::chrono::steady_clock::now());
        if (left.count() > 0) {
          // Holding virtual time while the peer may still answer.
          poll(fds, 2, static_cast<int>(left.count()));
        } else {
          kernel::Clock::IdleScope outsideTheClock;
          poll(fds, 2, -1);
        }
        if (fds[1].revents & POLLIN) {
          char drain[16];
          (void)!read(wake[0], drain, sizeof drain);
        }
      }
    }
  }
};

StreamSocket::StreamSocket(int fd) : state_(std::make_shared<State>()) { state_->fd = fd; }

StreamSocket::~StreamSocket() { Close(); }

std::shared_ptr<StreamSocket> StreamSocket::Open(int* wsaError) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    *wsaError = WsaError(errno);
    return nullptr;
  }
  std::shared_ptr<StreamSocket> socket(new StreamSocket(fd));
  if (pipe2(socket->state_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *wsaError = WsaError(errno);
    return nullptr;
  }
  State* state = socket->state_.get();
  // The watcher counts on the clock from its first instant.
  std::promise<void> started;
  std::future<void> joined = started.get_future();
  state->watcher = std::thread([state, &started] {
    kernel::Clock::Get().Join();
    started.set_value();
    state->WatchLoop();
  });
  {
    kernel::Clock::IdleScope waitingForTheWatcher;
    joined.wait();
  }
  return socket;
}

int StreamSocket::Connect(uint32_t address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = port;
  int result;
  {
    // The connection is the kernel's and the peer's work, outside the clock.
    kernel::Clock::IdleScope connecting;
    do {
      result = connect(state_->fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (result != 0 && errno == EINTR);
  }
  return result == 0 ? 0 : WsaError(errno);
}

int StreamSocket::Shutdown(int how) {
  const int linuxHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return shutdown(state_->fd, linuxHow) == 0 ? 0 : WsaError(errno);
}

DWORD StreamSocket::Read(void* data, DWORD size, OVERLAPPED* overlapped, DWORD* bytes) {
  std::unique_lock<std::mutex> hold(state_->lock);
  if (state_->stopping) return static_cast<DWORD>(WsaError(EBADF));
  if (state_->Pending()) return static_cast<DWORD>(WsaError(EINVAL));
  const ssize_t n = recv(state_->fd, data, size, MSG_DONTWAIT);
  if (n >= 0) {
    *bytes = static_cast<DWORD>(n);
    return ERROR_SUCCESS;
  }
  if (errno != EAGAIN && errno != EWOULDBLOCK) return static_cast<DWORD>(WsaError(errno));
  if (overlapped == nullptr) {
    // A read that is not overlapped waits for its data.
    hold.unlock();
    pollfd wait{state_->fd, POLLIN, 0};
    {
      kernel::Clock::IdleScope waitingForThePeer;
      poll(&wait, 1, -1);
    }
    return Read(data, size, nullptr, bytes);
  }
  state_->data = data;
  state_->size = size;
  state_->overlapped = overlapped;
  state_->wanted = true;
  hold.unlock();
  state_->Wake();
  return ERROR_IO_PENDING;
}

DWORD StreamSocket::Write(const void* data, DWORD size, DWORD* bytes) {
  DWORD sent = 0;
  while (sent < size) {
    const ssize_t n = send(state_->fd, static_cast<const char*>(data) + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<DWORD>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *bytes = sent;
      return static_cast<DWORD>(WsaError(errno));
    }
    pollfd wait{state_->fd, POLLOUT, 0};
    kernel::Clock::IdleScope waitingForThePeer;
    poll(&wait, 1, -1);
  }
  *bytes = sent;
  return ERROR_SUCCESS;
}

void StreamSocket::Cancel() {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->AbortPendingLocked();
}

void StreamSocket::Close() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->fd < 0) return;
    state_->stopping = true;
    state_->AbortPendingLocked();
    state_->wanted = true;
  }
  state_->Wake();
  if (state_->watcher.joinable()) {
    kernel::Clock::IdleScope joining;
    state_->watcher.join();
  }
  close(state_->fd);
  state_->fd = -1;
  for (int& end : state_->wake) {
    if (end >= 0) close(end);
    end = -1;
  }
}

}  // namespace win32
