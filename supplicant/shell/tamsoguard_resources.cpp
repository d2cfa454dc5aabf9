// Tamsoguard's built-in resources; see tamsoguard_resources.h.
#include "supplicant/shell/tamsoguard_resources.h"

#include <mutex>

#include "platform/afx/application/control_bars.h"
#include "platform/afx/application/doc_view.h"
#include "platform/afx/controls/list_controls.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/dialogs/menu_templates.h"
#include "platform/win32/resources/string_resources.h"

namespace {

// The commands' texts: what the status bar would tell of each, then after
// '\n' the short name its toolbar button shows.
constexpr StringResource kStrings[] = {
    {IDR_MAINFRAME, "Tamsoguard"},
    {IDS_TRAY_TIP, "Wireless LAN"},
    {IDS_UTILITY_TITLE, "ZEPHRIX Wireless LAN Uitily"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_FILE_NEW, "Start a new document\nNew"},
    {ID_FILE_OPEN, "Open a document\nOpen"},
    {ID_FILE_SAVE, "Save the document\nSave"},
    {ID_EDIT_CUT, "Move the selection to the clipboard\nCut"},
    {ID_EDIT_COPY, "Copy the selection to the clipboard\nCopy"},
    {ID_EDIT_PASTE, "Insert what the clipboard holds\nPaste"},
    {ID_FILE_PRINT, "Print the document\nPrint"},
    {ID_APP_ABOUT, "Show the program's version\nAbout"},
    {ID_ADAPTER_SELECT, "Authenticate again on an adapter\nAdapter"},
    {0, nullptr},
};

// Menu 128: the framework's commands, and the adapter selection.
afx::MenuTemplate MainMenu() {
  using afx::MenuCommand;
  using afx::MenuPopup;
  using afx::MenuSeparator;
  // IDR_MAINFRAME is also the id the document template, the toolbar and the application title are
  // registered under, so all of them must change together. "Select Adapter" ends in
  // CZpxWakeView::OnAdapterSelect and "About" in CZpxWakeApp::OnCmdMsg. In MFC the
  // ID_FILE_MRU_FILE1 item marks the place of the recent-file list, for which InitInstance asks
  // four entries.
  return {IDR_MAINFRAME,
          {
              MenuPopup("&File", {MenuCommand("&New", ID_FILE_NEW), MenuCommand("&Open...", ID_FILE_OPEN),
                                  MenuCommand("&Save", ID_FILE_SAVE), MenuCommand("Save &As...", ID_FILE_SAVE_AS),
                                  MenuSeparator(), MenuCommand("&Print...", ID_FILE_PRINT),
                                  MenuCommand("Print Pre&view", ID_FILE_PRINT_PREVIEW),
                                  MenuCommand("P&rint Setup...", ID_FILE_PRINT_SETUP), MenuSeparator(),
                                  MenuCommand("Recent File", ID_FILE_MRU_FILE1), MenuSeparator(),
                                  MenuCommand("Select &Adapter...", ID_ADAPTER_SELECT), MenuSeparator(),
                                  MenuCommand("E&xit", ID_APP_EXIT)}),
              MenuPopup("&Edit", {MenuCommand("&Undo", ID_EDIT_UNDO), MenuSeparator(), MenuCommand("Cu&t", ID_EDIT_CUT),
                                  MenuCommand("&Copy", ID_EDIT_COPY), MenuCommand("&Paste", ID_EDIT_PASTE)}),
              MenuPopup("&View", {MenuCommand("&Toolbar", ID_VIEW_TOOLBAR),
                                  MenuCommand("&Status Bar", ID_VIEW_STATUS_BAR)}),
              MenuPopup("&Help", {MenuCommand("&About ZpxWake...", ID_APP_ABOUT)}),
          }};
}

}  // namespace

// The program's own string table, found through GetModuleHandle(nullptr).
extern "C" __attribute__((visibility("default"))) const StringResource* TamsoStringResources() { return kStrings; }

// Hands the dialogs, the menu and the toolbar to the framework's registries, where they are later
// found by id. InitInstance calls it first, before the document template names IDR_MAINFRAME and
// before a dialog can be opened. The strings don't pass through here; they are reached through
// TamsoStringResources. With call_once a repeated call does nothing, and a concurrent one waits
// until the first has finished.
void RegisterTamsoguardResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Positions and sizes are dialog units, which scale with the font named here, so another font
    // or size resizes the whole box. The button keeps a margin of 7 units: 113 + 50 = 163 of 170
    // across, 41 + 14 = 55 of 62 down. The text's id 0xFFFF is the usual one for a control that no
    // code addresses.
    afx::RegisterDialogTemplate({IDD_ABOUTBOX, 0, 0, 170, 62, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                 "About ZpxWake", "MS Sans Serif", 8,
                                 {
                                     {afx::kStaticClass, 0xFFFF, "ZpxWake Version 3.50", 40, 10, 119, 8,
                                      WS_CHILD | WS_VISIBLE | SS_LEFT},
                                     {afx::kButtonClass, IDOK, "OK", 113, 41, 50, 14,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                 }});
    // The list and the Cancel button both end at 213 of 220 units, and the buttons end at 89 + 14
    // = 103 of 110, which leaves 7 on each side. LBS_NOTIFY makes the list box report selection
    // changes and double clicks to the dialog. LBS_SORT is not set, so the entries stay in the
    // order they are added. The view acts only when the dialog ends with IDOK.
    afx::RegisterDialogTemplate({IDD_ADAPTER_SELECT, 0, 0, 220, 110,
                                 DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, "Adapter Select",
                                 "MS Sans Serif", 8,
                                 {
                                     {afx::kListBoxClass, IDC_ADAPTER_LIST, "", 7, 7, 206, 72,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, WS_EX_CLIENTEDGE},
                                     {afx::kButtonClass, IDOK, "OK", 109, 89, 50, 14,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                                     {afx::kButtonClass, IDCANCEL, "Cancel", 163, 89, 50, 14,
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP},
                                 }});
    afx::RegisterMenuTemplate(MainMenu());
    // The order here is the order on the toolbar; ID_SEPARATOR makes a gap and is no command. Each
    // of the nine commands has an entry in kStrings, and a button added here needs one too, since
    // its short name is the part after '\n'.
    CToolBar::RegisterTemplate(IDR_MAINFRAME, {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_CUT,
                                               ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT,
                                               ID_SEPARATOR, ID_ADAPTER_SELECT, ID_APP_ABOUT});
  });
}
