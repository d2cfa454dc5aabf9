// Serving and asking other processes about windows; see
// cross_process_windows.h.
#include "platform/afx/windows/cross_process_windows.h"

#include <memory>
#include <mutex>
#include <set>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/window_handles.h"
#include "platform/afx/windows/wnd.h"
#include "platform/win32/processes/cross_process_messages.h"

namespace afx {

namespace {

namespace xproc = win32::xproc;

// Lets processes act on each other's top-level windows. Incoming requests reach Answer on the
// server's thread; outgoing calls fill in a request, and AskOwner swaps the local handle for the
// owner's before sending it. A remote handle has to be registered first, which RemoteFindWindow
// does. This mutex guards both the server pointer and the set of allowed messages, as they are
// used from different threads.
std::mutex g_mutex;
std::unique_ptr<xproc::Server> g_server;
// Starts empty, so posts from other processes are refused until AllowCrossProcessMessage names
// their message number; entries are never removed.
std::set<UINT> g_allowed;

bool Allowed(UINT message) {
  std::lock_guard lock(g_mutex);
  return g_allowed.count(message) != 0;
}

// Runs on the server's thread: only the handle table is read here; window
// calls go to the GUI thread.
int64_t Answer(const xproc::Request& request) {
  const HWND hWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.window));
  switch (request.kind) {
    case xproc::RequestKind::kFindWindow:
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(FindLocalTopLevel(request.title)));
    case xproc::RequestKind::kIsWindowVisible:
      return WindowShown(hWnd) ? 1 : 0;
    case xproc::RequestKind::kPostMessage:
      // A refused message answers 0, just like a post that failed, so the asker cannot tell the
      // two apart.
      if (!Allowed(request.message)) return 0;
      return PostQueuedMessage(hWnd, request.message, static_cast<WPARAM>(request.wparam),
                               static_cast<LPARAM>(request.lparam))
                 ? 1
                 : 0;
    case xproc::RequestKind::kShowWindow:
    case xproc::RequestKind::kBringToTop: {
      BOOL result = FALSE;
      // The lambda writes to result by reference, so this depends on the call returning only once
      // the lambda has run. The window is looked up inside it so that the pointer stays on the GUI
      // thread.
      RunOnGuiThread([&] {
        CWnd* window = LookUpWindow(hWnd);
        // Child windows are refused like unknown handles, and result stays FALSE.
        if (window == nullptr || window->GetParent() != nullptr) return;
        result = request.kind == xproc::RequestKind::kShowWindow
                     ? window->ShowWindow(static_cast<int>(request.wparam))
                     : window->BringWindowToTop();
      });
      return result;
    }
  }
  return 0;
}

xproc::Request MakeRequest(xproc::RequestKind kind) {
  xproc::Request request{};
  request.kind = kind;
  return request;
}

// Takes the request by value, so filling in the owner's handle leaves the caller's copy alone. An
// empty result means the handle is not a registered remote one, or that Ask gave no answer.
std::optional<int64_t> AskOwner(HWND hWnd, xproc::Request request) {
  const auto remote = LookUpRemoteWindow(hWnd);
  if (!remote) return std::nullopt;
  request.window = remote->handle;
  return xproc::Ask(remote->pid, request);
}

}  // namespace

// Can be called repeatedly: it makes the server once, starts it whenever it is not running, and
// makes a new one after a stop.
void EnsureCrossProcessServer() {
  std::lock_guard lock(g_mutex);
  if (g_server == nullptr) g_server = std::make_unique<xproc::Server>(Answer);
  if (!g_server->Running()) g_server->Start();
}

void StopCrossProcessServer() {
  std::unique_ptr<xproc::Server> server;
  {
    std::lock_guard lock(g_mutex);
    // Taken out under the lock but stopped after its release, because Answer may need the same
    // mutex in Allowed while the server is stopping. A second call finds null and does nothing.
    server = std::move(g_server);
  }
  if (server != nullptr) server->Stop();
}

void AllowCrossProcessMessage(UINT message) {
  std::lock_guard lock(g_mutex);
  g_allowed.insert(message);
}

HWND RemoteFindWindow(const char* title) {
  xproc::Request request = MakeRequest(xproc::RequestKind::kFindWindow);
  request.title = title;
  for (pid_t pid : xproc::WindowProcesses()) {
    const auto handle = xproc::Ask(pid, request);
    // The first process with a non-zero answer wins; silent ones are passed over. The number means
    // something only in its own process, so it is stored with the pid and the caller gets a
    // registered handle instead.
    if (handle && *handle != 0) return RegisterRemoteWindow({pid, static_cast<uint64_t>(*handle)});
  }
  return nullptr;
}

BOOL RemotePostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  xproc::Request request = MakeRequest(xproc::RequestKind::kPostMessage);
  request.message = message;
  request.wparam = wParam;
  request.lparam = lParam;
  const auto result = AskOwner(hWnd, request);
  // FALSE covers an unregistered handle, no answer and an answer of 0 alike.
  return result && *result != 0 ? TRUE : FALSE;
}

BOOL RemoteShowWindow(HWND hWnd, int command) {
  xproc::Request request = MakeRequest(xproc::RequestKind::kShowWindow);
  // Answer casts this back to int, so SW_MINIMIZE arrives as 6 again.
  request.wparam = static_cast<uint64_t>(command);
  const auto result = AskOwner(hWnd, request);
  return result && *result != 0 ? TRUE : FALSE;
}

BOOL RemoteBringToTop(HWND hWnd) {
  const auto result = AskOwner(hWnd, MakeRequest(xproc::RequestKind::kBringToTop));
  return result && *result != 0 ? TRUE : FALSE;
}

// Answered on the owner's server thread without a trip to its GUI thread, unlike showing or
// raising a window.
BOOL RemoteIsWindowVisible(HWND hWnd) {
  const auto result = AskOwner(hWnd, MakeRequest(xproc::RequestKind::kIsWindowVisible));
  return result && *result != 0 ? TRUE : FALSE;
}

}  // namespace afx
