// The notification-area icons over QSystemTrayIcon; see shell_notify_icon.h.
#include "platform/afx/desktop/shell_notify_icon.h"

#include <QSystemTrayIcon>
#include <map>
#include <mutex>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/afx/windows/wnd.h"

namespace {

// Qt's tray: one QSystemTrayIcon per (window, id).
class QtTrayHost : public afx::TrayHost {
 public:
  // The lambda fills result by reference, so the icon work has to be finished on the GUI thread
  // before this returns.
  BOOL Apply(DWORD message, const NOTIFYICONDATAA& data) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return FALSE;
    BOOL result = FALSE;
    afx::RunOnGuiThread([&] { result = ApplyOnGuiThread(message, data); });
    return result;
  }

  BOOL IconRect(HWND window, UINT id, RECT* out) override {
    BOOL found = FALSE;
    afx::RunOnGuiThread([&] {
      auto it = icons_.find(std::make_pair(reinterpret_cast<uintptr_t>(window), id));
      if (it == icons_.end() || !it->second->isVisible()) return;
      // QRect's right() and bottom() name the last pixel inside, while a RECT's edges lie one past
      // it: an icon at left 1000, 16 wide, has right() 1015 and gives 1016. An empty geometry
      // counts as an unknown place and leaves out unwritten.
      const QRect at = it->second->geometry();
      if (at.isEmpty()) return;
      *out = RECT{at.left(), at.top(), at.right() + 1, at.bottom() + 1};
      found = TRUE;
    });
    return found;
  }

 private:
  BOOL ApplyOnGuiThread(DWORD message, const NOTIFYICONDATAA& data) {
    const auto key = std::make_pair(reinterpret_cast<uintptr_t>(data.hWnd), data.uID);
    auto it = icons_.find(key);
    // Deletion is settled first, so below this block only NIM_ADD and NIM_MODIFY remain.
    if (message == NIM_DELETE) {
      if (it == icons_.end()) return FALSE;
      delete it->second;
      icons_.erase(it);
      return TRUE;
    }
    // Refuses an add whose key exists (true == true) and a modify whose key does not (false ==
    // false). Past this line it->second is valid for a modify.
    if ((message == NIM_ADD) == (it != icons_.end())) return FALSE;
    QSystemTrayIcon* icon = message == NIM_ADD ? new QSystemTrayIcon : it->second;
    if (message == NIM_ADD) {
      icons_[key] = icon;
      // Copied out because data refers to the caller's record, which need not outlive this call,
      // while the lambda runs at later clicks.
      const HWND window = data.hWnd;
      const UINT id = data.uID;
      const UINT callback = data.uCallbackMessage;
      QObject::connect(icon, &QSystemTrayIcon::activated, icon, [window, id, callback](QSystemTrayIcon::ActivationReason why) {
        const UINT mouse = why == QSystemTrayIcon::Context       ? WM_RBUTTONDOWN
                           : why == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                                                 : WM_LBUTTONDOWN;
        // Qt reports no moves over the icon; the pointer that clicked it
        // was over it, as Windows tells before every click.
        SendMessageA(window, callback, id, static_cast<LPARAM>(WM_MOUSEMOVE));
        SendMessageA(window, callback, id, static_cast<LPARAM>(mouse));
      });
    }
    // Only flagged fields are applied, so a modify with NIF_TIP alone keeps the picture.
    if (data.uFlags & NIF_ICON) icon->setIcon(QIcon(QPixmap::fromImage(afx::IconImage(data.hIcon))));
    if (data.uFlags & NIF_TIP) icon->setToolTip(QString::fromLocal8Bit(data.szTip));
    icon->show();
    return TRUE;
  }

  // Owns the icons through raw pointers, so an entry may be erased only after its icon is deleted.
  // It is touched only inside RunOnGuiThread, hence no lock.
  std::map<std::pair<uintptr_t, UINT>, QSystemTrayIcon*> icons_;
};

// Guards the g_host pointer alone, not the calls made on the host.
std::mutex g_mutex;
afx::TrayHost* g_host = nullptr;

afx::TrayHost& DefaultHost() {
  // Never deleted, so no static destructor tears down the icons at exit.
  static QtTrayHost* host = new QtTrayHost;
  return *host;
}

}  // namespace

namespace afx {

void SetTrayHost(TrayHost* host) {
  std::lock_guard lock(g_mutex);
  g_host = host;
}

BOOL TrayIconRect(HWND window, UINT id, RECT* out) {
  if (out == nullptr) return FALSE;
  TrayHost* host;
  {
    // The lock ends before the host is called: the mutex is not recursive, and a host whose work
    // leads back to these functions would otherwise block on it.
    std::lock_guard lock(g_mutex);
    host = g_host != nullptr ? g_host : &DefaultHost();
  }
  return host->IconRect(window, id, out);
}

}  // namespace afx

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
  // NIM_DELETE is the highest message, 2, so a value such as 7 stops here and a host sees only 0
  // to 2.
  if (data == nullptr || message > NIM_DELETE) return FALSE;
  afx::TrayHost* host;
  {
    std::lock_guard lock(g_mutex);
    host = g_host != nullptr ? g_host : &DefaultHost();
  }
  return host->Apply(message, *data);
}
