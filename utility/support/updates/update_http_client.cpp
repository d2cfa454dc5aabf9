// The update HTTP client; see update_http_client.h.
#include "utility/support/updates/update_http_client.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/afx/application/file.h"
#include "platform/win32/devices/device_files.h"
#include "platform/win32/objects/kernel_objects.h"

namespace {

constexpr char kRequestFormat[] = "%s http://%s/%s HTTP/1.0\n\n";
constexpr char kContentLength[] = "Content-Length:";
constexpr int kStatusOk = 200;
constexpr DWORD kBodyChunk = 512;
constexpr DWORD ERROR_WRITE_FAULT_WIN = 29;

// The leading run of decimal digits of a text as a number (0 without one).
int32_t LeadingNumber(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

// One request's socket, event and OVERLAPPED; shuts the socket down and
// closes it on every way out (a pending read completes before that).
class Exchange {
 public:
  explicit Exchange(SOCKET& socket) : socket_(socket) {
    event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::memset(&overlapped_, 0, sizeof overlapped_);
    overlapped_.hEvent = event_;
  }
  ~Exchange() {
    Close();
    if (event_ != nullptr) CloseHandle(event_);
  }
  void Close() {
    if (socket_ == INVALID_SOCKET) return;
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  void ShutDown() { shutdown(socket_, SD_BOTH); }

  // Sends all of the text.
  void Send(const std::string& text) {
    size_t sent = 0;
    DWORD last = 1;
    while (sent < text.size() && last > 0) {
      last = 0;
      if (!WriteFile(Handle(), text.data() + sent, static_cast<DWORD>(text.size() - sent), &last, &overlapped_)) {
        if (GetLastError() != ERROR_IO_PENDING) throw HTTP_SocketException(GetLastError());
        last = Await(nullptr, 0);
      }
      sent += last;
    }
  }

  // Reads up to size bytes; 0 when the server closed the connection.
  DWORD Read(void* data, DWORD size, TransferObserver* observer, uint32_t count) {
    DWORD read = 0;
    if (ReadFile(Handle(), data, size, &read, &overlapped_)) return read;
    if (GetLastError() != ERROR_IO_PENDING) throw HTTP_SocketException(GetLastError());
    return Await(observer, count);
  }

 private:
  HANDLE Handle() const { return reinterpret_cast<HANDLE>(socket_); }

  // Waits for the pending transfer in steps of 500 ms: each step asks the
  // observer (with the body count), or without one the fourth in a row
  // ends the wait.
  DWORD Await(TransferObserver* observer, uint32_t count) {
    int quiet = 0;
    for (;;) {
      const DWORD result = WaitForSingleObject(event_, kTransferWaitMs);
      if (result == WAIT_OBJECT_0) {
        DWORD done = 0;
        if (!GetOverlappedResult(Handle(), &overlapped_, &done, FALSE)) throw HTTP_SocketException(GetLastError());
        return done;
      }
      if (result != WAIT_TIMEOUT) throw HTTP_SocketException(GetLastError());
      if (observer != nullptr) {
        if (!observer->OnProgress(count)) throw HTTP_Timeout();
      } else if (++quiet > kMaxQuietWaits) {
        throw HTTP_Timeout();
      }
    }
  }

  SOCKET& socket_;
  HANDLE event_ = nullptr;
  OVERLAPPED overlapped_;
};

}  // namespace

UpdateHttpClient::~UpdateHttpClient() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

void UpdateHttpClient::Connect(const char* host, uint16_t port) {
  const SOCKET s = socket(AF_INET_WIN, SOCK_STREAM_WIN, IPPROTO_TCP_WIN);
  if (s == INVALID_SOCKET) throw HTTP_SocketException(static_cast<uint32_t>(WSAGetLastError()));
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = s;
  const HOSTENT* entry = gethostbyname(host);
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    const int error = WSAGetLastError();
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    throw HTTP_SocketException(static_cast<uint32_t>(error));
  }
  SOCKADDR_IN to{};
  to.sin_family = AF_INET_WIN;
  to.sin_port = htons_win(port);
  std::memcpy(&to.sin_addr.s_addr, entry->h_addr_list[0], 4);
  if (connect(socket_, reinterpret_cast<const SOCKADDR*>(&to), sizeof to) != 0) {
    const int error = WSAGetLastError();
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    throw HTTP_SocketException(static_cast<uint32_t>(error));
  }
}

uint32_t UpdateHttpClient::Request(const char* host, const char* path, CFile* sink, char* header,
                                   uint32_t headerSize, int32_t* contentLength, uint16_t, TransferObserver* observer) {
  int32_t length = -1;
  if (contentLength != nullptr) *contentLength = -1;
  const char* method = sink != nullptr ? "GET" : "HEAD";
  std::vector<char> request(std::strlen(method) + std::strlen(host) + std::strlen(path) + sizeof kRequestFormat);
  std::snprintf(request.data(), request.size(), kRequestFormat, method, host, path);

  Exchange exchange(socket_);
  exchange.Send(request.data());

  // The header, a byte at a time, to its empty line.
  std::string received, line, status;
  bool haveStatus = false;
  for (;;) {
    char byte = 0;
    if (exchange.Read(&byte, 1, observer, 0) == 0) break;
    received += byte;
    const size_t n = received.size();
    if (n >= 2 && received[n - 2] == '\r' && received[n - 1] == '\n') {
      if (!haveStatus) {
        status = line;
        haveStatus = true;
      } else if (strncasecmp(line.c_str(), kContentLength, sizeof kContentLength - 1) == 0) {
        const size_t blank = line.rfind(' ');
        length = LeadingNumber(blank == std::string::npos ? line : line.substr(blank + 1));
        if (contentLength != nullptr) *contentLength = length;
      }
      line.clear();
    } else {
      line += byte;
    }
    if (n >= 4 && received.compare(n - 4, 4, "\r\n\r\n") == 0) break;
    if (n >= kMaxReplyHeader) throw HTTP_RequestFailure(status);
  }
  if (header != nullptr && headerSize > 0) {
    std::memset(header, 0, headerSize);
    std::memcpy(header, received.data(), std::min<size_t>(received.size(), headerSize));
  }
  const size_t blank = status.find(' ');
  if (LeadingNumber(blank == std::string::npos ? status : status.substr(blank + 1)) != kStatusOk)
    throw HTTP_RequestFailure(status);

  // A stop by the observer, here or after a chunk, ends the request
  // normally with the count so far (the caller sees a short body).
  if (observer != nullptr && !observer->OnBegin(0, length, length, 0)) return 0;
  uint32_t count = 0;
  if (sink != nullptr) {
    char chunk[kBodyChunk];
    for (;;) {
      const DWORD got = exchange.Read(chunk, sizeof chunk, observer, count);
      if (got == 0) break;
      try {
        sink->Write(chunk, got);
      } catch (const CFileException&) {
        throw HTTP_SocketException(ERROR_WRITE_FAULT_WIN);
      }
      count += got;
      if (observer != nullptr && !observer->OnProgress(count)) return count;
    }
    // The body ends where the server closes the connection; the content
    // length does not limit it.
    if (observer != nullptr) {
      exchange.ShutDown();
      observer->OnEnd(1);
    }
  }
  return count;
}
