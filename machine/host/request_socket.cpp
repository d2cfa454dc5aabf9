// The request socket's server thread.
#include "machine/host/request_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/kernel/clock/clock.h"

namespace machine {

using namespace hostlink;  // the request protocol the host serves

namespace {

namespace fs = std::filesystem;

using Deadline = RequestSocketLimits::TimePoint;
using Now = std::function<Deadline()>;

// Waits outside the platform (virtual time may run on meanwhile) until `fd`
// is ready for `events`, the deadline passes on `now` or the server stops
// (its wake pipe `wake` readable); true only for the first.
bool AwaitReady(int fd, short events, int wake, Deadline deadline, const Now& now) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int ready;
    {
      kernel::Clock::IdleScope idle;
      ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return false;
    // What comes once the deadline has passed is not taken.
    if (ready > 0 && fds[0].revents != 0) return now() < deadline;
  }
}

// Reads `length` bytes, all of them before the deadline.
bool ReadBefore(int fd, int wake, void* data, size_t length, Deadline deadline, const Now& now) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (length > 0) {
    if (!AwaitReady(fd, POLLIN, wake, deadline, now)) return false;
    const ssize_t n = recv(fd, bytes, length, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Sends `length` bytes, all of them taken before the deadline; a peer that
// went away raises no SIGPIPE.
bool SendBefore(int fd, int wake, const void* data, size_t length, Deadline deadline, const Now& now) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    if (!AwaitReady(fd, POLLOUT, wake, deadline, now)) return false;
    const ssize_t n = send(fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool PeerIsOwnUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == geteuid();
}

// Lengths checked against the kind's row before anything is read past the
// record.
bool RecordAddsUp(const OidRequestRecord& r) {
  const RequestKindRule* rule = FindRequestKind(r.Kind);
  return r.Magic == kOidRequestMagic && r.Version == kOidRequestVersion && rule != nullptr &&
         r.BufferLength >= rule->bufferMin && r.BufferLength <= rule->bufferMax &&
         r.DataLength <= r.BufferLength && (!rule->wholeBuffer || r.DataLength == r.BufferLength) &&
         r.Reserved == 0;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

fs::path RequestSocketPath(const fs::path& root) {
  return root / kRequestSocketFolder / kRequestSocketName;
}

std::unique_ptr<RequestSocketServer> RequestSocketServer::Start(const fs::path& root,
                                                                RequestHandlers handlers,
                                                                std::string& error,
                                                                RequestSocketLimits limits) {
  std::unique_ptr<RequestSocketServer> server(new RequestSocketServer);
  server->handlers_ = std::move(handlers);
  server->limits_ = std::move(limits);
  if (!server->limits_.now) server->limits_.now = [] { return std::chrono::steady_clock::now(); };
  server->path_ = RequestSocketPath(root);
  const fs::path folder = server->path_.parent_path();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Errno("cannot create " + folder.string());
    return nullptr;
  }
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      chmod(folder.c_str(), 0700) != 0) {
    error = folder.string() + " is not a folder of this user's";
    return nullptr;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (server->path_.string().size() >= sizeof address.sun_path) {
    error = "the socket path is too long: " + server->path_.string();
    return nullptr;
  }
  std::strcpy(address.sun_path, server->path_.c_str());
  // A socket left by a machine that did not stop cleanly.
  unlink(server->path_.c_str());

  server->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server->listenFd_ < 0) {
    error = Errno("socket");
    return nullptr;
  }
  // Created 0600 from the start: no moment where another user could connect.
  const mode_t mask = umask(0177);
  const int bound = bind(server->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(mask);
  if (bound != 0 || chmod(server->path_.c_str(), 0600) != 0 || listen(server->listenFd_, 8) != 0) {
    error = Errno("cannot serve " + server->path_.string());
    return nullptr;
  }
  if (pipe2(server->wakeFds_, O_CLOEXEC) != 0 || pipe2(server->endedFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = Errno("pipe");
    return nullptr;
  }
  server->thread_ = std::thread([s = server.get()] { s->Serve(); });
  return server;
}

RequestSocketServer::~RequestSocketServer() {
  if (thread_.joinable()) {
    const char stop = 1;
    (void)!write(wakeFds_[1], &stop, 1);
    kernel::Clock::IdleScope idle;
    thread_.join();
  }
  for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1], endedFds_[0], endedFds_[1]}) {
    if (fd >= 0) close(fd);
  }
  if (listenFd_ >= 0) unlink(path_.c_str());
}

void RequestSocketServer::Serve() {
  for (;;) {
    pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}, {endedFds_[0], POLLIN, 0}};
    int ready;
    {
      kernel::Clock::IdleScope idle;
      ready = poll(fds, 3, -1);
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) break;
    if (fds[2].revents & POLLIN) {
      char ended[64];
      (void)!read(endedFds_[0], ended, sizeof ended);
      Reap(false);
    }
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Reap(false);
    if (!PeerIsOwnUser(fd) || !MakeRoom()) {
      ++refused_;
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->idleSince = ++idleOrder_;
    Connection* c = connection.get();
    connection->thread = std::thread([this, c] {
      ServeConnection(*c);
      kernel::Clock::Get().Leave();
      c->done = true;
      // The accepting thread joins it and closes its socket at once: the
      // client sees the end of a dropped connection.
      const char ended = 1;
      (void)!write(endedFds_[1], &ended, 1);
    });
    connections_.push_back(std::move(connection));
  }
  // The wake pipe stays readable: every connection's wait ends too.
  Reap(true);
  kernel::Clock::Get().Leave();
}

bool RequestSocketServer::MakeRoom() {
  size_t open = 0;
  for (const auto& c : connections_)
    if (!c->done && c->phase != Phase::kEvicted) ++open;
  if (open < limits_.maxConnections) return true;
  // The connection idle longest gives up its place; one that turns busy
  // meanwhile keeps it, and the next idle one is tried.
  std::vector<Connection*> idle;
  for (const auto& c : connections_)
    if (!c->done && c->phase == Phase::kIdle) idle.push_back(c.get());
  std::sort(idle.begin(), idle.end(),
            [](const Connection* a, const Connection* b) { return a->idleSince < b->idleSince; });
  for (Connection* c : idle) {
    // One sending its reply gives its place up once the reply is out, not
    // cut short and not waited for (a client slow to take its reply holds
    // no newcomer up): its thread sees the eviction before its next wait.
    // The client may hold the whole reply before that thread is done.
    std::unique_lock<std::mutex> hold(c->sending, std::try_to_lock);
    if (!hold.owns_lock()) {
      Phase expected = Phase::kIdle;
      if (c->phase.compare_exchange_strong(expected, Phase::kEvicted)) return true;
      continue;
    }
    // A client whose next record has come is not idle, though its thread
    // has not seen it yet.
    pollfd pending{c->fd, POLLIN, 0};
    if (poll(&pending, 1, 0) > 0) continue;
    Phase expected = Phase::kIdle;
    if (!c->phase.compare_exchange_strong(expected, Phase::kEvicted)) continue;
    // Its wait for the next record ends; its own thread closes it.
    shutdown(c->fd, SHUT_RDWR);
    return true;
  }
  return false;
}

void RequestSocketServer::Reap(bool all) {
  kernel::Clock::IdleScope idle;
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (all || (*it)->done) {
      (*it)->thread.join();
      close((*it)->fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

bool RequestSocketServer::AwaitRecord(Connection& c) {
  // Evicted while its last reply went out.
  if (c.phase == Phase::kEvicted) return false;
  for (;;) {
    pollfd fds[2] = {{c.fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    int ready;
    {
      kernel::Clock::IdleScope idle;
      ready = poll(fds, 2, -1);
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return false;
    // Readable, or hung up (the read that follows tells which), or shut
    // down for an eviction (the phase tells).
    if (fds[0].revents != 0) {
      Phase expected = Phase::kIdle;
      return c.phase.compare_exchange_strong(expected, Phase::kBusy);
    }
  }
}

void RequestSocketServer::ServeConnection(Connection& c) {
  const int fd = c.fd;
  const int wake = wakeFds_[0];
  std::vector<uint8_t> buffer;
  OidRequestRecord record;
  while (AwaitRecord(c)) {
    // The whole record, data included, within the record time from its
    // first byte: a client that trickles it is dropped as one that stalls.
    const Deadline recordDeadline = limits_.now() + limits_.recordTime;
    if (!ReadBefore(fd, wake, &record, sizeof record, recordDeadline, limits_.now)) return;
    const auto handler = handlers_.find(record.Kind);
    if (!RecordAddsUp(record) || handler == handlers_.end()) {
      // Nothing more is read from a client whose record does not add up.
      record = OidRequestRecord{kOidRequestMagic, kOidRequestVersion, record.Kind, record.Slot,
                                record.Oid, 0, 0, kOidRequestMalformed, 0, 0, 0, 0};
      (void)SendBefore(fd, wake, &record, sizeof record, limits_.now() + limits_.recordTime, limits_.now);
      return;
    }
    buffer.assign(record.BufferLength, 0);
    if (!ReadBefore(fd, wake, buffer.data(), record.DataLength, recordDeadline, limits_.now)) return;

    OidCall call;
    call.kind = record.Kind;
    call.dataLength = record.DataLength;
    call.slot = record.Slot;
    call.query = record.Kind == kOidRequestQuery;
    call.oid = record.Oid;
    call.buffer = buffer.empty() ? nullptr : buffer.data();
    call.length = record.BufferLength;
    {
      std::unique_lock<std::mutex> one(requestLock_, std::defer_lock);
      {
        // Another connection's request may wait on the clock meanwhile.
        kernel::Clock::IdleScope idle;
        one.lock();
      }
      record.Result = handler->second(call);
    }
    record.Status = call.status;
    record.BytesDone = call.bytesDone;
    record.BytesNeeded = call.bytesNeeded;
    // A query answers what it wrote, never more than the buffer.
    record.DataLength = record.Result == kOidRequestDone && FindRequestKind(record.Kind)->replyData
                            ? std::min(call.bytesDone, record.BufferLength)
                            : 0;
    if (record.Result == kOidRequestMalformed) {
      (void)SendBefore(fd, wake, &record, sizeof record, limits_.now() + limits_.recordTime, limits_.now);
      return;
    }
    // Idle from here on, before the client has its reply (so before it can
    // ask anything else); an eviction waits until the whole reply is sent,
    // so that a request carried out is always answered.
    std::lock_guard<std::mutex> hold(c.sending);
    c.idleSince = ++idleOrder_;
    c.phase = Phase::kIdle;
    // The reply taken within the record time from when it is ready.
    const Deadline replyDeadline = limits_.now() + limits_.recordTime;
    if (!SendBefore(fd, wake, &record, sizeof record, replyDeadline, limits_.now) ||
        !SendBefore(fd, wake, buffer.data(), record.DataLength, replyDeadline, limits_.now))
      return;
  }
}

}  // namespace machine
