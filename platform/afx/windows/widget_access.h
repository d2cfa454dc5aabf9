// How the framework reads and writes a widget's window text, and the widget
// property that carries its window handle.
#pragma once

#include <QWidget>
#include <string>

#include "platform/afx/windows/afx_types.h"

namespace afx {

inline constexpr char kHandleProperty[] = "afxWindowHandle";

// Top-level windows: the title; labels, buttons, edits: their text; group
// boxes: their title.
void SetWidgetText(QWidget* widget, const std::string& text);
std::string WidgetText(const QWidget* widget);

// A widget that answers some messages of its window itself: a control
// whose state lives with the window (a list box's strings), so that the
// window answers them whichever CWnd object holds the handle. The window's
// default handling offers it every message it does not handle; true when
// the widget took the message, with its result.
class MessageWidget {
 public:
  virtual ~MessageWidget() = default;
  virtual bool WidgetMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
};

}  // namespace afx
