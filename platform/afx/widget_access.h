// How the framework reads and writes a widget's window text, and the widget
// property that carries its window handle.
#pragma once

#include <QWidget>
#include <string>

namespace afx {

inline constexpr char kHandleProperty[] = "afxWindowHandle";

// Top-level windows: the title; labels, buttons, edits: their text; group
// boxes: their title.
void SetWidgetText(QWidget* widget, const std::string& text);
std::string WidgetText(const QWidget* widget);

}  // namespace afx
