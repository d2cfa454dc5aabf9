// The profile list page's template; its pictures are those of
// tamsoview_resources.cpp.
#include "utility/profiles/profile_page_resources.h"

#include <mutex>

#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "utility/profiles/my_connections.h"

// Positions and sizes are in dialog units, which scale with the template's font, so a change of
// font resizes the whole page. The intro text ends at 21 + 9 = 30 and the lower buttons start at
// 189; the list has to fit between these.
void RegisterProfilePageResources() {
  // The flag is shared by all calls, and a caller that arrives during the first registration waits
  // until it is finished.
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT;
    // WS_TABSTOP lets the Tab key reach the buttons, in the order in which the template lists
    // them: up and down first, then connect to delete.
    constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // The same size as the sheet's other pages; the list (1012) is made by
    // the page between the texts and the buttons.
    afx::RegisterDialogTemplate({IDD_PROFILES_PAGE, 0, 0, 427, 211, WS_CHILD | DS_SETFONT, 0, "", "Arial", 10,
                                 {
                                     {afx::kStaticClass, IDC_PROFILES_HEADING, "", 9, 8, 300, 11, kText},
                                     {afx::kStaticClass, IDC_PROFILES_INTRO, "", 9, 21, 380, 9, kText},
                                     {afx::kStaticClass, IDC_PROFILE_ORDER_LABEL, "", 394, 86, 30, 9, kText},
                                     {afx::kButtonClass, IDC_PROFILE_UP, "", 398, 98, 20, 12, kPush},
                                     {afx::kButtonClass, IDC_PROFILE_DOWN, "", 398, 114, 20, 12, kPush},
                                     {afx::kButtonClass, IDC_PROFILE_CONNECT, "", 7, 189, 56, 14, kPush},
                                     {afx::kButtonClass, IDC_PROFILE_DISCONNECT, "", 67, 189, 56, 14, kPush},
                                     {afx::kButtonClass, IDC_PROFILE_NEW, "", 214, 189, 56, 14, kPush},
                                     {afx::kButtonClass, IDC_PROFILE_EDIT, "", 274, 189, 56, 14, kPush},
                                     {afx::kButtonClass, IDC_PROFILE_DELETE, "", 334, 189, 56, 14, kPush},
                                 }});
  });
}
