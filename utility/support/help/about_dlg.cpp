// The about box; see about_dlg.h.
#include "utility/support/help/about_dlg.h"

#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/support/program_version.h"
#include "utility/support/updates/update_checker.h"

// Fills the about box as it opens: texts from string resources, fonts and button places adjusted
// to the interface language, the version from the program's own file and the owner from the
// registry. The base class's OnInitDialog comes first, because the later steps use the controls
// and the attached m_link. Both fonts are members since a control does not own the font it is
// given, so they have to last as long as the window.
IMPLEMENT_DYNAMIC(CAboutDlg, CDialog)

namespace {

struct ControlText {
  UINT control, text;
};
constexpr ControlText kTexts[] = {{1094, 2106}, {1095, 2107}, {1098, 2108}, {1100, 2109}, {1092, 2064}, {IDOK, 2104}};
constexpr UINT IDS_ABOUT_TITLE = 2191;
constexpr UINT IDS_VERSION_FORMAT = 2105;
// Both lists hold values of g_nLanguageIndex: the first selects the update button's own font, the
// second the taller buttons.
constexpr int kSmallFontLanguages[] = {1, 5, 6};
constexpr int kMovedLanguages[] = {1, 6};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A registry text of 256 bytes at most, terminated whatever was stored.
std::string RegisteredText(HKEY key, const char* value) {
  char buffer[256] = {};
  // One byte is held back, so a value stored without a terminator still ends at the zeroed last
  // byte. A value too long for the rest makes the query fail and gives an empty text.
  DWORD size = sizeof buffer - 1, type = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
  ON_BN_CLICKED(1092, OnUpdate)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD) { RegisterHelpResources(); }

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1100, m_link);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_ABOUT_TITLE));
  for (const ControlText& t : kTexts) GetDlgItem(static_cast<int>(t.control))->SetWindowText(Text(t.text));
  CWnd* update = GetDlgItem(1092);
  for (int language : kSmallFontLanguages) {
    if (language != g_nLanguageIndex) continue;
    LOGFONTA font{};
    // Starting from the font in use keeps its other attributes; just the face and height are
    // replaced.
    if (CFont* current = update->GetFont()) current->GetLogFont(&font);
    std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
    font.lfHeight = -10;
    // Releases a font left from an earlier opening of the same object before a new one is created
    // in the member.
    m_buttonFont.DeleteObject();
    m_buttonFont.CreateFontIndirect(&font);
    update->SetFont(&m_buttonFont);
  }
  for (int language : kMovedLanguages) {
    if (language != g_nLanguageIndex) continue;
    for (int id : {1092, IDOK}) {
      CWnd* button = GetDlgItem(id);
      RECT place;
      button->GetWindowRect(&place);
      // GetWindowRect gives screen coordinates, but SetWindowPos places a child in its parent's
      // client coordinates.
      ScreenToClient(&place);
      // The top rises by 5 and the height grows by 5, so the lower edge stays: a button from 200
      // to 223 becomes one from 195 to 223.
      button->SetWindowPos(nullptr, place.left, place.top - 5, place.right - place.left,
                           place.bottom - place.top + 5, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  LOGFONTA bold{};
  if (CFont* current = GetDlgItem(1191)->GetFont()) current->GetLogFont(&bold);
  bold.lfWeight = FW_BOLD;
  m_boldFont.DeleteObject();
  m_boldFont.CreateFontIndirect(&bold);
  GetDlgItem(1093)->SetFont(&m_boldFont);
  GetDlgItem(1191)->SetFont(&m_boldFont);
  m_link.ShowWindow(SW_HIDE);
  m_link.SetNotifyParent(FALSE);

  // The language module's format, checked against its one argument.
  CString version;
  version.Format(Text(IDS_VERSION_FORMAT), ProgramProductVersion());
  GetDlgItem(1093)->SetWindowText(version);

  OSVERSIONINFOA os{};
  // GetVersionExA needs the structure's size set before the call.
  os.dwOSVersionInfoSize = sizeof os;
  GetVersionExA(&os);
  const char* keyPath = os.dwMajorVersion == 4 ? "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                                               : "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    GetDlgItem(1056)->SetWindowText(RegisteredText(key, "RegisteredOwner").c_str());
    GetDlgItem(1192)->SetWindowText(RegisteredText(key, "RegisteredOrganization").c_str());
    RegCloseKey(key);
  }
  return TRUE;
}

void CAboutDlg::OnUpdate() { StartUpdateWorker(GetDlgItem(1092)->GetSafeHwnd()); }
