// A TCP server on 127.0.0.1 for the update client's fuzz target, kept apart
// from the Windows Sockets names the client uses.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts listening on a free port of the loopback address; the port.
uint16_t StartLoopbackReplyServer();
// Takes one connection, reads its request to the empty line, sends the
// reply as it is and closes the connection.
void AnswerOneRequest(const uint8_t* reply, size_t size);
