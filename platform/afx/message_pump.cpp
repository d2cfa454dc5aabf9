// The dispatcher object of the GUI thread; see message_pump.h.
#include "platform/afx/message_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>
#include <future>
#include <mutex>

#include "platform/afx/window_handles.h"
#include "platform/afx/wnd.h"

namespace afx {

namespace {

// Carries window messages and function calls to the GUI thread through Qt's event queue. Each
// queued request is a custom event posted to the application's Dispatcher, whose event() runs on
// the GUI thread and, for messages, finds the window and calls its WindowProc. Posted messages
// pass the filter and give nothing back, while sends and calls hold a promise on which the caller
// blocks. Sends and calls made on the GUI thread itself skip the queue and run directly.
const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSentMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage : QEvent {
  PostedMessage(const MSG& m, std::function<bool()> wanted)
      : QEvent(kPostedMessageEvent), msg(m), stillWanted(std::move(wanted)) {}
  MSG msg;
  std::function<bool()> stillWanted;
};

// A send or a call from another thread; the waiter is released when the
// event is handled or, undelivered, destroyed.
struct WaitedEvent : QEvent {
  explicit WaitedEvent(QEvent::Type type) : QEvent(type) {}
  // Qt deletes a posted event after delivering it or when dropping it, so this runs either way;
  // the 0 counts only if no handler has answered yet.
  ~WaitedEvent() override { Release(0); }
  void Release(LRESULT value) {
    // A promise throws on a second value, and the destructor calls this again after a normal
    // delivery.
    if (!released) {
      released = true;
      result.set_value(value);
    }
  }
  std::promise<LRESULT> result;
  bool released = false;
};

struct SentMessage : WaitedEvent {
  SentMessage(HWND h, UINT m, WPARAM w, LPARAM l)
      : WaitedEvent(kSentMessageEvent), hwnd(h), message(m), wParam(w), lParam(l) {}
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct CallEvent : WaitedEvent {
  explicit CallEvent(const std::function<void()>& f) : WaitedEvent(kCallEvent), fn(f) {}
  std::function<void()> fn;
};

std::mutex g_filterMutex;
MessageFilter g_filter;

LRESULT Deliver(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* window = LookUpWindow(hWnd);
  return window == nullptr ? 0 : window->WindowProc(message, wParam, lParam);
}

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kPostedMessageEvent) {
      auto* posted = static_cast<PostedMessage*>(e);
      if (posted->stillWanted && !posted->stillWanted()) return true;
      // The window existed when the message was queued but may have been destroyed since; the
      // filter is not asked about such a message.
      if (LookUpWindow(posted->msg.hwnd) == nullptr) return true;
      // The filter gets the queued MSG itself, so changes it makes reach Deliver below.
      if (FilterMessage(&posted->msg)) return true;
      Deliver(posted->msg.hwnd, posted->msg.message, posted->msg.wParam, posted->msg.lParam);
      return true;
    }
    if (e->type() == kSentMessageEvent) {
      auto* sent = static_cast<SentMessage*>(e);
      sent->Release(Deliver(sent->hwnd, sent->message, sent->wParam, sent->lParam));
      return true;
    }
    if (e->type() == kCallEvent) {
      auto* call = static_cast<CallEvent*>(e);
      call->fn();
      call->Release(0);
      return true;
    }
    return QObject::event(e);
  }
};

// The dispatcher lives as long as the application object; it is made on
// first use and moved to the GUI thread.
Dispatcher* dispatcher() {
  static std::mutex mutex;
  // Becomes null when the application deletes its child, so a later application object gets a new
  // dispatcher.
  static QPointer<Dispatcher> instance;
  std::lock_guard lock(mutex);
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return nullptr;
  if (instance.isNull()) {
    instance = new Dispatcher;
    // Qt does not move an object that has a parent to another thread, so the move comes before
    // setParent.
    instance->moveToThread(app->thread());
    instance->setParent(app);
  }
  return instance.data();
}

}  // namespace

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool PostQueuedMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                       std::function<bool()> stillWanted) {
  Dispatcher* d = dispatcher();
  if (d == nullptr || LookUpWindow(hWnd) == nullptr) return false;
  MSG msg{hWnd, message, wParam, lParam, 0, {0, 0}};
  QCoreApplication::postEvent(d, new PostedMessage(msg, std::move(stillWanted)));
  return true;
}

LRESULT SendToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsGuiThread() || QCoreApplication::instance() == nullptr) return Deliver(hWnd, message, wParam, lParam);
  Dispatcher* d = dispatcher();
  if (d == nullptr || LookUpWindow(hWnd) == nullptr) return 0;
  auto* event = new SentMessage(hWnd, message, wParam, lParam);
  // Taken before posting: from then on the queue owns the event, and the GUI thread may already
  // have deleted it.
  std::future<LRESULT> result = event->result.get_future();
  QCoreApplication::postEvent(d, event);
  return result.get();
}

void RunOnGuiThread(const std::function<void()>& fn) {
  if (IsGuiThread()) {
    fn();
    return;
  }
  Dispatcher* d = dispatcher();
  if (d == nullptr) return;
  auto* event = new CallEvent(fn);
  std::future<LRESULT> done = event->result.get_future();
  QCoreApplication::postEvent(d, event);
  done.wait();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The condition is tested before the deadline, so a timeout of 0 still answers true if it
  // already holds. Off the GUI thread the loop only sleeps and tests again.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    if (IsGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::usleep(500);
  }
  return true;
}

void SetMessageFilter(MessageFilter filter) {
  std::lock_guard lock(g_filterMutex);
  g_filter = std::move(filter);
}

bool FilterMessage(MSG* msg) {
  MessageFilter filter;
  {
    // The lock covers only the copy, so a filter may call SetMessageFilter without deadlocking on
    // the mutex.
    std::lock_guard lock(g_filterMutex);
    filter = g_filter;
  }
  return filter ? filter(msg) : false;
}

}  // namespace afx
