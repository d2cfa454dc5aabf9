// Message boxes over QMessageBox; see message_box.h.
#include "platform/afx/dialogs/message_box.h"

#include <QMessageBox>
#include <mutex>

#include "platform/afx/dialogs/message_box_window.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/application/win_app.h"

namespace {

// Answers message box requests through an installed handler or, failing that, a QMessageBox on the
// GUI thread. AfxMessageBox supplies the application's name and main window and passes on to
// MessageBoxA, which picks between the two. The mutex guards the handler, which any thread may
// replace.
std::mutex g_mutex;
afx::MessageBoxHandler g_handler;

int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  CWnd* ownerWindow = CWnd::FromHandle(owner);
  QMessageBox box(ownerWindow != nullptr ? ownerWindow->GetWidget() : nullptr);
  box.setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
  box.setText(QString::fromLocal8Bit(text.c_str()));
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int result;
  };
  // Pairs each Qt button with its Windows result; the same list sets up the buttons and later
  // translates the answer.
  std::vector<Choice> choices;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  // Found by its caption and ended by WM_CLOSE while it is shown.
  afx::MessageBoxWindow window(&box, caption, choices.size() == 1 ? QMessageBox::Ok : QMessageBox::Cancel);
  // Modal on the framework's loop, so that time moves on the one clock
  // while the box waits for its answer.
  int pressed = QMessageBox::NoButton;
  afx::ModalLoop loop;
  // Connected before the box is shown, so its end cannot be missed. The lambda holds references to
  // locals, which outlive the wait in loop.Run.
  QObject::connect(&box, &QDialog::finished, &box, [&](int result) {
    pressed = result;
    loop.Exit();
  });
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  loop.Run();
  for (const Choice& c : choices)
    if (pressed == c.button) return c.result;
  // An answer that matches no offered button counts as OK when that is the only choice, otherwise
  // as cancel.
  return choices.size() == 1 ? IDOK : IDCANCEL;
}

}  // namespace

namespace afx {

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_mutex);
  g_handler = std::move(handler);
}

}  // namespace afx

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string t = text != nullptr ? text : "";
  const std::string c = caption != nullptr ? caption : "Error";
  afx::MessageBoxHandler handler;
  {
    // The handler is copied under the lock and called after its release, so it may itself show a
    // box or install another handler without deadlock.
    std::lock_guard lock(g_mutex);
    handler = g_handler;
  }
  if (handler) return handler(owner, t, c, type);
  int result = IDCANCEL;
  afx::RunOnGuiThread([&] { result = ShowBox(owner, t, c, type); });
  return result;
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  // Without an application the caption is empty, not null, so the "Error" default of MessageBoxA
  // does not apply.
  const std::string caption = app != nullptr ? app->m_strAppName : "";
  HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
  return MessageBoxA(owner, text, caption.c_str(), type);
}
