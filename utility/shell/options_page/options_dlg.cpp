// The options page: loading the choices from the options and the adapter
// library, applying them, the one-step undo, and the page's looks; see
// options_dlg.h.
#include "utility/shell/options_page/options_dlg.h"

#include <cstring>
#include <string>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/processes/shell_execute.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// Lets the user choose who manages the adapter, whether connecting is automatic and whether the
// tray icon shows. LoadSettings fills the shown values from the registry and the client API and
// makes the applied and previous copies equal to them. The click handlers change only the shown
// values, OnApply shifts applied to previous and shown to applied, and OnCancelButton either
// reloads or undoes, depending on its own caption. Effects outside the page go as messages to the
// main dialog. Adapter arrival and removal may be reported before the page has a window, so those
// calls record a flag first.
constexpr char kOptionsKey[] = "Software\\Orvane\\OrvaneWireless\\";
constexpr UINT IDS_CANCEL = 2050;
constexpr UINT IDS_APPLY = 2051;
constexpr UINT IDS_UNDO = 2052;

// Ids and texts pair by index: control 1067 gets text 2036. The loops below use fixed counts of 3
// and 4, so a new entry also needs a larger loop and a larger member array.
constexpr UINT kHeadingIds[] = {1067, 1068, 1071};
constexpr UINT kHeadingTexts[] = {2036, 2037, 2038};
constexpr UINT kExplanationIds[] = {1066, 1069, 1072, 1073};
constexpr UINT kExplanationTexts[] = {2044, 2045, 2046, 2043};
// COLORREF holds blue, green, red from the high byte down, so this is red 0x80, green 0x7D, blue
// 0x71.
constexpr COLORREF kHeadingColour = 0x717D80;
constexpr COLORREF kExplanationColour = 0x5A5A5A;
constexpr COLORREF kRuleColour = 0xAFAFAF;

// Creates the key when it is absent, so a first run can read and write too. The caller closes the
// key; null means it could not be opened.
HKEY OpenOptions() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

// 1 when the DWORD value is 1; anything else (absent, unreadable) 0.
int ReadFlag(HKEY key, const char* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return 0;
  return value == 1 ? 1 : 0;
}

void WriteFlag(HKEY key, const char* name, int flag) {
  const DWORD value = flag == 1 ? 1 : 0;
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(COptionsDlg, CPropertyPage)
  ON_BN_CLICKED(IDC_TRAY_ICON, OnTrayClicked)
  ON_BN_CLICKED(IDC_AUTO_CONNECT, OnAutoClicked)
  ON_BN_CLICKED(IDC_MANAGER_UTILITY, OnManagerUtility)
  ON_BN_CLICKED(IDC_MANAGER_WINDOWS, OnManagerWindows)
  ON_BN_CLICKED(IDC_OPTIONS_APPLY, OnApply)
  ON_BN_CLICKED(IDC_OPTIONS_CANCEL, OnCancelButton)
  ON_BN_CLICKED(IDC_DEVICE_PROPERTIES, OnDeviceProperties)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void COptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  for (int i = 0; i < 3; ++i) DDX_Control(pDX, static_cast<int>(kHeadingIds[i]), m_headings[i]);
  for (int i = 0; i < 4; ++i) DDX_Control(pDX, static_cast<int>(kExplanationIds[i]), m_explanations[i]);
  DDX_Control(pDX, IDC_MANAGER_UTILITY, m_managerUtility);
  DDX_Control(pDX, IDC_MANAGER_WINDOWS, m_managerWindows);
  DDX_Control(pDX, IDC_AUTO_CONNECT, m_autoConnect);
  DDX_Control(pDX, IDC_TRAY_ICON, m_trayIcon);
}

BOOL COptionsDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the control members; the lines below that
  // use them must come after it.
  CPropertyPage::OnInitDialog();
  for (int i = 0; i < 3; ++i) m_headings[i].SetWindowText(Text(kHeadingTexts[i]));
  for (int i = 0; i < 4; ++i) m_explanations[i].SetWindowText(Text(kExplanationTexts[i]));
  const std::pair<UINT, UINT> labels[] = {{1241, 2039}, {1242, 2040}, {1243, 2041}, {1244, 2042},
                                          {IDC_DEVICE_PROPERTIES, 2048}, {IDC_OPTIONS_CANCEL, IDS_CANCEL},
                                          {IDC_OPTIONS_APPLY, IDS_APPLY}, {IDC_APPLIED_NOTE, 2047}};
  for (const auto& [id, text] : labels)
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetWindowText(Text(text));
  // Taller buttons for the languages whose texts need two lines, a wider
  // device button for those with long words.
  auto grow = [this](UINT id, int wider, int taller) {
    // The extra size is in dialog units, which MapDialogRect turns into pixels: 10 units of height
    // become 20 pixels with a base height of 16. The window rectangle is in screen coordinates and
    // must be made client-relative, because SetWindowPos places a child within its parent.
    CWnd* control = GetDlgItem(static_cast<int>(id));
    if (control == nullptr) return;
    RECT extra{0, 0, wider, taller};
    MapDialogRect(&extra);
    RECT place;
    control->GetWindowRect(&place);
    ScreenToClient(&place);
    control->SetWindowPos(nullptr, place.left, place.top, place.right - place.left + extra.right,
                          place.bottom - place.top + extra.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  if (g_nLanguageIndex == 1 || g_nLanguageIndex == 2 || g_nLanguageIndex == 6) {
    grow(IDC_OPTIONS_CANCEL, 0, 10);
    grow(IDC_OPTIONS_APPLY, 0, 10);
  }
  if (g_nLanguageIndex == 3 || g_nLanguageIndex == 6) grow(IDC_DEVICE_PROPERTIES, 30, 0);

  for (CMyStatic& text : m_explanations) text.SetTextColor(kExplanationColour);
  LOGFONTA font;
  std::memset(&font, 0, sizeof font);
  // Starting from the control's current font keeps its size and character set; only weight and
  // face are replaced.
  if (CFont* base = m_headings[0].GetFont()) base->GetLogFont(&font);
  font.lfWeight = FW_BOLD;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  // Controls keep only the font's handle, so the font is a member that lives as long as the page.
  m_boldFont.CreateFontIndirect(&font);
  for (CMyStatic& heading : m_headings) {
    heading.SetTextColor(kHeadingColour);
    heading.SetFont(&m_boldFont);
  }
  std::memset(&font, 0, sizeof font);
  if (CFont* base = m_managerUtility.GetFont()) base->GetLogFont(&font);
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  m_plainFont.CreateFontIndirect(&font);
  for (UINT id : {1241u, 1242u, 1243u, 1244u, UINT(IDC_APPLIED_NOTE), UINT(IDC_DEVICE_PROPERTIES),
                  UINT(IDC_OPTIONS_APPLY), UINT(IDC_OPTIONS_CANCEL)})
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetFont(&m_plainFont);
  for (CMyStatic& text : m_explanations) text.SetFont(&m_plainFont);

  std::memset(&m_osVersion, 0, sizeof m_osVersion);
  // GetVersionEx fails unless the size is set first. The version must be known before
  // LoadSettings, which tests it.
  m_osVersion.dwOSVersionInfoSize = sizeof m_osVersion;
  GetVersionEx(&m_osVersion);
  m_bInitialised = true;
  LoadSettings();
  Enable(IDC_OPTIONS_CANCEL, m_bAdapterPresent);
  Enable(IDC_OPTIONS_APPLY, m_bAdapterPresent);
  if (m_osVersion.dwMajorVersion == 4) Enable(IDC_DEVICE_PROPERTIES, FALSE);
  return TRUE;
}

BOOL COptionsDlg::OnSetActive() {
  // Reloading on each activation drops choices not yet applied and also ends a pending undo.
  LoadSettings();
  return CPropertyPage::OnSetActive();
}

void COptionsDlg::Enable(UINT id, BOOL enable) {
  if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(enable);
}

void COptionsDlg::SendToMainDialog(UINT message, WPARAM wParam) {
  // The page's parent is the sheet and the sheet's parent is the main dialog. SendMessage returns
  // only after the main dialog has handled the message.
  CWnd* sheet = GetParent();
  CWnd* main = sheet != nullptr ? sheet->GetParent() : nullptr;
  if (main != nullptr) main->SendMessage(message, wParam, 0);
}

// SetManagementApp with 1 (this utility takes the adapter) for manager 0,
// 0 (Windows gets it) otherwise; then the main dialog hears of it.
void COptionsDlg::SetManagement(int manager) {
  int manage = manager == 0 ? 1 : 0;
  CallClientApi<SetManagementAppFn>(client_api::kSetManagementApp, 0, g_hClientApi, static_cast<void*>(&manage));
  // The message carries the page's own numbering, 0 for this utility and 1 for Windows, the
  // reverse of the value given to the library.
  SendToMainDialog(WM_ZERO_CONFIG_STATE, static_cast<WPARAM>(manager));
}

void COptionsDlg::LoadSettings() {
  if (m_hWnd == nullptr) return;
  if (CWnd* cancel = GetDlgItem(IDC_OPTIONS_CANCEL)) cancel->SetWindowText(Text(IDS_CANCEL));
  Enable(IDC_OPTIONS_APPLY, FALSE);
  Enable(IDC_OPTIONS_CANCEL, FALSE);
  if (CWnd* note = GetDlgItem(IDC_APPLIED_NOTE)) note->ShowWindow(SW_HIDE);
  if (HKEY key = OpenOptions()) {
    m_nTray = ReadFlag(key, "systray");
    m_nAuto = ReadFlag(key, "auto");
    RegCloseKey(key);
  }
  // Version 4 systems and 5.0 (Windows 2000) cannot pick Windows as manager; 5.1 (Windows XP)
  // keeps the choice.
  if (m_osVersion.dwMajorVersion == 4 || (m_osVersion.dwMajorVersion == 5 && m_osVersion.dwMinorVersion == 0))
    Enable(IDC_MANAGER_WINDOWS, FALSE);
  uint8_t active = 0;
  // A result of -2 counts as no answer: the utility is then shown as manager and the main dialog
  // is not told.
  if (CallClientApi<IsTrayAppActiveFn>(client_api::kIsTrayAppActive, -2, g_hClientApi, &active) != -2) {
    m_nManager = active != 0 ? 0 : 1;
    SendToMainDialog(WM_ZERO_CONFIG_STATE, static_cast<WPARAM>(m_nManager));
  } else {
    m_nManager = 0;
  }
  ShowChoices();
  // With all three copies equal, Current() matches Applied() and there is nothing to undo.
  m_nAutoApplied = m_nAutoPrev = m_nAuto;
  m_nTrayApplied = m_nTrayPrev = m_nTray;
  m_nManagerApplied = m_nManagerPrev = m_nManager;
}

void COptionsDlg::ShowChoices() {
  m_managerUtility.SetCheck(m_nManager == 0 ? 1 : 0);
  m_managerWindows.SetCheck(m_nManager == 1 ? 1 : 0);
  m_autoConnect.SetCheck(m_nAuto);
  m_trayIcon.SetCheck(m_nTray);
}

void COptionsDlg::UpdateButtons() {
  // Clicking a box twice returns to the applied state: tray 1, then 0 enables both buttons, then 1
  // disables them again.
  if (Current() == Applied()) {
    Enable(IDC_OPTIONS_APPLY, FALSE);
    Enable(IDC_OPTIONS_CANCEL, FALSE);
    return;
  }
  // A new edit after an apply withdraws the undo, since OnCancelButton goes by this caption.
  if (CWnd* cancel = GetDlgItem(IDC_OPTIONS_CANCEL)) cancel->SetWindowText(Text(IDS_CANCEL));
  if (CWnd* note = GetDlgItem(IDC_APPLIED_NOTE)) note->ShowWindow(SW_HIDE);
  Enable(IDC_OPTIONS_APPLY, TRUE);
  Enable(IDC_OPTIONS_CANCEL, TRUE);
}

void COptionsDlg::OnTrayClicked() {
  m_nTray = m_nTray ? 0 : 1;
  // Without an adapter the choice is still noted, but the buttons stay as they are.
  if (m_bAdapterPresent) UpdateButtons();
}

void COptionsDlg::OnAutoClicked() {
  m_nAuto = m_nAuto ? 0 : 1;
  if (m_bAdapterPresent) UpdateButtons();
}

void COptionsDlg::OnManagerUtility() {
  m_nManager = 0;
  if (m_bAdapterPresent) UpdateButtons();
}

void COptionsDlg::OnManagerWindows() {
  m_nManager = 1;
  if (m_bAdapterPresent) UpdateButtons();
}

void COptionsDlg::OnApply() {
  // Saved before the applied values are overwritten below. With auto applied as 0 and shown as 1,
  // previous becomes 0 and applied 1, so an undo writes 0.
  m_nAutoPrev = m_nAutoApplied;
  m_nTrayPrev = m_nTrayApplied;
  m_nManagerPrev = m_nManagerApplied;
  if (m_nManager != m_nManagerApplied) SetManagement(m_nManager);
  if (HKEY key = OpenOptions()) {
    SendToMainDialog(WM_SHOW_TRAY_ICON, static_cast<WPARAM>(m_nTray));
    WriteFlag(key, "systray", m_nTray);
    // Each apply with automatic connection ticked asks for a check, even if it was ticked before.
    if (m_nAuto == 1) {
      SendToMainDialog(WM_CHECK_CONNECTION, 0);
      WriteFlag(key, "auto", 1);
    } else {
      WriteFlag(key, "auto", 0);
    }
    RegCloseKey(key);
  }
  if (CWnd* note = GetDlgItem(IDC_APPLIED_NOTE)) note->ShowWindow(SW_SHOW);
  Enable(IDC_OPTIONS_APPLY, FALSE);
  if (CWnd* cancel = GetDlgItem(IDC_OPTIONS_CANCEL)) cancel->SetWindowText(Text(IDS_UNDO));
  m_nAutoApplied = m_nAuto;
  m_nTrayApplied = m_nTray;
  m_nManagerApplied = m_nManager;
}

void COptionsDlg::OnCancelButton() {
  std::string label;
  if (CWnd* cancel = GetDlgItem(IDC_OPTIONS_CANCEL)) label = cancel->GetWindowTextString();
  // The caption is the only record of whether an undo is on offer, so the two texts must differ in
  // every language.
  if (label == std::string(Text(IDS_UNDO))) {
    if (m_nManagerPrev != m_nManagerApplied) SetManagement(m_nManagerPrev);
    SendToMainDialog(WM_SHOW_TRAY_ICON, static_cast<WPARAM>(m_nTrayPrev));
    if (HKEY key = OpenOptions()) {
      WriteFlag(key, "systray", m_nTrayPrev);
      WriteFlag(key, "auto", m_nAutoPrev);
      RegCloseKey(key);
    }
  }
  // After an undo this reads the restored flags back and resets the caption, so only one step can
  // be undone.
  LoadSettings();
}

void COptionsDlg::OnAdapterArrived() {
  m_bAdapterPresent = true;
  // Before the page is created only the flag is kept; OnInitDialog uses it to set the buttons.
  if (!m_bInitialised) return;
  Enable(IDC_OPTIONS_CANCEL, TRUE);
  Enable(IDC_OPTIONS_APPLY, TRUE);
  LoadSettings();
}

void COptionsDlg::OnAdapterRemoved() {
  m_bAdapterPresent = false;
  if (!m_bInitialised) return;
  Enable(IDC_OPTIONS_CANCEL, FALSE);
  Enable(IDC_OPTIONS_APPLY, FALSE);
}

void COptionsDlg::OnPaint() {
  CPaintDC dc(this);
  CPen rule(PS_SOLID, 1, kRuleColour);
  CPen* old = dc.SelectObject(&rule);
  for (int y : {50, 170, 295}) {
    // These are pixels, not dialog units, so the rules do not move with the dialog font. LineTo
    // leaves out its end point, so the last pixel drawn is 659.
    dc.MoveTo(25, y);
    dc.LineTo(660, y);
  }
  // The pen must be deselected before its destructor runs, and it is destroyed before the device
  // context.
  dc.SelectObject(old);
}

BOOL COptionsDlg::OnEraseBkgnd(CDC*) {
  Default();
  return TRUE;
}

void COptionsDlg::OnDeviceProperties() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  char instance[261] = {};
  // One byte less than the buffer, so the text stays terminated even if the stored value has no
  // ending zero. A longer value makes the read fail, and nothing is opened.
  DWORD size = 260;
  const LONG read = RegQueryValueExA(key, "PnpInstanceID", nullptr, nullptr, reinterpret_cast<BYTE*>(instance), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return;
  CString parameters;
  const char* id = instance;
  parameters.Format("devmgr.dll DeviceProperties_RunDLL /DeviceID %s", id);
  ShellExecuteA(GetSafeHwnd(), "open", "rundll32.exe", parameters, nullptr, SW_SHOW);
}
