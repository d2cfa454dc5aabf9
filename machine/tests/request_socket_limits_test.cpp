// The request socket's limits, against a server whose one handler answers
// every query: a client that trickles or stalls in the middle of a record
// is dropped within the record time, its request never carried out; an
// idle connection stays while there is room; connections in the middle of
// a record are never closed to make room, so a newcomer is refused until
// one of them is over.
#include "machine/host/request_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "hostlink/oid_client.h"
#include "platform/kernel/clock.h"

namespace machine {
namespace {

using namespace hostlink;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kAnswer = 0x5A5A0001;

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

  // A server whose query handler writes kAnswer and counts its calls.
  void Serve(RequestSocketLimits limits) {
    RequestHandlers handlers;
    handlers[kOidRequestQuery] = [this](OidCall& call) {
      ++calls_;
      if (call.length >= 4) std::memcpy(call.buffer, &kAnswer, 4);
      call.bytesDone = call.length >= 4 ? 4 : 0;
      return kOidRequestDone;
    };
    handlers[kOidRequestSet] = handlers[kOidRequestQuery];
    std::string error;
    server_ = RequestSocketServer::Start(root_, std::move(handlers), error, limits);
    ASSERT_NE(server_, nullptr) << error;
  }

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
  // reset), however long the server takes.
  static bool SeesTheEnd(int fd) {
    char byte;
    for (;;) {
      const ssize_t n = recv(fd, &byte, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      return n <= 0;
    }
  }

  bool Answered(OidClient& client) {
    const OidReply reply = client.Query(0, 0x01010101, 4);
    uint32_t value = 0;
    if (reply.data.size() == 4) std::memcpy(&value, reply.data.data(), 4);
    return reply.sent && reply.result == kOidRequestDone && value == kAnswer;
  }

  static OidRequestRecord SetRecord(uint32_t dataLength) {
    return {kOidRequestMagic, kOidRequestVersion, kOidRequestSet, 0, 0x01010101, dataLength, dataLength, 0, 0, 0, 0,
            0};
  }

  fs::path root_;
  std::unique_ptr<RequestSocketServer> server_;
  std::atomic<int> calls_{0};
};

// Each byte comes well within the record time of the one before: a time
// limit per read would never end the record, the record's own limit does.
TEST_F(RequestSocketLimitsTest, ARecordThatTricklesOrStallsIsDroppedAndNotCarriedOut) {
  Serve({.recordTime = 200ms, .maxConnections = 4});
  struct Case {
    const char* why;
    size_t stallAfter;  // bytes sent one by one before the client stops (SIZE_MAX: never)
  } cases[] = {
      {"the header and data one byte every millisecond", SIZE_MAX},
      {"the header sent in part, then nothing", 20},
      {"the header whole and part of the data, then nothing", sizeof(OidRequestRecord) + 100},
  };
  for (const Case& c : cases) {
    const OidRequestRecord record = SetRecord(4000);
    std::vector<uint8_t> bytes(sizeof record + 4000, 0x11);
    std::memcpy(bytes.data(), &record, sizeof record);
    const int fd = ConnectRaw();
    ASSERT_GE(fd, 0) << c.why;
    size_t sent = 0;
    for (; sent < bytes.size() && sent < c.stallAfter; ++sent) {
      if (send(fd, &bytes[sent], 1, MSG_NOSIGNAL) != 1) break;
      pollfd ended{fd, POLLIN, 0};
      if (poll(&ended, 1, 1) > 0) break;  // the server closed it
    }
    EXPECT_TRUE(SeesTheEnd(fd)) << c.why;
    EXPECT_LT(sent, bytes.size()) << c.why << ": the whole record went through";
    close(fd);
  }
  EXPECT_EQ(calls_, 0);
  // The server serves on.
  OidClient client;
  std::string error;
  ASSERT_TRUE(client.Connect(root_, error)) << error;
  EXPECT_TRUE(Answered(client));
}

TEST_F(RequestSocketLimitsTest, IdleConnectionsStayWhileThereIsRoomAndBusyOnesAreNeverTakenForANewcomer) {
  Serve({.recordTime = 200ms, .maxConnections = 2});
  // An idle connection outlives several record times while there is room.
  OidClient idle;
  std::string error;
  ASSERT_TRUE(idle.Connect(root_, error)) << error;
  ASSERT_TRUE(Answered(idle));
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(Answered(idle));

  // It gives its place to a connection in the middle of a record; with both
  // places in the middle of records a newcomer is refused at once (the
  // server accepts in the order of the connections, so the idle one was
  // closed by then), and one is served once they are over.
  const OidRequestRecord record = SetRecord(4000);
  const int busy[2] = {ConnectRaw(), ConnectRaw()};
  for (int fd : busy) {
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, &record, sizeof record, MSG_NOSIGNAL), ssize_t(sizeof record));
  }
  const int refused = ConnectRaw();
  ASSERT_GE(refused, 0);
  EXPECT_TRUE(SeesTheEnd(refused));
  close(refused);
  EXPECT_EQ(server_->RefusedPeers(), 1u);
  EXPECT_FALSE(Answered(idle)) << "the idle connection kept its place";
  for (int fd : busy) {
    EXPECT_TRUE(SeesTheEnd(fd));
    close(fd);
  }
  OidClient later;
  ASSERT_TRUE(later.Connect(root_, error)) << error;
  EXPECT_TRUE(Answered(later));
  EXPECT_EQ(calls_, 3);
}

}  // namespace
}  // namespace machine
