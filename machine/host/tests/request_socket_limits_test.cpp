// The request socket's limits, against a server whose one handler answers
// every query and set. The record time is measured on a clock of the
// test's own, which goes on only when the test moves it, and every step
// waits for what the server did (a byte taken, a connection ended), never
// for a stretch of real time: a client that trickles or stalls in the
// middle of a record is dropped once the record time has passed since its
// first byte, its request never carried out, and not before; an idle
// connection stays while there is room; connections in the middle of a
// record are never closed to make room, so a newcomer is refused until one
// of them is over, however it ends.
#include "machine/host/request_socket.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hostlink/oid_client.h"
#include "platform/kernel/clock/clock.h"

namespace machine {
namespace {

using namespace hostlink;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kAnswer = 0x5A5A0001;
constexpr auto kRecordTime = 100ms;

class RequestSocketLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    char pattern[] = "/tmp/tamso-socket-limits-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
  }

  // A server on the test's clock whose handler writes kAnswer and counts
  // its calls.
  void Serve(size_t maxConnections) {
    RequestHandlers handlers;
    handlers[kOidRequestQuery] = [this](OidCall& call) {
      ++calls_;
      if (call.length >= 4) std::memcpy(call.buffer, &kAnswer, 4);
      call.bytesDone = call.length >= 4 ? 4 : 0;
      return kOidRequestDone;
    };
    handlers[kOidRequestSet] = handlers[kOidRequestQuery];
    RequestSocketLimits limits;
    limits.recordTime = kRecordTime;
    limits.maxConnections = maxConnections;
    limits.now = [this] { return start_ + std::chrono::milliseconds(elapsedMs_.load()); };
    std::string error;
    server_ = RequestSocketServer::Start(root_, std::move(handlers), error, std::move(limits));
    ASSERT_NE(server_, nullptr) << error;
  }

  // Moves the server's clock on.
  void Pass(std::chrono::milliseconds time) { elapsedMs_ += time.count(); }

  int ConnectRaw() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server_->Path().c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // True once the server has closed `fd`: the read sees the end (or a
  // reset), however long the server takes. Anything else that comes is
  // taken on the way.
  static bool SeesTheEnd(int fd) {
    char byte;
    for (;;) {
      const ssize_t n = recv(fd, &byte, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return true;
    }
  }

  // Waits until the server has taken everything sent on `fd` (true) or has
  // closed the connection (false). Closing drops what it had not taken, so
  // the end is looked for after the count of bytes not taken.
  static bool Taken(int fd) {
    for (;;) {
      int unread = 0;
      if (ioctl(fd, SIOCOUTQ, &unread) != 0) return false;
      pollfd ended{fd, POLLRDHUP, 0};
      if (poll(&ended, 1, 0) > 0 && (ended.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
      if (unread == 0) return true;
      // Not yet: give the server a moment, then look again.
      (void)poll(&ended, 1, 1);
    }
  }

  // Sends `bytes` one at a time; after the server has taken each, its
  // clock goes on by `step`. Returns how many it took before it closed the
  // connection (all of them when it never did).
  static size_t Trickle(int fd, const std::vector<uint8_t>& bytes, std::chrono::milliseconds step,
                        RequestSocketLimitsTest& test) {
    size_t taken = 0;
    for (uint8_t byte : bytes) {
      if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || !Taken(fd)) break;
      ++taken;
      test.Pass(step);
    }
    return taken;
  }

  bool Answered(OidClient& client) {
    const OidReply reply = client.Query(0, 0x01010101, 4);
    uint32_t value = 0;
    if (reply.data.size() == 4) std::memcpy(&value, reply.data.data(), 4);
    return reply.sent && reply.result == kOidRequestDone && value == kAnswer;
  }

  // A set record with `dataLength` bytes of data, followed by them.
  static std::vector<uint8_t> SetRequest(uint32_t dataLength) {
    const OidRequestRecord record{kOidRequestMagic, kOidRequestVersion, kOidRequestSet, 0, 0x01010101,
                                  dataLength, dataLength, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bytes(sizeof record + dataLength, 0x11);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
  }

  // Reads the reply to a set record: answered done.
  static bool SetAnswered(int fd) {
    OidRequestRecord reply{};
    return recv(fd, &reply, sizeof reply, MSG_WAITALL) == ssize_t(sizeof reply) && reply.Magic == kOidRequestMagic &&
           reply.Result == kOidRequestDone;
  }

  fs::path root_;
  std::unique_ptr<RequestSocketServer> server_;
  std::atomic<int> calls_{0};
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<int64_t> elapsedMs_{0};
};

// A record that comes slowly but whole within the record time is carried
// out; one whose bytes each come well within the record time of the one
// before is still dropped once the record time has passed since its first
// byte (a time limit per read would never end it), as is one that stops.
TEST_F(RequestSocketLimitsTest, ARecordIsCarriedOutWithinTheRecordTimeAndDroppedPastIt) {
  Serve(4);
  const std::vector<uint8_t> small = SetRequest(4);  // 52 bytes
  const std::vector<uint8_t> large = SetRequest(4000);
  {
    SCOPED_TRACE("52 bytes, 1 ms apart: the last one at 51 ms");
    const int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Trickle(fd, small, 1ms, *this), small.size());
    EXPECT_TRUE(SetAnswered(fd));
    close(fd);
    EXPECT_EQ(calls_, 1);
  }
  {
    SCOPED_TRACE("a byte every 10 ms: the first ten taken, the one at 100 ms not");
    const int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Trickle(fd, large, 10ms, *this), 10u);
    EXPECT_TRUE(SeesTheEnd(fd));
    close(fd);
  }
  struct Stall {
    const char* why;
    size_t sent;  // bytes sent at once before the client stops
  } stalls[] = {
      {"part of the header, then nothing", 20},
      {"the header whole and part of the data, then nothing", sizeof(OidRequestRecord) + 100},
  };
  for (const Stall& c : stalls) {
    SCOPED_TRACE(c.why);
    const int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, large.data(), c.sent, MSG_NOSIGNAL), ssize_t(c.sent));
    ASSERT_TRUE(Taken(fd));
    Pass(kRecordTime - 1ms);
    // Not yet past: the rest of the record, should it come now, would be
    // carried out; it does not come.
    pollfd open{fd, POLLIN | POLLRDHUP, 0};
    EXPECT_EQ(poll(&open, 1, 0), 0) << "dropped within the record time";
    Pass(1ms);
    EXPECT_TRUE(SeesTheEnd(fd));
    close(fd);
  }
  EXPECT_EQ(calls_, 1);
  // The server serves on.
  OidClient client;
  std::string error;
  ASSERT_TRUE(client.Connect(root_, error)) << error;
  EXPECT_TRUE(Answered(client));
}

TEST_F(RequestSocketLimitsTest, IdleConnectionsStayWhileThereIsRoomAndBusyOnesAreNeverTakenForANewcomer) {
  Serve(2);
  // An idle connection outlives many record times while there is room.
  OidClient idle;
  std::string error;
  ASSERT_TRUE(idle.Connect(root_, error)) << error;
  ASSERT_TRUE(Answered(idle));
  Pass(10 * kRecordTime);
  EXPECT_TRUE(Answered(idle));

  // It gives its place to a connection in the middle of a record; with both
  // places in the middle of records a newcomer is refused at once (the
  // server accepts in the order of the connections, so the idle one was
  // closed by then).
  const std::vector<uint8_t> request = SetRequest(4000);
  const size_t header = sizeof(OidRequestRecord);
  const int busy[2] = {ConnectRaw(), ConnectRaw()};
  for (int fd : busy) {
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, request.data(), header, MSG_NOSIGNAL), ssize_t(header));
  }
  const int refused = ConnectRaw();
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(SeesTheEnd(refused));
  close(refused);
  EXPECT_EQ(server_->RefusedPeers(), 1u);
  EXPECT_FALSE(Answered(idle)) << "the idle connection kept its place";
  // The busy ones were kept: their records come whole and are carried out.
  for (int fd : busy) {
    ASSERT_EQ(send(fd, request.data() + header, request.size() - header, MSG_NOSIGNAL),
              ssize_t(request.size() - header));
    EXPECT_TRUE(SetAnswered(fd));
  }
  // Idle now, they give way to a newcomer.
  OidClient later;
  ASSERT_TRUE(later.Connect(root_, error)) << error;
  EXPECT_TRUE(Answered(later));
  EXPECT_EQ(calls_, 5);
  for (int fd : busy) close(fd);
}

// Clients that hold every place with records they never finish keep a
// newcomer out only until the record time has passed.
TEST_F(RequestSocketLimitsTest, ClientsThatStallInEveryPlaceHoldNoNewcomerOutPastTheRecordTime) {
  Serve(2);
  const std::vector<uint8_t> request = SetRequest(4000);
  int stalled[2];
  for (int& fd : stalled) {
    fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, request.data(), 30, MSG_NOSIGNAL), 30);
    ASSERT_TRUE(Taken(fd));
  }
  const int refused = ConnectRaw();
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(SeesTheEnd(refused));
  close(refused);

  Pass(kRecordTime);
  for (int fd : stalled) {
    EXPECT_TRUE(SeesTheEnd(fd));
    close(fd);
  }
  OidClient newcomer;
  std::string error;
  ASSERT_TRUE(newcomer.Connect(root_, error)) << error;
  EXPECT_TRUE(Answered(newcomer));
  EXPECT_EQ(calls_, 1);
}

}  // namespace
}  // namespace machine
