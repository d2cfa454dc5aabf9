// Per-user window server and client over Unix sockets; see
// cross_process_messages.h.
#include "platform/win32/processes/cross_process_messages.h"

#include "platform/win32/files/user_runtime_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/win32/files/drives.h"

namespace win32::xproc {

namespace {

// Carries requests between processes of one user over Unix stream sockets, one fixed-size request
// and one int64_t answer per connection. Both sides derive a socket's path from the machine folder
// and the serving process's id, so no list of servers is kept: WindowProcesses reads the ids back
// from the file names, and Ask connects to one of them. A started server has one thread that polls
// the listening socket and a wake pipe and serves accepted connections one after another. Start
// and Stop are serialised by the mutex in State, and a byte in the pipe is how Stop ends the
// thread.
constexpr int kIoTimeoutMs = 2000;
constexpr const char kSocketPrefix[] = "window-";
constexpr const char kSocketSuffix[] = ".sock";

std::string SocketPathOf(const std::string& folder, pid_t pid) {
  return folder + "/" + kSocketPrefix + std::to_string(pid) + kSocketSuffix;
}

// A signal restarts the full wait. Only the events asked for count as success, so a wake-up that
// carries nothing but an error flag is a failure, like a timeout.
bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  int r;
  do r = poll(&p, 1, kIoTimeoutMs);
  while (r < 0 && errno == EINTR);
  return r == 1 && (p.revents & events) != 0;
}

// The time limit applies to each wait, not to the whole transfer: every piece that arrives starts
// a new one. An end of stream before `size` bytes is a failure, so a caller never uses a partly
// filled object.
bool ReadAll(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    if (!WaitFor(fd, POLLIN)) return false;
    ssize_t n = read(fd, bytes, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT)) return false;
    // Without MSG_NOSIGNAL, a peer that has already closed its end would raise SIGPIPE, which by
    // default ends the process; this way send just fails.
    ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The terminating NUL must fit too, so a path exactly as long as sun_path is refused rather than
  // cut to another name.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

namespace {

// The folder made when missing, or empty when it is not a private folder
// of this user (another owner, open to others, a symbolic link).
std::string PrivateFolder(const std::string& folder) {
  // An existing entry is no error here; the checks below decide whether it may be used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails S_ISDIR even when it points to a
  // folder.
  if (lstat(folder.c_str(), &st) != 0) return {};
  // The mask 077 covers the group and other bits: 0700 passes, 0750 does not.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) return {};
  return folder;
}

// The machine's name among the folders: FNV-1a of its root's real path, so
// that two spellings of one root meet and no root's text reaches a path.
std::string MachineName() {
  std::string root = MachineRootFolder();
  if (root.empty()) return "none";
  // When the path cannot be resolved, the root is hashed as it was spelled.
  if (char* real = realpath(root.c_str(), nullptr)) {
    root = real;
    std::free(real);
  }
  // The 64-bit product wraps, as FNV-1a intends. Changing the hash moves the folder, and processes
  // using the old and the new form would no longer find each other.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char c : root) hash = (hash ^ c) * 0x100000001B3ull;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

// An empty problem text means success, so `why` is overwritten in both cases and ends up empty
// when the folder is usable.
std::string UserFolder(std::string* why) {
  const std::string folder = UserRuntimeFolderPath();
  const std::string problem = PrepareUserRuntimeFolder(folder);
  if (why != nullptr) *why = problem;
  return problem.empty() ? folder : std::string();
}

std::string MachineFolder(std::string* why) {
  const std::string user = UserFolder(why);
  if (user.empty()) return {};
  const std::string folder = PrivateFolder(user + "/machine-" + MachineName());
  // UserFolder has succeeded by now and left `why` empty, and PrivateFolder gives no reason, so
  // the text is made here.
  if (folder.empty() && why != nullptr) *why = "the machine's folder in " + user + " is not a private folder of this user";
  return folder;
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == getuid();
}

// listenFd and wakePipe are set before the thread starts and closed only after it is joined, so
// the thread reads them without the mutex. `running` is atomic because Running reads it without
// the lock. `path` keeps its value after Stop.
struct Server::State {
  Handler handler;
  std::string path;
  int listenFd = -1;
  int wakePipe[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> running{false};
  std::mutex mutex;
};

Server::Server(Handler handler) : state_(std::make_unique<State>()) {
  state_->handler = std::move(handler);
}

Server::~Server() { Stop(); }

bool Server::Running() const { return state_->running; }
std::string Server::SocketPath() const { return state_->path; }

bool Server::Start() {
  std::lock_guard lock(state_->mutex);
  if (state_->running) return true;
  std::string why;
  const std::string folder = MachineFolder(&why);
  if (folder.empty()) {
    // Said once per process: other programs cannot reach its windows.
    static std::once_flag told;
    std::call_once(told, [&] { std::fprintf(stderr, "window service: %s\n", why.c_str()); });
    return false;
  }
  const std::string path = SocketPathOf(folder, getpid());
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // bind fails on a name that already exists, even when nobody listens on it.
  unlink(path.c_str());  // a socket left by an earlier process of this id
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      pipe2(state_->wakePipe, O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  chmod(path.c_str(), 0600);
  state_->listenFd = fd;
  state_->path = path;
  state_->running = true;
  state_->thread = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{state_->listenFd, POLLIN, 0}, {state_->wakePipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The wake pipe is looked at first, so a stop goes ahead of clients still waiting to be
      // accepted.
      if (fds[1].revents != 0) break;
      if (fds[0].revents & POLLIN) {
        int client = accept4(state_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) ServeConnection(client);
      }
    }
  });
  return true;
}

// The order matters: wake the thread, join it, and only then close the descriptors it polls. A
// request being served is finished first. It must not be called from the handler, which runs on
// the very thread joined here. A second call, such as the destructor's, finds `running` false and
// does nothing.
void Server::Stop() {
  std::lock_guard lock(state_->mutex);
  if (!state_->running) return;
  const char wake = 1;
  (void)!write(state_->wakePipe[1], &wake, 1);
  state_->thread.join();
  close(state_->listenFd);
  close(state_->wakePipe[0]);
  close(state_->wakePipe[1]);
  unlink(state_->path.c_str());
  state_->listenFd = state_->wakePipe[0] = state_->wakePipe[1] = -1;
  state_->running = false;
}

bool Server::ServeConnection(int fd) {
  bool served = false;
  WireRequest wire{};
  // The tests run from left to right: the peer's user is checked before a byte is read, and the
  // title must hold a NUL before it is turned into a string below.
  if (PeerIsSameUser(fd) && ReadAll(fd, &wire, sizeof wire) && wire.magic == kRequestMagic &&
      std::memchr(wire.title, '\0', sizeof wire.title) != nullptr) {
    Request request{wire.kind, wire.window, wire.message, wire.wparam, wire.lparam, wire.title};
    const int64_t result = state_->handler ? state_->handler(request) : 0;
    // The handler has run by now, so false can also mean that only the answer could not be
    // delivered.
    served = WriteAll(fd, &result, sizeof result);
  }
  close(fd);
  return served;
}

// The longest title is 255 characters, since the NUL must fit in kMaxTitle. An empty result does
// not prove that the request had no effect: a handler that takes longer than kIoTimeoutMs still
// runs, but its answer is no longer awaited.
std::optional<int64_t> Ask(pid_t pid, const Request& request) {
  const std::string folder = MachineFolder();
  if (folder.empty() || request.title.size() >= kMaxTitle) return std::nullopt;
  const std::string path = SocketPathOf(folder, pid);
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return std::nullopt;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<int64_t> result;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    WireRequest wire{};
    wire.magic = kRequestMagic;
    wire.kind = request.kind;
    wire.window = request.window;
    wire.message = request.message;
    wire.wparam = request.wparam;
    wire.lparam = request.lparam;
    std::memcpy(wire.title, request.title.c_str(), request.title.size() + 1);
    int64_t answer = 0;
    if (WriteAll(fd, &wire, sizeof wire) && ReadAll(fd, &answer, sizeof answer)) result = answer;
  } else if (errno == ECONNREFUSED && kill(pid, 0) != 0 && errno == ESRCH) {
    unlink(path.c_str());  // the socket of a process that has ended
  }
  close(fd);
  return result;
}

// Goes by file names alone and connects to nobody, so the list can hold processes that have ended;
// Ask fails for those.
std::vector<pid_t> WindowProcesses() {
  std::vector<pid_t> pids;
  const std::string folder = MachineFolder();
  if (folder.empty()) return pids;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return pids;
  const size_t prefix = std::strlen(kSocketPrefix), suffix = std::strlen(kSocketSuffix);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // At least one character must stand between prefix and suffix, which also keeps the
    // subtractions from wrapping. "window-1234.sock" has 16 characters; less 7 and 5, the 4 digits
    // "1234" remain.
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kSocketPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSocketSuffix) != 0)
      continue;
    const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
    if (pid != getpid()) pids.push_back(pid);
  }
  closedir(dir);
  return pids;
}

}  // namespace win32::xproc
