// Fuzz target: the update check's HTTP client reads whatever a server on
// the network answers. Each input is the whole reply of a loopback server
// (which then closes the connection); the client either takes it (status,
// Content-Length, header, body) or fails with one of its exceptions, never
// writing past the header buffer it was given, and the body it counts is
// the body in the sink.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/afx/application/file.h"
#include "platform/win32/sockets/winsock.h"
#include "utility/support/tests/fuzz/loopback_reply_server.h"
#include "utility/support/updates/update_http_client.h"

namespace {

constexpr uint32_t kHeaderSize = 64;
constexpr char kGuard = '#';

uint16_t ServerPort() {
  static const uint16_t port = [] {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    return StartLoopbackReplyServer();
  }();
  return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t port = ServerPort();
  // A GET with a sink for replies of even length, a HEAD without one for odd.
  const bool get = size % 2 == 0;
  std::thread answer([&] { AnswerOneRequest(data, size); });
  std::vector<char> header(kHeaderSize + 1, kGuard);
  CMemFile sink;
  int32_t length = -2;
  uint32_t count = 0;
  bool ok = false;
  try {
    UpdateHttpClient client;
    client.Connect("127.0.0.1", port);
    count = client.Request("127.0.0.1", "autoupdate/?PID=0xFFFB&INFO=", get ? &sink : nullptr, header.data(),
                           kHeaderSize, &length, 80, nullptr);
    ok = true;
  } catch (const HTTP_Exception&) {
  }
  answer.join();
  if (header[kHeaderSize] != kGuard) std::abort();
  if (length < -1) std::abort();
  if (ok && count != (get ? sink.Bytes().size() : 0)) std::abort();
  if (count > size) std::abort();
  return 0;
}
