// Fuzz target: the request socket takes records from any program of the
// machine's user. The default machine runs in-process for the whole pass;
// each input is written, as it is, on a connection of its own and the
// writing side shut, and the replies are read until the host closes. The
// host must take apart whatever it is given (records, lengths, the device
// ids, service and peer names they carry) without harm: afterwards a fresh
// connection still gets an answer to a well-formed query.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "hostlink/oid_request_record.h"
#include "machine/host/host_run.h"
#include "machine/host/request_socket.h"
#include "machine/host/run_loop.h"

namespace {

namespace fs = std::filesystem;
using namespace hostlink;

struct RunningHost {
  fs::path base;
  fs::path socket;
  std::thread thread;
};

void RemoveBase(const fs::path& base) {
  std::error_code ignored;
  fs::remove_all(base, ignored);
}

// The default machine, up once for the whole pass; stopped at exit.
RunningHost& Host() {
  static RunningHost* host = [] {
    auto* h = new RunningHost;
    char pattern[] = "/tmp/tamso-request-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    h->base = pattern;
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    machine::ClearStopRequest();
    static std::mutex mutex;
    static std::condition_variable ready;
    static std::optional<machine::HostReport> started;
    static bool ended = false;
    machine::HostOptions options;
    options.keepRunning = true;
    options.started = [](const machine::HostReport& report) {
      std::lock_guard<std::mutex> lock(mutex);
      started = report;
      ready.notify_all();
    };
    h->thread = std::thread([options] {
      (void)machine::RunMachine(TAMSO_DEFAULT_MACHINE, options);
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
      ready.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [] { return started.has_value() || ended; });
    if (!started || !started->Succeeded()) std::abort();
    h->socket = started->requestSocket;
    std::atexit([] {
      machine::RequestStop();
      Host().thread.join();
      RemoveBase(Host().base);
    });
    return h;
  }();
  return *host;
}

int Connect(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  return fd;
}

// Writes `data` and reads whatever comes back, side by side (a reply may
// fill the socket before the writing is done), until the host closes.
void Exchange(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  bool shut = false;
  uint8_t sink[4096];
  for (;;) {
    if (sent == size && !shut) {
      shutdown(fd, SHUT_WR);
      shut = true;
    }
    pollfd p{fd, short(POLLIN | (shut ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, -1) < 0) continue;
    if (p.revents & POLLIN) {
      const ssize_t n = recv(fd, sink, sizeof sink, 0);
      if (n <= 0) return;
    } else if (p.revents & (POLLHUP | POLLERR)) {
      return;
    }
    if (!shut && (p.revents & POLLOUT)) {
      const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += size_t(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) shut = true;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunningHost& host = Host();
  const int fd = Connect(host.socket);
  Exchange(fd, data, size);
  close(fd);

  // The host serves on: a query of the station address is answered whole
  // (done, or no such card once an input pulled it).
  const int probe = Connect(host.socket);
  OidRequestRecord record{kOidRequestMagic, kOidRequestVersion, kOidRequestQuery, 3, 0x01010102, 6, 0, 0, 0, 0, 0, 0};
  if (send(probe, &record, sizeof record, MSG_NOSIGNAL) != sizeof record) std::abort();
  OidRequestRecord reply{};
  if (recv(probe, &reply, sizeof reply, MSG_WAITALL) != sizeof reply) std::abort();
  if (reply.Magic != kOidRequestMagic ||
      (reply.Result != kOidRequestDone && reply.Result != kOidRequestNoSuchCard))
    std::abort();
  // The host closes its end only once the connection's thread is joined:
  // nothing of this input is still being torn down when the next begins
  // (the leak check would see a thread's last allocations as lost).
  Exchange(probe, nullptr, 0);
  close(probe);
  return 0;
}
