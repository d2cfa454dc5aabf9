// The per-user window sockets: a request reaches the server's handler and
// its answer comes back; a peer of another user is refused before anything
// is read; a malformed request is refused; the per-user folder is refused
// when others could reach it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "platform/win32/processes/cross_process_messages.h"

namespace fs = std::filesystem;
namespace xproc = win32::xproc;

namespace {

// Exercises the window sockets by two routes: Ask against a started server with its own thread,
// and ServeConnection called directly on one end of a socket pair, which needs no Start. The
// fixture gives each test a fresh runtime folder and a handler that counts its calls, so a refusal
// is shown by a false result together with a count of zero.
constexpr uid_t kNobody = 65534;

class CrossProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/win32-xproc-XXXXXX";
    runtime_ = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(runtime_); }

  // The two forms of answer show that the kind, message and wparam arrived intact. The handler
  // holds the fixture's `this` and runs on the server's thread when one is started; lastTitle has
  // no lock and is read only after Ask has returned.
  xproc::Handler Recorder() {
    return [this](const xproc::Request& r) -> int64_t {
      handled++;
      lastTitle = r.title;
      return r.kind == xproc::RequestKind::kFindWindow ? 0x10004 : static_cast<int64_t>(r.message + r.wparam);
    };
  }
  fs::path runtime_;
  std::atomic<int> handled{0};
  std::string lastTitle;
};

TEST_F(CrossProcessTest, RequestsReachTheHandlerAndAnswersComeBack) {
  xproc::Server server(Recorder());
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(fs::status(server.SocketPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  xproc::Request find{};
  find.kind = xproc::RequestKind::kFindWindow;
  find.title = "Wireless LAN Utility";
  // Asking the own process works because the handler runs on the server's thread while this one
  // waits for the answer.
  EXPECT_EQ(xproc::Ask(getpid(), find), 0x10004);
  EXPECT_EQ(lastTitle, "Wireless LAN Utility");
  xproc::Request post{};
  post.kind = xproc::RequestKind::kPostMessage;
  post.message = 0x474;
  post.wparam = 1;
  // 0x474 + 1, the sum the recorder forms from message and wparam.
  EXPECT_EQ(xproc::Ask(getpid(), post), 0x475);
  server.Stop();
  // SocketPath still gives the old path after Stop, which makes this check possible.
  EXPECT_FALSE(fs::exists(server.SocketPath()));
  EXPECT_EQ(xproc::Ask(getpid(), post), std::nullopt);
}

TEST_F(CrossProcessTest, PeerOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to make a socket of another user";
  // A child running as "nobody" makes a connected pair and hands one end
  // over; its peer credentials are nobody's.
  int channel[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(3);
    xproc::WireRequest wire{};
    wire.magic = xproc::kRequestMagic;
    wire.kind = xproc::RequestKind::kPostMessage;
    wire.message = 0x474;
    // The complete, valid request is already waiting in the socket before the hand-over, so only
    // the peer's user id can be the reason for the refusal.
    if (write(pair[1], &wire, sizeof wire) != sizeof wire) _exit(4);
    char control[CMSG_SPACE(sizeof(int))] = {};
    char byte = 0;
    // On a stream socket a descriptor has to travel with at least one byte of ordinary data.
    iovec io{&byte, 1};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &pair[0], sizeof(int));
    // _exit skips the exit handlers the child inherited from the test program. The codes 2 to 5
    // tell which step failed.
    _exit(sendmsg(channel[1], &message, 0) == 1 ? 0 : 5);
  }
  char control[CMSG_SPACE(sizeof(int))] = {};
  char byte = 0;
  iovec io{&byte, 1};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ASSERT_EQ(recvmsg(channel[0], &message, 0), 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  int foreign = -1;
  // The kernel has installed the descriptor under a new number in this process; the socket's peer
  // credentials stay those of the user that made the pair.
  std::memcpy(&foreign, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof(int));

  xproc::Server server(Recorder());
  EXPECT_FALSE(xproc::PeerIsSameUser(foreign));
  EXPECT_FALSE(server.ServeConnection(foreign));  // closes it
  EXPECT_EQ(handled, 0);

  // The same request from this user's own pair is served.
  int own[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, own), 0);
  xproc::WireRequest wire{};
  wire.magic = xproc::kRequestMagic;
  wire.kind = xproc::RequestKind::kPostMessage;
  wire.message = 0x474;
  ASSERT_EQ(write(own[1], &wire, sizeof wire), static_cast<ssize_t>(sizeof wire));
  // The answer stays unread in own[1]; the result only says that it was written.
  EXPECT_TRUE(server.ServeConnection(own[0]));
  EXPECT_EQ(handled, 1);
  close(own[1]);
  close(channel[0]);
  close(channel[1]);
}

TEST_F(CrossProcessTest, MalformedRequestsAreRefused) {
  xproc::Server server(Recorder());
  // Each row starts from a valid request and spoils one field, so that field alone accounts for
  // the refusal.
  const struct {
    const char* why;
    void (*spoil)(xproc::WireRequest*);
  } rows[] = {
      {"wrong magic", [](xproc::WireRequest* w) { w->magic = 0; }},
      {"title without its end", [](xproc::WireRequest* w) { std::memset(w->title, 'A', sizeof w->title); }},
  };
  for (const auto& row : rows) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    xproc::WireRequest wire{};
    wire.magic = xproc::kRequestMagic;
    wire.kind = xproc::RequestKind::kFindWindow;
    row.spoil(&wire);
    ASSERT_EQ(write(pair[1], &wire, sizeof wire), static_cast<ssize_t>(sizeof wire));
    EXPECT_FALSE(server.ServeConnection(pair[0])) << row.why;
    close(pair[1]);
  }
  // A request cut short.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // 4 of the 296 bytes of a WireRequest (40 + 256). Closing the writing end makes the reader see
  // the end of the stream at once instead of waiting for the timeout.
  ASSERT_EQ(write(pair[1], "TWX1", 4), 4);
  close(pair[1]);
  EXPECT_FALSE(server.ServeConnection(pair[0]));
  // Covers the rows above as well as the short request.
  EXPECT_EQ(handled, 0);
}

TEST_F(CrossProcessTest, UserFolderIsPrivateOrRefused) {
  const fs::path folder = runtime_ / "tamso";
  ASSERT_EQ(xproc::UserFolder(), folder.string());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  chmod(folder.c_str(), 0755);  // others could list it
  std::string why;
  EXPECT_EQ(xproc::UserFolder(&why), "");
  EXPECT_NE(why.find(folder.string() + ": group or others can reach it"), std::string::npos) << why;
  xproc::Server server(Recorder());
  // Start needs the machine's folder, which lies inside the refused user folder.
  EXPECT_FALSE(server.Start());
  // fs::remove takes only an empty folder; the refused Start has made no machine folder in it.
  fs::remove(folder);
  // The target was made by mkdtemp, so it is a private folder of this user; being a link is what
  // must get it refused.
  fs::create_directory_symlink(runtime_, folder);  // a link to elsewhere
  EXPECT_EQ(xproc::UserFolder(), "");
  // Removes the link itself, not the folder it points to.
  fs::remove(folder);
  EXPECT_EQ(xproc::UserFolder(), folder.string());  // made again, private
}

}  // namespace
