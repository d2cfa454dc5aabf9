// The README's pictures; see demo_pictures.h.
#include "tools/tamsoview_demo/demo_pictures.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>

#include "platform/afx/input/keyboard.h"
#include "platform/afx/dialogs/menus.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/windows/widget_access.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/main_dialog/main_property_sheet.h"
#include "utility/shell/main_dialog/utility_dlg.h"

namespace {

// Takes screenshots of a running dialog in a chain of steps: the pages one by one, then the
// connect prompt, then the tray menu, and at last the callback with the count. The steps are
// driven by Qt timers, so the event loop can open and paint windows in between. A shared run
// object, kept alive by the closures that wait, carries the folder, the callback and the count;
// the dialog is only pointed to and has to outlive the chain. A window that does not come up costs
// its picture, not the rest of the chain.
constexpr const char* kPageNames[] = {"status", "profiles", "options", "help"};
constexpr UINT kConnectButton = 1007;
constexpr int kWaitTurns = 400;  // turns of 50 ms while a window comes up

struct Run {
  CUtilityDlg* dialog;
  std::string folder;
  std::function<void(int)> done;
  int written = 0;
};

bool Save(Run& run, QWidget* widget, const char* name) {
  if (widget == nullptr) return false;
  const bool saved = widget->grab().toImage().save(QString::fromStdString(run.folder + "/" + name + ".png"));
  // Only a picture that was written is counted, so the number passed to the callback can be below
  // six.
  if (saved) run.written++;
  return saved;
}

CSettingEncDlg* ShownPrompt() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    // The widget carries its window handle as a property; the handle leads to the CWnd, and the
    // cast picks out the prompt among the other visible windows.
    const QVariant handle = widget->property(afx::kHandleProperty);
    if (!handle.isValid()) continue;
    if (auto* prompt = dynamic_cast<CSettingEncDlg*>(CWnd::FromHandle(reinterpret_cast<HWND>(handle.value<qulonglong>()))))
      return prompt;
  }
  return nullptr;
}

// Calls `step` once `ready` holds (looked at every 50 ms, a bounded number of times).
void When(const std::function<bool()>& ready, const std::function<void(bool)>& step, int turns = kWaitTurns) {
  // The closure copies its arguments because the caller has returned by the time the timer fires.
  // Each look arms a new timer instead of nesting; counting from 400 down to 0 gives 401 looks,
  // about 20 seconds, before the step is told false.
  QTimer::singleShot(50, [ready, step, turns] {
    if (ready()) step(true);
    else if (turns <= 0) step(false);
    else When(ready, step, turns - 1);
  });
}

void TrayMenu(std::shared_ptr<Run> run) {
  // A right click on the tray icon: the menu is tracked (modally) inside the send.
  When([] { return afx::TrackedMenuWindow() != nullptr; },
       [run](bool up) {
         if (up) {
           QApplication::processEvents();
           Save(*run, afx::TrackedMenuWindow()->GetWidget(), "tray_menu");
           afx::TrackedMenuWindow()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
         }
         // The delay lets the menu close after Escape and its modal tracking unwind before the
         // callback runs. This is outside the test, so the callback also comes when no menu
         // appeared.
         QTimer::singleShot(100, [run] { run->done(run->written); });
       });
  // Sent off last: the menu is tracked modally, so the wait that photographs and closes it must be
  // armed already.
  run->dialog->PostMessage(WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
}

void ConnectPrompt(std::shared_ptr<Run> run) {
  CYourConnectionDlg& page = run->dialog->StatusPage();
  const std::vector<NetworkRow>& rows = page.NetworkRows();
  int secured = -1;
  // Stops at the first row that is encrypted and not connected; without one the prompt is skipped
  // and the tray menu comes next.
  for (size_t i = 0; i < rows.size() && secured < 0; ++i)
    if (rows[i].nEncryption != 0 && !rows[i].bConnected) secured = static_cast<int>(i);
  if (secured < 0) return TrayMenu(run);
  // Clears the selection of the other rows, so that the secured network is the one selected row.
  for (size_t i = 0; i < rows.size(); ++i)
    page.NetworkList().SetItemState(static_cast<int>(i), static_cast<int>(i) == secured ? LVIS_SELECTED : 0,
                                    LVIS_SELECTED);
  page.GetDlgItem(kConnectButton)->EnableWindow(TRUE);
  When([] { return ShownPrompt() != nullptr; },
       [run](bool up) {
         if (up) {
           CSettingEncDlg* prompt = ShownPrompt();
           QApplication::processEvents();
           Save(*run, prompt->GetWidget(), "connect");
           prompt->EndDialog(IDCANCEL);
         }
         QTimer::singleShot(100, [run] { TrayMenu(run); });
       });
  // Posted as a button click would arrive: BN_CLICKED is 0, so wParam is just 1007. The wait above
  // is armed first, as it has to end the prompt.
  page.PostMessage(WM_COMMAND, static_cast<WPARAM>((BN_CLICKED << 16) | kConnectButton), 0);
}

void Page(std::shared_ptr<Run> run, int index) {
  CMyPropSheet* sheet = run->dialog->PropertySheet();
  // Past the last page, or without a sheet, the chain moves on to the connect prompt, with the
  // first page put back in front.
  if (sheet == nullptr || index >= sheet->GetPageCount()) {
    if (sheet != nullptr) sheet->SetActivePage(0);
    QTimer::singleShot(100, [run] { ConnectPrompt(run); });
    return;
  }
  sheet->SetActivePage(index);
  // Gives the newly active page 300 ms to be painted before it is grabbed. The index also picks
  // the file name, so the sheet must not have more pages than kPageNames has entries.
  QTimer::singleShot(300, [run, index] {
    Save(*run, run->dialog->GetWidget(), kPageNames[index]);
    Page(run, index + 1);
  });
}

}  // namespace

void TakeDemoPictures(CUtilityDlg& dialog, const std::string& folder, std::function<void(int)> done) {
  auto run = std::make_shared<Run>(Run{&dialog, folder, std::move(done)});
  Page(run, 0);
}
