// The host's side of the request socket: a thread that accepts user-mode
// connections on <root>/sockets/ndis-requests, serves only peers of the
// machine's own user (SO_PEERCRED), takes one request record at a time,
// checks its lengths against its kind's row (kRequestKinds) before it reads
// or answers anything, and hands the request to the host's handler of that
// kind. Every connection has a thread of its own, so a client that keeps
// its connection open between requests (a packet driver's reader) holds
// no other client up. A connection may stay idle while there is room, but
// a new one takes the place of the one idle longest when all are taken
// (the clients that keep a connection make it again); a record must come
// whole, and its reply be taken, within the record time, so a client that
// stalls or trickles in the middle of a record is dropped. The requests of
// all connections are still carried out one at a time, each whole, as NDIS
// gives a miniport one request at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/oid_request_record.h"

namespace machine {

// One request the host carries out: the record's Kind, Slot and Oid, the
// buffer of BufferLength bytes (its first DataLength bytes sent by the
// client, the rest zero). The handler returns the OidRequestResult and
// fills the NDIS status and counts; kOidRequestMalformed also drops the
// connection.
struct OidCall {
  uint32_t kind = hostlink::kOidRequestQuery;
  uint32_t slot = 0;
  bool query = true;  // kind is kOidRequestQuery
  uint32_t oid = 0;
  void* buffer = nullptr;
  uint32_t length = 0;
  uint32_t dataLength = 0;
  uint32_t status = 0;
  uint32_t bytesDone = 0;
  uint32_t bytesNeeded = 0;
};
using OidCallHandler = std::function<hostlink::OidRequestResult(OidCall& call)>;
// The host's handler of each kind it serves; a kind without a handler (or
// without a row in kRequestKinds) is refused as malformed.
using RequestHandlers = std::map<uint32_t, OidCallHandler>;

// The socket's path in a machine root.
std::filesystem::path RequestSocketPath(const std::filesystem::path& root);

// How long a client may take and how many it may hold.
struct RequestSocketLimits {
  using TimePoint = std::chrono::steady_clock::time_point;
  // From a record's first byte to its last, and for its reply to be taken.
  // Generous: an honest client on a loaded machine takes well under it.
  std::chrono::milliseconds recordTime{30000};
  // The connections served at once.
  size_t maxConnections = 32;
  // The time the record time is measured in; the steady clock when empty.
  // The server looks at it whenever a byte comes or can go, and at least
  // once a record time.
  std::function<TimePoint()> now;
};

class RequestSocketServer {
 public:
  // Creates the folder (0700) and the socket (0600) and starts serving.
  // Null with `error` set when it cannot.
  static std::unique_ptr<RequestSocketServer> Start(const std::filesystem::path& root,
                                                    RequestHandlers handlers, std::string& error,
                                                    RequestSocketLimits limits = {});
  // Stops serving and removes the socket.
  ~RequestSocketServer();
  RequestSocketServer(const RequestSocketServer&) = delete;
  RequestSocketServer& operator=(const RequestSocketServer&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Connections refused because the peer was another user, or because
  // all places were taken by connections in the middle of a record.
  unsigned RefusedPeers() const { return refused_; }

 private:
  // A connection waits for its next record (idle: from its accept, and
  // from the moment its last request is carried out), is in the middle of
  // one (busy), or was closed to make room (evicted). Only an idle one is
  // evicted, and the change is made once, by whichever side comes first.
  enum class Phase { kBusy, kIdle, kEvicted };
  struct Connection {
    int fd = -1;        // closed by the accepting thread once the thread is joined
    std::mutex sending; // held while a reply is sent: an eviction meanwhile waits for its end
    std::thread thread;
    std::atomic<Phase> phase{Phase::kIdle};
    std::atomic<uint64_t> idleSince{0};  // the order of their last requests (or of their accepts)
    std::atomic<bool> done{false};
  };

  RequestSocketServer() = default;
  void Serve();
  void ServeConnection(Connection& connection);
  // Waits for the first byte of the next record; false when the client
  // went away, the connection was evicted or the server stops.
  bool AwaitRecord(Connection& connection);
  // Makes room for one more connection: true when one was free, or the
  // connection idle longest was closed for it.
  bool MakeRoom();
  // Joins the threads of connections that ended (all of them when `all`)
  // and only then closes their sockets, so a client that sees the end of
  // its connection knows its thread is gone.
  void Reap(bool all);

  std::filesystem::path path_;
  RequestHandlers handlers_;
  RequestSocketLimits limits_;
  std::atomic<uint64_t> idleOrder_{0};
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};   // readable once the server stops
  int endedFds_[2] = {-1, -1};  // readable once a connection thread ended (never blocks it)
  std::thread thread_;
  std::atomic<unsigned> refused_{0};
  std::vector<std::unique_ptr<Connection>> connections_;  // the accepting thread's own
  std::mutex requestLock_;  // one request at a time, of every connection
};

}  // namespace machine
