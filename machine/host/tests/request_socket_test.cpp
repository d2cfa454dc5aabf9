// A running machine serves user mode over its request socket: the host
// command in a separate process queries the station address; records that
// lie about their lengths are refused without harm and the machine serves
// on; another user's process is refused; the run ends at a stop request
// or after its time on virtual time; the program stops cleanly on SIGTERM.
// Connections are served side by side: one kept open or stalled mid-record
// holds no other up, and many at once each get their own answers.
#include "machine/host/request_socket.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <thread>

#include "machine/host/host_run.h"
#include "hostlink/oid_client.h"
#include "machine/host/run_loop.h"
#include "machine/host/tests/host_folder_fixture.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_status.h"

#if defined(TAMSO_HAVE_DRIVER_MODULE)

namespace machine {

using namespace hostlink;  // the request protocol the host serves
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSlot = 3;  // the default machine's card

std::string ProgramOutput(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The default machine, run in-process on real time in a thread of its
// own until the test asks it to stop.
class RunningMachineTest : public HostFolderTest {
 protected:
  void SetUp() override {
    HostFolderTest::SetUp();
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    ClearStopRequest();
  }
  void TearDown() override {
    StopMachine();
    ClearStopRequest();
    kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
    HostFolderTest::TearDown();
  }

  void StartMachine() {
    HostOptions options;
    options.keepRunning = true;
    options.started = [this](const HostReport& report) {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = report;
      ready_.notify_all();
    };
    thread_ = std::thread([this, options] {
      run_ = RunMachine(TAMSO_DEFAULT_MACHINE, options);
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      ready_.notify_all();
    });
    // Up, or the run over without starting; however long a busy machine takes.
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return started_.has_value() || ended_; });
    ASSERT_TRUE(started_.has_value()) << "the run ended before the machine started";
    ASSERT_TRUE(started_->Succeeded()) << FormatReport(*started_);
    ASSERT_EQ(started_->requestSocket, RequestSocketPath(started_->root));
  }
  void StopMachine() {
    if (!thread_.joinable()) return;
    RequestStop();
    thread_.join();
  }
  OidClient& Client() {
    if (!client_) {
      client_ = std::make_unique<OidClient>();
      std::string error;
      EXPECT_TRUE(client_->Connect(started_->root, error)) << error;
    }
    return *client_;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<HostReport> started_;
  bool ended_ = false;  // RunMachine returned
  std::thread thread_;
  HostRun run_;
  std::unique_ptr<OidClient> client_;
};

TEST_F(RunningMachineTest, AClientProcessQueriesTheStationAddress) {
  StartMachine();
  const fs::path folder = started_->requestSocket.parent_path();
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(started_->requestSocket).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // The address the chip's registers hold, as the machine read them.
  const auto& mac = started_->cards.at(0).state->stationAddress;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%02X %02X %02X %02X %02X %02X\n", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  int exitCode = -1;
  const std::string out = ProgramOutput(
      HostProgramLine() + " query " + TAMSO_DEFAULT_MACHINE + " 0x01010102", &exitCode);
  EXPECT_EQ(exitCode, 0) << out;
  EXPECT_EQ(out, "status 0x00000000, bytes written 6, bytes needed 0\n" + std::string(expected));

  // A set through the program, and its effect seen by a query.
  const std::string set = ProgramOutput(HostProgramLine() + " set " +
                                            TAMSO_DEFAULT_MACHINE + " 0x0001010F 00010000",
                                        &exitCode);
  EXPECT_EQ(exitCode, 0) << set;
  const OidReply lookahead = Client().Query(kSlot, OID_GEN_CURRENT_LOOKAHEAD, 4);
  ASSERT_TRUE(lookahead.sent) << lookahead.error;
  EXPECT_EQ(lookahead.data, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00}));

  StopMachine();
  EXPECT_TRUE(run_.report.Succeeded()) << FormatReport(run_.report);
  EXPECT_FALSE(fs::exists(started_->requestSocket)) << "the socket goes with the machine";
}

TEST_F(RunningMachineTest, TheDriversAnswerComesBackAsItIs) {
  StartMachine();
  struct Case {
    const char* why;
    uint32_t slot, oid, length;
    uint32_t result, status, done, needed, data;
  };
  const Case cases[] = {
      {"a short buffer", kSlot, OID_802_3_CURRENT_ADDRESS, 3, kOidRequestDone,
       NDIS_STATUS_BUFFER_TOO_SHORT, 0, 6, 0},
      {"a longer buffer", kSlot, OID_802_3_CURRENT_ADDRESS, 100, kOidRequestDone, NDIS_STATUS_SUCCESS,
       6, 0, 6},
      {"an OID without a case", kSlot, 0x00010117, 4, kOidRequestDone, NDIS_STATUS_NOT_SUPPORTED, 0, 0, 0},
      {"no card in the slot", 7, OID_802_3_CURRENT_ADDRESS, 6, kOidRequestNoSuchCard, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const OidReply r = Client().Query(c.slot, c.oid, c.length);
    ASSERT_TRUE(r.sent) << r.error;
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.bytesDone, c.done);
    EXPECT_EQ(r.bytesNeeded, c.needed);
    EXPECT_EQ(r.data.size(), c.data);
  }
  const OidReply set = Client().Set(kSlot, 0x00010117, {1, 2, 3, 4});
  EXPECT_EQ(set.status, NDIS_STATUS_INVALID_OID);
  EXPECT_TRUE(set.data.empty());
}

TEST_F(RunningMachineTest, RecordsThatLieAreRefusedAndTheMachineServesOn) {
  StartMachine();
  const OidRequestRecord good{kOidRequestMagic, kOidRequestVersion, kOidRequestQuery, kSlot,
                              OID_802_3_CURRENT_ADDRESS, 6, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* why;
    OidRequestRecord record;
  };
  std::vector<Case> cases;
  auto lie = [&](const char* why, auto change) {
    OidRequestRecord r = good;
    change(r);
    cases.push_back({why, r});
  };
  lie("wrong magic", [](OidRequestRecord& r) { r.Magic = 0x12345678; });
  lie("wrong version", [](OidRequestRecord& r) { r.Version = 2; });
  lie("unknown kind", [](OidRequestRecord& r) { r.Kind = 0x7F; });
  lie("a buffer beyond the largest", [](OidRequestRecord& r) { r.BufferLength = kOidRequestBufferMax + 1; });
  lie("data longer than the buffer", [](OidRequestRecord& r) { r.DataLength = 7; });
  lie("reserved not zero", [](OidRequestRecord& r) { r.Reserved = 1; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(started_->root, error)) << error;
    // Data that a lying length would have the machine read as more records.
    const OidReply r = client.Send(c.record, std::vector<uint8_t>(7, 0xAB));
    ASSERT_TRUE(r.sent) << r.error;
    EXPECT_EQ(r.result, kOidRequestMalformed);
    EXPECT_TRUE(r.data.empty());
    EXPECT_FALSE(client.Send(good, {}).sent) << "the connection is dropped after a lie";
  }
  {
    // A set that claims more data than it sends, then goes away.
    OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(started_->root, error)) << error;
    OidRequestRecord r = good;
    r.Kind = kOidRequestSet;
    r.Oid = OID_GEN_CURRENT_LOOKAHEAD;
    r.BufferLength = r.DataLength = 1000;
    EXPECT_FALSE(client.Send(r, {1, 2, 3}).sent);
  }
  const OidReply after = Client().Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6);
  ASSERT_TRUE(after.sent) << after.error;
  EXPECT_EQ(after.status, NDIS_STATUS_SUCCESS);
  StopMachine();
  EXPECT_TRUE(run_.report.Succeeded()) << FormatReport(run_.report);
}

// A raw connection to the socket, for a client that sends only part of a
// record.
int ConnectRaw(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(RunningMachineTest, ConnectionsAreServedSideBySide) {
  StartMachine();
  // One client keeps its connection open between requests (as a packet
  // driver's reader does), another stalls in the middle of a record.
  OidClient idle;
  std::string error;
  ASSERT_TRUE(idle.Connect(started_->root, error)) << error;
  ASSERT_TRUE(idle.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent);
  const int stalled = ConnectRaw(started_->requestSocket);
  ASSERT_GE(stalled, 0);
  const OidRequestRecord half{kOidRequestMagic, kOidRequestVersion, kOidRequestQuery, kSlot, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(send(stalled, &half, 20, 0), 20);

  // A third client is answered meanwhile, and the idle one is still
  // served on the connection it kept: one connection held the other up
  // only if it was dropped first.
  const OidReply other = Client().Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6);
  ASSERT_TRUE(other.sent) << other.error;
  EXPECT_EQ(other.status, NDIS_STATUS_SUCCESS);
  const OidReply again = idle.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6);
  ASSERT_TRUE(again.sent) << again.error;
  EXPECT_EQ(again.data, other.data);
  close(stalled);

  // Requests of many connections at once each come back whole and right.
  std::vector<std::thread> clients;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      OidClient c;
      std::string why;
      if (!c.Connect(started_->root, why)) return;
      for (int n = 0; n < 20; ++n) {
        const OidReply r = (i % 2) ? c.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6)
                                   : c.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 3);
        if (r.sent && ((i % 2) ? r.data == other.data : r.status == NDIS_STATUS_BUFFER_TOO_SHORT && r.bytesNeeded == 6))
          ++right;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(right, 8 * 20);
  StopMachine();
  EXPECT_TRUE(run_.report.Succeeded()) << FormatReport(run_.report);
}

// Idle connections hold no place against a new one: when all places are
// taken, the connection idle longest is closed for the newcomer (its
// client sees the end and may connect again); the rest are served on.
TEST_F(RunningMachineTest, AConnectionPastTheLimitTakesThePlaceOfTheOneIdleLongest) {
  StartMachine();
  const size_t places = RequestSocketLimits{}.maxConnections;
  std::vector<std::unique_ptr<OidClient>> open;
  for (size_t i = 0; i < places; ++i) {
    auto c = std::make_unique<OidClient>();
    std::string error;
    ASSERT_TRUE(c->Connect(started_->root, error)) << error;
    ASSERT_TRUE(c->Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent) << i;
    open.push_back(std::move(c));
  }
  OidClient past;
  std::string error;
  ASSERT_TRUE(past.Connect(started_->root, error)) << error;
  const OidReply served = past.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6);
  ASSERT_TRUE(served.sent) << served.error;
  EXPECT_EQ(served.status, NDIS_STATUS_SUCCESS);
  // The first one, idle longest, was closed; the others are served on.
  EXPECT_FALSE(open.front()->Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent);
  EXPECT_TRUE(open[1]->Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent);
  EXPECT_TRUE(open.back()->Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent);
  EXPECT_TRUE(past.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent);
}

// In a child: becomes another user (nobody), optionally keeping the right
// to pass folder permissions, connects and sends a query. Exit 0 when the
// machine answered, 1 when the connection was refused, 2 when the query
// got no reply.
int AsAnotherUser(const fs::path& root, bool passFolders) {
  if (passFolders && prctl(PR_SET_KEEPCAPS, 1) != 0) return 9;
  if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 9;
  if (passFolders) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective = data[0].permitted = bits;
    if (syscall(SYS_capset, &header, data) != 0) return 9;
  }
  OidClient client;
  std::string error;
  if (!client.Connect(root, error)) return 1;
  return client.Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent ? 0 : 2;
}

TEST_F(RunningMachineTest, PacketRequestsNeedTheRunningPacketDriverAndWholeFrames) {
  StartMachine();
  // The packet driver is not running: no binding above the card.
  const std::vector<uint8_t> frame(60, 0xFF);
  struct Case {
    const char* why;
    OidReply reply;
  } const unbound[] = {
      {"send", Client().SendFrame(kSlot, frame)},
      {"receive", Client().ReceiveFrame(kSlot, 1514)},
      {"query", Client().PacketQuery(kSlot, OID_802_3_CURRENT_ADDRESS, 6)},
      {"set", Client().PacketSet(kSlot, OID_GEN_CURRENT_PACKET_FILTER, {1, 0, 0, 0})},
      {"reset", Client().PacketReset(kSlot)},
  };
  for (const Case& c : unbound) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(c.reply.sent) << c.reply.error;
    EXPECT_EQ(c.reply.result, kOidRequestNoSuchCard);
    EXPECT_TRUE(c.reply.data.empty());
  }
  // Frames shorter than an 802.3 header or longer than 1514 bytes, and a
  // receive without a buffer, are lies about the record.
  struct Lie {
    const char* why;
    uint32_t kind;
    uint32_t buffer;
    uint32_t data;
  } const lies[] = {
      {"a 13-byte frame", kPacketRequestSend, 13, 13},
      {"a 1515-byte frame", kPacketRequestSend, 1515, 1515},
      {"a frame shorter than its buffer", kPacketRequestSend, 60, 20},
      {"a receive without a buffer", kPacketRequestReceive, 0, 0},
      {"a reset with data", kPacketRequestReset, 4, 4},
  };
  for (const Lie& l : lies) {
    SCOPED_TRACE(l.why);
    OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(started_->root, error)) << error;
    const OidRequestRecord r{kOidRequestMagic, kOidRequestVersion, l.kind, kSlot, 0, l.buffer, l.data, 0, 0, 0, 0, 0};
    const OidReply reply = client.Send(r, std::vector<uint8_t>(l.data, 0xFF));
    ASSERT_TRUE(reply.sent) << reply.error;
    EXPECT_EQ(reply.result, kOidRequestMalformed);
  }
  StopMachine();
  EXPECT_TRUE(run_.report.Succeeded()) << FormatReport(run_.report);
}

// A pcap file: its header (link type `link`) and one record per frame.
std::vector<uint8_t> Pcap(uint32_t link, const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> file;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
  };
  put(0xA1B2C3D4);
  put(0x00040002);
  put(0);
  put(0);
  put(65535);
  put(link);
  uint32_t us = 0;
  for (const auto& f : frames) {
    put(0);
    put(us += 500);
    put(uint32_t(f.size()));
    put(uint32_t(f.size()));
    file.insert(file.end(), f.begin(), f.end());
  }
  return file;
}

TEST_F(RunningMachineTest, APcapFileIsPlayedIntoTheAirOrRefused) {
  StartMachine();
  // A null data frame to the broadcast address.
  const std::vector<uint8_t> frame = {0x48, 0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01,
                                      0x02, 0x03, 0x04, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x00};
  struct Case {
    const char* why;
    unsigned channel;
    std::vector<uint8_t> file;
    uint32_t status, played;
  } const cases[] = {
      {"two frames", 6, Pcap(105, {frame, frame}), NDIS_STATUS_SUCCESS, 2},
      {"a channel without a centre frequency", 15, Pcap(105, {frame}), NDIS_STATUS_INVALID_DATA, 0},
      {"an Ethernet capture", 6, Pcap(1, {frame}), NDIS_STATUS_INVALID_DATA, 0},
      {"a record cut short", 6, [&] {
         auto f = Pcap(105, {frame});
         f.resize(f.size() - 3);
         return f;
       }(), NDIS_STATUS_INVALID_DATA, 0},
      {"no pcap at all", 6, std::vector<uint8_t>(40, 0x55), NDIS_STATUS_INVALID_DATA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const OidReply r = Client().PlayIntoAir(c.channel, c.file);
    ASSERT_TRUE(r.sent) << r.error;
    EXPECT_EQ(r.result, kOidRequestDone);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.bytesDone, c.played);
  }
  // Shorter than a pcap header: a lie about the record.
  const OidReply tiny = Client().PlayIntoAir(6, std::vector<uint8_t>(10, 0));
  ASSERT_TRUE(tiny.sent);
  EXPECT_EQ(tiny.result, kOidRequestMalformed);
  StopMachine();
  EXPECT_TRUE(run_.report.Succeeded()) << FormatReport(run_.report);
  // Nothing of the files is left in the root.
  for (const auto& entry : fs::directory_iterator(started_->root))
    EXPECT_EQ(entry.path().filename().string().rfind("played-", 0), std::string::npos) << entry.path();
}

TEST_F(RunningMachineTest, AnotherUsersProcessIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  StartMachine();
  struct Case {
    const char* why;
    bool passFolders;
    int exitCode;
  };
  const Case cases[] = {
      {"the folder keeps another user out", false, 1},
      {"past the folder, the peer check refuses", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(AsAnotherUser(started_->root, c.passFolders));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
  }
  // The machine's own user is still served.
  EXPECT_TRUE(Client().Query(kSlot, OID_802_3_CURRENT_ADDRESS, 6).sent);
}

using HostRunLengthTest = HostFolderTest;

TEST_F(HostRunLengthTest, AVirtualRunLastsItsMachineTime) {
  ClearStopRequest();
  const kernel::Clock::Time before = kernel::Clock::Get().Now();
  HostOptions options;
  options.keepRunning = true;
  options.runFor = 600 * kernel::Clock::kSecond;
  const HostRun run = RunMachine(TAMSO_DEFAULT_MACHINE, options);
  EXPECT_TRUE(run.report.Succeeded()) << FormatReport(run.report);
  EXPECT_GE(kernel::Clock::Get().Now() - before, options.runFor.value());
}

TEST_F(HostRunLengthTest, TheProgramStopsItsCardsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    std::vector<std::string> words = HostProgramCommand();
    words.insert(words.end(), {"run", TAMSO_DEFAULT_MACHINE});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char buffer[512];
  while (output.find("until interrupted\n") == std::string::npos) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_NE(output.find("serving OID requests on "), std::string::npos) << output;
  kill(child, SIGTERM);
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("\nstopped\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("violation"), std::string::npos) << output;
}

}  // namespace
}  // namespace machine

#endif
