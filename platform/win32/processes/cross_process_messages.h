// The path by which one process finds another's top-level window by title
// and sends it a request (FindWindow, ShowWindow, BringWindowToTop,
// IsWindowVisible and PostMessage across processes).
//
// Each process that has windows serves a Unix socket "window-<pid>.sock" in
// the folder of its machine (its desktop) inside the user's runtime folder
// (files/user_runtime_folder.h): "machine-<16 hex digits>" named for the
// machine root (the registry database's folder), so that a process finds
// only the windows of its own machine. Both folders are created with mode
// 0700 and refused when they belong to another user, are reachable by
// others or are symbolic links; a server that cannot start says why on its
// standard error. The
// server takes one request per connection and refuses any peer whose user
// id (SO_PEERCRED) is not its own, so only a process of the same user can
// find, show or post to its windows.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win32::xproc {

enum class RequestKind : uint32_t {
  kFindWindow = 1,      // title -> window value or 0
  kShowWindow = 2,      // window, command (wparam) -> previous visibility
  kBringToTop = 3,      // window -> 1 or 0
  kIsWindowVisible = 4, // window -> 1 or 0
  kPostMessage = 5,     // window, message, wparam, lparam -> 1 or 0
};

inline constexpr uint32_t kRequestMagic = 0x54575831;  // "TWX1"
inline constexpr size_t kMaxTitle = 256;

// The request as it travels on the socket.
struct WireRequest {
  uint32_t magic;
  RequestKind kind;
  uint64_t window;
  uint32_t message;
  uint32_t reserved;
  uint64_t wparam;
  int64_t lparam;
  char title[kMaxTitle];  // NUL-terminated
};
static_assert(sizeof(WireRequest) == 40 + kMaxTitle);
static_assert(offsetof(WireRequest, window) == 8);
static_assert(offsetof(WireRequest, wparam) == 24);
static_assert(offsetof(WireRequest, title) == 40);

struct Request {
  RequestKind kind;
  uint64_t window = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  std::string title;
};

// Answers a request from another process; runs on the server's own thread.
using Handler = std::function<int64_t(const Request&)>;

// The per-user folder, created when missing; empty when it cannot be made
// safe (another owner, open to others, a symbolic link), with the reason in
// `why` when asked.
std::string UserFolder(std::string* why = nullptr);

// This machine's folder inside it, made safe in the same way.
std::string MachineFolder(std::string* why = nullptr);

// This process's server. Start creates the socket and its thread; Stop
// (also run by the destructor) closes the socket and joins the thread.
class Server {
 public:
  explicit Server(Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Start();
  void Stop();
  bool Running() const;
  std::string SocketPath() const;

  // Serves one connected socket: checks the peer's user id, reads one
  // request, answers it, closes the socket. Returns false when the peer was
  // refused or the request was malformed.
  bool ServeConnection(int fd);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether the peer of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);

// A request to one process; nullopt when it cannot be reached or refuses.
std::optional<int64_t> Ask(pid_t pid, const Request& request);

// The processes of this user and machine that serve windows, other than
// this one.
std::vector<pid_t> WindowProcesses();

}  // namespace win32::xproc
