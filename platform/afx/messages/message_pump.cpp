// The dispatcher object of the GUI thread; see message_pump.h.
#include "platform/afx/messages/message_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QEvent>
#include <QThread>
#include <atomic>
#include <future>
#include <mutex>

#include "platform/afx/windows/window_handles.h"
#include "platform/afx/windows/wnd.h"
#include "platform/kernel/clock/clock.h"

namespace afx {

namespace {

// Carries messages, sends and calls to the GUI thread as three kinds of Qt event, received by one
// Dispatcher object. A post returns at once; a send or call from another thread blocks on a future
// that the event's promise fulfils. Queueing also sets g_guiWork and notifies the clock, so that a
// GUI thread waiting on the clock wakes up for it. PumpUntil, PumpOnClockUntil and ModalLoop are
// the waits during which the GUI thread serves this queue.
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
  ~WaitedEvent() override { Release(0); }
  // A promise takes one value, and a second set_value() throws. The flag turns the destructor's
  // Release(0) into a no-op once the event was handled, so the handler's result stands.
  void Release(LRESULT value) {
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
// Work queued for the GUI thread since it last looked (PumpOnClockUntil).
std::atomic<bool> g_guiWork{false};

// Queues an event for the GUI thread's dispatcher and wakes a clock wait.
void QueueForGuiThread(QObject* receiver, QEvent* event) {
  // Posted before the note, so that a GUI thread woken by it already finds the event. Qt owns the
  // event from here on and deletes it after delivery.
  QCoreApplication::postEvent(receiver, event);
  NoteGuiThreadWork();
}

LRESULT Deliver(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* window = LookUpWindow(hWnd);
  return window == nullptr ? 0 : window->WindowProc(message, wParam, lParam);
}

class Dispatcher : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kPostedMessageEvent) {
      auto* posted = static_cast<PostedMessage*>(e);
      // Asked at delivery, not when posting: the post may have lost its purpose, or its window,
      // while it was queued.
      if (posted->stillWanted && !posted->stillWanted()) return true;
      if (LookUpWindow(posted->msg.hwnd) == nullptr) return true;
      // The filter gets a pointer to the queued message, so what it changes there is what
      // Deliver() passes on.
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
  static QPointer<Dispatcher> instance;
  std::lock_guard lock(mutex);
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return nullptr;
  if (instance.isNull()) {
    instance = new Dispatcher;
    // moveToThread() refuses an object that has a parent, so the parent is set after the move. As
    // a child the dispatcher is deleted with the application; the QPointer then reads null and a
    // later application gets a new one.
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
  QueueForGuiThread(d, new PostedMessage(msg, std::move(stillWanted)));
  return true;
}

LRESULT SendToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without an application object there is no queue, so the message is delivered on the calling
  // thread.
  if (IsGuiThread() || QCoreApplication::instance() == nullptr) return Deliver(hWnd, message, wParam, lParam);
  Dispatcher* d = dispatcher();
  if (d == nullptr || LookUpWindow(hWnd) == nullptr) return 0;
  auto* event = new SentMessage(hWnd, message, wParam, lParam);
  // Taken before queueing: once posted, the event may be handled and deleted by the GUI thread at
  // any moment.
  std::future<LRESULT> result = event->result.get_future();
  QueueForGuiThread(d, event);
  kernel::Clock::IdleScope waitingForTheGuiThread;
  return result.get();
}

// Without an application object fn is not run. The wait also ends when the event is destroyed
// undelivered, so a return does not prove that fn ran.
void RunOnGuiThread(const std::function<void()>& fn) {
  if (IsGuiThread()) {
    fn();
    return;
  }
  Dispatcher* d = dispatcher();
  if (d == nullptr) return;
  auto* event = new CallEvent(fn);
  std::future<LRESULT> done = event->result.get_future();
  QueueForGuiThread(d, event);
  kernel::Clock::IdleScope waitingForTheGuiThread;
  done.wait();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    // Checked after done(), so a condition already met gives true even with a timeout of 0.
    if (deadline.hasExpired()) return false;
    if (IsGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    kernel::Clock::IdleScope outsideTheClock;
    QThread::usleep(500);
  }
  return true;
}

void NoteGuiThreadWork() {
  g_guiWork = true;
  kernel::Clock::Get().Notify();
}

bool PumpOnClockUntil(const std::function<bool()>& done, uint64_t deadlineNs) {
  kernel::Clock& clock = kernel::Clock::Get();
  // On real time the thread also looks every few milliseconds, for what
  // the display queues without telling the clock.
  constexpr kernel::Clock::Time kRealTimeLook = 10 * kernel::Clock::kMillisecond;
  for (;;) {
    // Cleared before the queue is served: work queued from here on sets it again and ends the wait
    // below at once. Clearing it later could lose such a note.
    g_guiWork = false;
    if (IsGuiThread()) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    if (done()) return true;
    const kernel::Clock::Time now = clock.Now();
    if (now >= deadlineNs) return false;
    kernel::Clock::Time until = deadlineNs;
    // With 25 ms left on real time the waits last 10, 10 and 5 ms. The subtraction cannot wrap, as
    // now is below the deadline here.
    if (clock.Mode() == kernel::ClockMode::Real && deadlineNs - now > kRealTimeLook) until = now + kRealTimeLook;
    clock.WaitUntil(until, [] { return g_guiWork.load(); });
  }
}

void ModalLoop::Run() {
  // exited_ is not cleared here or in Exit(), so a ModalLoop object serves for one run.
  running_ = true;
  if (kernel::Clock::Get().Mode() == kernel::ClockMode::Virtual) {
    PumpOnClockUntil([this] { return exited_; }, kernel::Clock::kForever);
  } else {
    QEventLoop loop;
    qtLoop_ = &loop;
    while (!exited_) loop.exec();
    qtLoop_ = nullptr;
  }
  running_ = false;
}

void ModalLoop::Exit() {
  // Set before either wake-up, so that whichever loop is running finds it true when it looks
  // again.
  exited_ = true;
  if (qtLoop_ != nullptr) qtLoop_->exit();
  NoteGuiThreadWork();
}

void SetMessageFilter(MessageFilter filter) {
  std::lock_guard lock(g_filterMutex);
  g_filter = std::move(filter);
}

bool FilterMessage(MSG* msg) {
  MessageFilter filter;
  {
    std::lock_guard lock(g_filterMutex);
    // Copied under the lock but called outside it, so a filter may itself set a new filter or
    // handle further messages without deadlocking on the mutex.
    filter = g_filter;
  }
  return filter ? filter(msg) : false;
}

}  // namespace afx
