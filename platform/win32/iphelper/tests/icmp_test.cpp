// The ICMP echo calls against the system's own ping: an address that
// answers /usr/bin/ping answers IcmpSendEcho, one that does not fails with
// a status written; a reply buffer without room for an ICMP error is
// refused before anything is sent. The reader of received messages is
// checked on messages scapy built; the name calls on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/iphelper/icmp.h"
#include "platform/win32/sockets/winsock.h"

namespace {

bool CanOpenIcmpSocket() {
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    const int fd = socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

bool SystemPingAnswers(const char* address) {
  const std::string command = std::string(TAMSO_SYSTEM_PING) + " -n -c 1 -W 2 " + address + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

struct EchoOutcome {
  DWORD count;
  ULONG status;
  IPAddr from;
};

EchoOutcome Echo(const char* address, const std::string& data = {}) {
  HANDLE icmp = IcmpCreateFile();
  std::vector<BYTE> buffer(sizeof(ICMP_ECHO_REPLY) + data.size() + 8);
  auto* reply = reinterpret_cast<PICMP_ECHO_REPLY>(buffer.data());
  reply->Status = 0xDEAD;
  IP_OPTION_INFORMATION options{255, 0, 0, 0, nullptr};
  const DWORD count = IcmpSendEcho(icmp, inet_addr(address), const_cast<char*>(data.data()),
                                   static_cast<WORD>(data.size()), &options, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), 2000);
  EchoOutcome outcome{count, reply->Status, reply->Address};
  if (count == 1) {
    EXPECT_EQ(std::string(static_cast<char*>(reply->Data), reply->DataSize), data);
  }
  EXPECT_TRUE(IcmpCloseHandle(icmp));
  return outcome;
}

TEST(IcmpEcho, AnswersAsTheSystemsPingDoes) {
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "no ICMP socket may be opened here";
  // Loopback answers; the documentation range behind the default route does not.
  for (const char* address : {"127.0.0.1", "198.51.100.7"}) {
    SCOPED_TRACE(address);
    const bool answers = SystemPingAnswers(address);
    const EchoOutcome outcome = Echo(address, "tamso");
    EXPECT_EQ(outcome.count == 1, answers);
    if (answers) {
      EXPECT_EQ(outcome.status, IP_SUCCESS);
      EXPECT_EQ(outcome.from, inet_addr(address));
    } else {
      EXPECT_NE(outcome.status, IP_SUCCESS);
      EXPECT_NE(outcome.status, 0xDEADu);
      EXPECT_EQ(GetLastError(), outcome.status);
    }
  }
}

TEST(IcmpEcho, EchoesWithoutDataAndOnSeveralHandlesAtOnce) {
  if (!CanOpenIcmpSocket()) GTEST_SKIP() << "no ICMP socket may be opened here";
  ASSERT_TRUE(SystemPingAnswers("127.0.0.1"));
  HANDLE first = IcmpCreateFile();
  HANDLE second = IcmpCreateFile();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(first, second);
  EXPECT_TRUE(IcmpCloseHandle(second));
  EXPECT_EQ(Echo("127.0.0.1").count, 1u);
  EXPECT_TRUE(IcmpCloseHandle(first));
}

TEST(IcmpEcho, RefusesWhatCannotBeSentBeforeSending) {
  HANDLE icmp = IcmpCreateFile();
  // A buffer of just the reply record (no room for an ICMP error): refused,
  // and the status the caller set stays, so it cannot be read as answered.
  BYTE small[sizeof(ICMP_ECHO_REPLY)] = {};
  auto* reply = reinterpret_cast<PICMP_ECHO_REPLY>(small);
  reply->Status = 0xBEEF;
  EXPECT_EQ(IcmpSendEcho(icmp, inet_addr("127.0.0.1"), nullptr, 0, nullptr, small, sizeof small, 2000), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(reply->Status, 0xBEEFu);
  EXPECT_TRUE(IcmpCloseHandle(icmp));
  // A closed handle, and closing it twice.
  BYTE buffer[sizeof(ICMP_ECHO_REPLY) + 8] = {};
  EXPECT_EQ(IcmpSendEcho(icmp, inet_addr("127.0.0.1"), nullptr, 0, nullptr, buffer, sizeof buffer, 2000), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(IcmpCloseHandle(icmp));
}

std::vector<BYTE> CorpusFile(const char* name) {
  std::ifstream in(std::string(TAMSO_ICMP_CORPUS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The corpus messages were built by scapy: an echo reply id 7 seq 9 with
// data "abcd", with and without its IP header, and a host unreachable
// quoting an echo request id 5 seq 6 to 198.51.100.7.
TEST(IcmpMessage, ReadsRepliesAndErrorsAsScapyBuiltThem) {
  struct Case {
    const char* file;
    bool withIpHeader;
    win32::IcmpMessage::Kind kind;
    uint16_t id, sequence;
    const char* data;
    const char* quoted;
  };
  const Case cases[] = {
      {"echo_reply", false, win32::IcmpMessage::Kind::kEchoReply, 7, 9, "abcd", nullptr},
      {"echo_reply_with_ip", true, win32::IcmpMessage::Kind::kEchoReply, 7, 9, "abcd", nullptr},
      {"unreachable_with_ip", true, win32::IcmpMessage::Kind::kDestinationUnreachable, 5, 6, "", "198.51.100.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<BYTE> bytes = CorpusFile(c.file);
    ASSERT_FALSE(bytes.empty());
    win32::IcmpMessage message;
    ASSERT_TRUE(win32::ParseIcmpMessage(bytes.data(), bytes.size(), c.withIpHeader, &message));
    EXPECT_EQ(message.kind, c.kind);
    EXPECT_EQ(message.id, c.id);
    EXPECT_EQ(message.sequence, c.sequence);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.data), message.dataSize), c.data);
    if (c.quoted != nullptr) {
      EXPECT_EQ(message.quotedDestination, inet_addr(c.quoted));
    }
    // Cut short anywhere, or one bit flipped, the message is refused.
    for (size_t size = 0; size < bytes.size(); ++size) {
      EXPECT_FALSE(win32::ParseIcmpMessage(bytes.data(), size, c.withIpHeader, &message)) << size;
    }
    std::vector<BYTE> flipped = bytes;
    flipped.back() ^= 0x01;
    EXPECT_FALSE(win32::ParseIcmpMessage(flipped.data(), flipped.size(), c.withIpHeader, &message));
  }
}

TEST(Winsock, StartsUpAndReadsAddresses) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 1), &data), WSAVERNOTSUPPORTED);
  // Network-order bytes of dotted text; anything else is INADDR_NONE.
  struct Case {
    const char* text;
    BYTE bytes[4];
    bool valid;
  };
  const Case cases[] = {{"127.0.0.1", {127, 0, 0, 1}, true},     {"10.1.2.3", {10, 1, 2, 3}, true},
                        {"255.255.255.255", {}, false},          {"", {}, false},
                        {"localhost", {}, false},                {"1.2.3.4.5", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint32_t address = inet_addr(c.text);
    if (!c.valid) {
      EXPECT_EQ(address, INADDR_NONE_WIN);
      continue;
    }
    EXPECT_EQ(std::memcmp(&address, c.bytes, 4), 0);
  }
  HOSTENT* host = gethostbyname("localhost");
  ASSERT_NE(host, nullptr);
  uint32_t first = 0;
  std::memcpy(&first, host->h_addr_list[0], 4);
  EXPECT_EQ(first, inet_addr("127.0.0.1"));
  EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
}

}  // namespace
