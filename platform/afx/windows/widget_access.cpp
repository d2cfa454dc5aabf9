// Window text of the widget kinds the framework creates; see widget_access.h.
#include "platform/afx/windows/widget_access.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace afx {

namespace {
constexpr char kWindowTextProperty[] = "afxWindowText";
}  // namespace

// The window test comes first, so a label or edit shown as a top-level window gets a title, not a
// new text. WidgetText tests the kinds in the same order; a kind added to one chain must be added
// to the other, or the text is read from a place it was never written to.
void SetWidgetText(QWidget* widget, const std::string& text) {
  // Converting from c_str() ends the text at the first NUL byte.
  const QString value = QString::fromLocal8Bit(text.c_str());
  if (widget->isWindow()) widget->setWindowTitle(value);
  else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setTextFormat(Qt::PlainText);  // never markup
    label->setText(value);
  }
  else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(value);
  else if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(value);
  else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(value);
  else widget->setProperty(kWindowTextProperty, value);  // a window that paints itself
}

std::string WidgetText(const QWidget* widget) {
  QString value;
  if (widget->isWindow()) value = widget->windowTitle();
  else if (auto* label = qobject_cast<const QLabel*>(widget)) value = label->text();
  else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) value = button->text();
  else if (auto* edit = qobject_cast<const QLineEdit*>(widget)) value = edit->text();
  else if (auto* group = qobject_cast<const QGroupBox*>(widget)) value = group->title();
  else value = widget->property(kWindowTextProperty).toString();
  // Converts back to the local 8-bit encoding, so characters it cannot express do not survive the
  // trip.
  return value.toLocal8Bit().toStdString();
}

}  // namespace afx
