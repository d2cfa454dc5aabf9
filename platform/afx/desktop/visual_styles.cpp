// The desktop's drawing style; see visual_styles.h.
#include "platform/afx/desktop/visual_styles.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <vector>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/widget_access.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/afx/windows/wnd.h"

namespace afx {

namespace {

std::atomic<bool> g_visualStyles{true};

}  // namespace

bool VisualStylesOn() { return g_visualStyles.load(); }

void SetVisualStyles(bool on) {
  if (g_visualStyles.exchange(on) == on) return;
  RunOnGuiThread([] {
    // The handles first: a window's answer may create or destroy others.
    std::vector<HWND> windows;
    for (QWidget* widget : QApplication::allWidgets()) {
      const QVariant handle = widget->property(kHandleProperty);
      if (handle.isValid()) windows.push_back(reinterpret_cast<HWND>(handle.value<qulonglong>()));
    }
    for (HWND window : windows)
      if (IsWindow(window)) ::SendMessageA(window, WM_THEMECHANGED, 0, 0);
  });
}

}  // namespace afx
