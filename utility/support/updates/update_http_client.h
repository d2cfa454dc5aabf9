// UpdateHttpClient: the small HTTP/1.0 client of the update check. One
// request per connection: the request line in absolute form ("HEAD" without
// a sink, "GET" with one) and an empty line, no header lines; the reply's
// header read a byte at a time, its status required to be 200, its content
// length taken, the body streamed into the sink until the server closes the
// connection. Reads and writes are overlapped and waited for in steps of
// 500 ms; a TransferObserver hears of the transfer and may stop it.
// Windows Sockets must have been started by the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/win32/sockets/winsock_sockets.h"

class CFile;

// The base of the client's three failures.
class HTTP_Exception : public std::exception {};

class HTTP_SocketException : public HTTP_Exception {
 public:
  explicit HTTP_SocketException(uint32_t error) : error_(error) {}
  // The system or Windows Sockets error of the failed call.
  uint32_t Error() const { return error_; }
  const char* what() const noexcept override { return "update server connection failed"; }

 private:
  uint32_t error_;
};

class HTTP_Timeout : public HTTP_Exception {
 public:
  const char* what() const noexcept override { return "update server did not answer in time"; }
};

class HTTP_RequestFailure : public HTTP_Exception {
 public:
  explicit HTTP_RequestFailure(std::string statusLine) : statusLine_(std::move(statusLine)) {}
  // With the carriage return that ended it.
  const std::string& StatusLine() const { return statusLine_; }
  const char* what() const noexcept override { return "update server refused the request"; }

 private:
  std::string statusLine_;
};

class TransferObserver {
 public:
  virtual ~TransferObserver() = default;
  // Once, after the status check, with the content length (-1 when the
  // reply gave none) as both totals; false stops the request.
  virtual BYTE OnBegin(uint32_t zero, int32_t total, int32_t sameTotal, uint32_t alsoZero) = 0;
  // After every body chunk and at every 500 ms wait of a reply read, with
  // the body bytes so far; false stops the transfer.
  virtual BYTE OnProgress(uint32_t count) = 0;
  // Once the body has been read to its end (complete is 1).
  virtual BYTE OnEnd(BYTE complete) = 0;
};

// The longest reply header read; a longer one fails the request.
inline constexpr size_t kMaxReplyHeader = 16 * 1024;
inline constexpr DWORD kTransferWaitMs = 500;
// Time-outs in a row that end a wait nobody observes.
inline constexpr int kMaxQuietWaits = 3;

// Each client keeps its own socket: with one socket for the process, a
// second Connect while a request runs would take that request's connection
// from under it.
class UpdateHttpClient {
 public:
  UpdateHttpClient() = default;
  ~UpdateHttpClient();
  UpdateHttpClient(const UpdateHttpClient&) = delete;
  UpdateHttpClient& operator=(const UpdateHttpClient&) = delete;

  // A new TCP connection to the host (resolved by name, first address) and
  // port; HTTP_SocketException when it cannot be made.
  void Connect(const char* host, uint16_t port);
  // One request on the connection, which it closes on every way out.
  // Returns the body bytes written to the sink (0 without one). A stop by
  // the observer after the status check or after a body chunk returns the
  // count so far; one while the client waits fails with HTTP_Timeout.
  //
  // Beyond the plain protocol: a header over kMaxReplyHeader fails with
  // HTTP_RequestFailure (a server that never ends its header would
  // otherwise grow it without bound); a sink that cannot be written fails
  // with HTTP_SocketException (ERROR_WRITE_FAULT).
  uint32_t Request(const char* host, const char* path, CFile* sink, char* header, uint32_t headerSize,
                   int32_t* contentLength, uint16_t port, TransferObserver* observer);

 private:
  SOCKET socket_ = INVALID_SOCKET;
};
