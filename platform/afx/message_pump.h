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

#include <functional>

#include "platform/afx/afx_types.h"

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
// a worker blocked in SendMessage can finish.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// The application's filter, called for every message taken from the queue
// before it is dispatched (ProcessMessageFilter); true consumes the message.
using MessageFilter = std::function<bool(MSG* msg)>;
void SetMessageFilter(MessageFilter filter);
// Runs the filter on a message built from an input event (mouse).
bool FilterMessage(MSG* msg);

}  // namespace afx
