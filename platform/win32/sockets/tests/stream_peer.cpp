// The stream socket tests' peer; see stream_peer.h.
#include "platform/win32/sockets/tests/stream_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stream_peer {

// Sets up a plain loopback TCP listener: the bind leaves the port at zero, so the kernel picks a
// free one, and getsockname reads it back for the caller in host order.
int Listen(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 4);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// Lets the kernel pick a port, then closes the listener, so a connection there is refused unless
// something else takes the port first.
uint16_t ClosedPort() {
  uint16_t port = 0;
  close(Listen(&port));
  return port;
}

int Accept(int listener) { return accept(listener, nullptr, nullptr); }
void Send(int fd, const std::string& bytes) { (void)!send(fd, bytes.data(), bytes.size(), 0); }
void Close(int fd) { close(fd); }

}  // namespace stream_peer
