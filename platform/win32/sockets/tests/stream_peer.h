// The stream socket tests' peer: a listening loopback socket of the
// kernel's own, kept apart from the Windows Sockets names of the tests.
#pragma once

#include <cstdint>
#include <string>

namespace stream_peer {
// Listens on 127.0.0.1; the descriptor, the port in *port.
int Listen(uint16_t* port);
// A port nothing listens on.
uint16_t ClosedPort();
int Accept(int listener);
void Send(int fd, const std::string& bytes);
void Close(int fd);
}  // namespace stream_peer
