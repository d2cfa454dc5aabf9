// Windows Sockets stream sockets read and written through ReadFile and
// WriteFile: a read that is pending until the peer sends (on virtual time, too: the peer's answer is not overtaken by
// the virtual clock), the end of the connection, a close that aborts a
// pending read, and the errors of a refused connection and of a socket
// made before the start-up.
#include "platform/win32/sockets/winsock_sockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/kernel/clock/clock.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/sockets/tests/stream_peer.h"

namespace {

SOCKADDR_IN Loopback(uint16_t port) {
  SOCKADDR_IN to{};
  to.sin_family = AF_INET_WIN;
  to.sin_port = htons_win(port);
  to.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1 in network order
  return to;
}

TEST(StreamSocket, RefusesWithoutStartUpAndReportsARefusedConnection) {
  EXPECT_EQ(socket(AF_INET_WIN, SOCK_STREAM_WIN, IPPROTO_TCP_WIN), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  const SOCKET s = socket(AF_INET_WIN, SOCK_STREAM_WIN, IPPROTO_TCP_WIN);
  ASSERT_NE(s, INVALID_SOCKET);
  const SOCKADDR_IN to = Loopback(stream_peer::ClosedPort());
  EXPECT_EQ(connect(s, reinterpret_cast<const SOCKADDR*>(&to), sizeof to), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  WSACleanup();
}

TEST(StreamSocket, ReadsAtOnceOrWhenThePeerSendsAndAbortsOnClose) {
  kernel::Clock::Get().SetMode(kernel::ClockMode::Virtual);
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  uint16_t port = 0;
  const int listener = stream_peer::Listen(&port);
  const SOCKET s = socket(AF_INET_WIN, SOCK_STREAM_WIN, 0);
  const SOCKADDR_IN to = Loopback(port);
  ASSERT_EQ(connect(s, reinterpret_cast<const SOCKADDR*>(&to), sizeof to), 0);
  const int peer = stream_peer::Accept(listener);
  const HANDLE handle = reinterpret_cast<HANDLE>(s);

  DWORD written = 0;
  EXPECT_TRUE(WriteFile(handle, "ping", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);

  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // signalled: a read must reset it
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  char buffer[16] = {};
  DWORD read = 0;
  // Nothing sent yet: pending, its event reset.
  ASSERT_FALSE(ReadFile(handle, buffer, sizeof buffer, &read, &overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  // The peer answers 50 ms of real time later; a 500 ms wait on the virtual
  // clock sees the answer, not a time-out.
  std::thread later([peer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stream_peer::Send(peer, "pong");
  });
  EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_OBJECT_0);
  {
    kernel::Clock::IdleScope joining;
    later.join();
  }
  EXPECT_TRUE(GetOverlappedResult(handle, &overlapped, &read, FALSE));
  EXPECT_EQ(std::string(buffer, read), "pong");

  // A pending read is completed, aborted, by the close, before it returns.
  ASSERT_FALSE(ReadFile(handle, buffer, sizeof buffer, &read, &overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(overlapped.Internal, ERROR_OPERATION_ABORTED);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  stream_peer::Close(peer);
  stream_peer::Close(listener);
  CloseHandle(event);
  WSACleanup();
}

TEST(StreamSocket, AReadAtTheEndOfTheConnectionGivesNoBytes) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  uint16_t port = 0;
  const int listener = stream_peer::Listen(&port);
  const SOCKET s = socket(AF_INET_WIN, SOCK_STREAM_WIN, IPPROTO_TCP_WIN);
  const SOCKADDR_IN to = Loopback(port);
  ASSERT_EQ(connect(s, reinterpret_cast<const SOCKADDR*>(&to), sizeof to), 0);
  const int peer = stream_peer::Accept(listener);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  char buffer[8];
  DWORD read = 99;
  if (!ReadFile(reinterpret_cast<HANDLE>(s), buffer, sizeof buffer, &read, &overlapped)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    stream_peer::Close(peer);
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(reinterpret_cast<HANDLE>(s), &overlapped, &read, FALSE));
  }
  EXPECT_EQ(read, 0u);
  closesocket(s);
  stream_peer::Close(listener);
  CloseHandle(event);
  WSACleanup();
}

}  // namespace
