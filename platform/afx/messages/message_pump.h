// The GUI thread's message queue: posted messages, sends from other
// threads, the message filter of the application, and waits that keep
// serving messages.
//
// Posted messages are queued as Qt events to one dispatcher object on the
// GUI thread and delivered in order, inside whatever event loop runs there
// (a modal dialog's loop, a nested one). A SendMessage from another thread
// queues the same way and blocks the sender until the GUI thread has run
// the handler; when the window is gone, or the queue is torn down before
// delivery, the sender is released with 0.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/afx/windows/afx_types.h"

class QEventLoop;

namespace afx {

// Whether the calling thread is the GUI thread (that of the QApplication).
bool IsGuiThread();

// Queues a message for a local window; false without a GUI thread.
bool PostQueuedMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                       std::function<bool()> stillWanted = nullptr);
// Delivers a message to a local window: directly on the GUI thread, else
// through the queue, waiting for the result.
LRESULT SendToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a function on the GUI thread and waits for it (a direct call when
// already there). Used where a worker thread calls a window function.
void RunOnGuiThread(const std::function<void()>& fn);

// Handles messages on the GUI thread until done() answers true or the time
// (ms, real time) runs out; true when done. A join at exit uses it so that
// a worker blocked in SendMessage can finish. Between looks the thread
// counts as idle on the one clock, so virtual time moves meanwhile.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
// The time of a PumpUntil that ends only once done() answers true.
constexpr int kNoTimeLimit = -1;

// Handles the GUI thread's messages while it waits on the one clock, until
// done() answers true (true) or the clock reaches `deadlineNs` (false). It
// waits on the clock whenever nothing is queued for the GUI thread, so on
// virtual time the clock moves on to the next deadline of any participant
// (a window timer, a Win32 wait, a driver timer) and the run is the same on
// every run.
bool PumpOnClockUntil(const std::function<bool()>& done, uint64_t deadlineNs);

// Tells a GUI thread waiting on the clock that work was queued for it.
void NoteGuiThreadWork();

// The loop of a modal window (a dialog, a message box, a tracked menu): it
// handles the GUI thread's messages until Exit(). On virtual time it waits
// on the one clock between messages (PumpOnClockUntil), so that time moves
// on while the window is up; on real time it is Qt's own loop. An Exit()
// before Run() makes Run() return at once.
class ModalLoop {
 public:
  ModalLoop() = default;
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;
  void Run();
  void Exit();
  bool Running() const { return running_; }

 private:
  QEventLoop* qtLoop_ = nullptr;
  bool running_ = false;
  bool exited_ = false;
};

// The application's filter, called for every message taken from the queue
// before it is dispatched (ProcessMessageFilter); true consumes the message.
using MessageFilter = std::function<bool(MSG* msg)>;
void SetMessageFilter(MessageFilter filter);
// Runs the filter on a message built from an input event (mouse).
bool FilterMessage(MSG* msg);

}  // namespace afx
