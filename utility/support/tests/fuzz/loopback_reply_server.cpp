// The loopback server of the update client's fuzz target.
#include "utility/support/tests/fuzz/loopback_reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
// One listening socket serves the whole process: StartLoopbackReplyServer sets it up, and each
// AnswerOneRequest call then accepts a single connection from it, so the start must come first.
int listenFd = -1;
}  // namespace

uint16_t StartLoopbackReplyServer() {
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listenFd, 4) != 0 || getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    std::abort();
  return ntohs(address.sin_port);
}

void AnswerOneRequest(const uint8_t* reply, size_t size) {
  const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::string request;
  char byte;
  // The size test keeps size() - 2 from wrapping below zero. A peer that closes early ends the
  // loop, and the reply is still tried.
  while (request.size() < 2 || request.compare(request.size() - 2, 2, "\n\n") != 0) {
    if (recv(fd, &byte, 1, 0) != 1) break;
    request += byte;
  }
  size_t sent = 0;
  while (sent < size) {
    // MSG_NOSIGNAL turns a client that has gone into an error return instead of a SIGPIPE.
    const ssize_t n = send(fd, reply + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  close(fd);
}
