// The encryption settings dialog; see setting_enc_dlg.h.
#include "utility/profiles/setting_enc_dlg.h"

#include "platform/afx/controls/controls.h"
#include "platform/afx/messages/private_messages.h"
#include "utility/profiles/connection_dialog_resources.h"
#include "utility/profiles/profile_name_store.h"
#include "utility/shell/app/utility_globals.h"

namespace {

constexpr UINT IDS_PROFILE_CAPTION = 2160;
constexpr UINT IDS_NETWORK_CAPTION = 2161;
constexpr UINT IDS_PROFILE_OK = 2138;
constexpr UINT IDS_CONNECT = 2006;
constexpr UINT IDS_NO_PROFILE_NAME = 2164;
constexpr UINT IDS_NAME_TAKEN = 2272;
constexpr COLORREF kNoteColour = 0x5A5A5A;
constexpr COLORREF kAdviceColour = 0x646464;
// The same value as kProfileNameLimit, which bounds the names UniqueProfileName makes with a
// suffix; the two should change together.
constexpr int kFieldLimit = 32;
constexpr int kCaptionHeight = 30;

// Pairs of control and string resource for the texts that are the same in both modes. The window
// caption and the OK button depend on nMode and are set separately in OnInitDialog.
constexpr std::pair<UINT, UINT> kTexts[] = {
    {IDC_SSID_LABEL, 2131},       {IDC_SSID_NOTE, 2132},          {IDC_KEY_LABEL, 2159},
    {IDC_KEY_HEX, 2294},          {IDC_KEY_PASS_PHRASE, 2295},    {IDC_KEY_128, 2296},
    {IDC_KEY_64, 2297},           {IDC_PROFILE_NAME_LABEL, 2133}, {IDC_PROFILE_NAME_NOTE, 2134},
    {IDC_PROFILE_AUTO_CONNECT, 2135},     {IDC_SETTING_ENC_NOTE, 2158},   {IDC_SETTING_ENC_ADVANCED, IDS_ADVANCED_COLLAPSED},
    {IDC_SETTING_ENC_MORE, 2137}, {IDCANCEL, 2112},
};

}  // namespace

BEGIN_MESSAGE_MAP(CSettingEncDlg, CProfileKeyDlg)
  ON_COMMAND(IDC_SETTING_ENC_ADVANCED, OnAdvanced)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDC_SETTING_ENC_MORE, OnMore)
  ON_CONTROL(EN_CHANGE, IDC_PROFILE_NAME, OnNameChanged)
  ON_CONTROL(EN_CHANGE, IDC_KEY_EDIT, OnKeyChanged)
  ON_MESSAGE(WM_ADVANCED_TOGGLE, OnAdvancedToggle)
END_MESSAGE_MAP()

CSettingEncDlg::CSettingEncDlg(WirelessProfile* profile, CWnd* pParent)
    : CProfileKeyDlg(IDD_SETTING_ENC, profile, pParent,
                     Layout{IDC_SETTING_ENC_ADVANCED,
                            {IDC_SETTING_ENC_ADVANCED, IDC_SETTING_ENC_MORE, IDCANCEL, IDOK},
                            kCaptionHeight,
                            FALSE}) {
  RegisterConnectionDialogTemplates();
}

void CSettingEncDlg::DoDataExchange(CDataExchange* pDX) {
  // The base class exchanges its own controls first; the two notes belong to this class alone.
  CProfileKeyDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROFILE_NAME_NOTE, m_nameNote);
  DDX_Control(pDX, IDC_SETTING_ENC_NOTE, m_note);
}

BOOL CSettingEncDlg::OnInitDialog() {
  // This runs the data exchange that ties m_nameNote and m_note to their controls, so it has to
  // come before their colours are set.
  CDialog::OnInitDialog();
  for (const auto& [id, text] : kTexts) SetItemText(id, text);
  if (CWnd* more = GetDlgItem(IDC_SETTING_ENC_MORE)) more->ShowWindow(SW_HIDE);
  const int language = g_nLanguageIndex;
  // The small font is given out in steps: languages 6 and 7 get it on the key choices only, 1 and
  // 2 also on the key label and the auto-connect box, and 5 on the SSID and profile name texts as
  // well.
  if (language == 1 || language == 2 || language == 5 || language == 6 || language == 7) {
    UseSmallFont({IDC_KEY_HEX, IDC_KEY_PASS_PHRASE, IDC_KEY_128, IDC_KEY_64});
    if (language != 6 && language != 7) UseSmallFont({IDC_KEY_LABEL, IDC_PROFILE_AUTO_CONNECT});
    if (language == 5) UseSmallFont({IDC_SSID_LABEL, IDC_SSID_NOTE, IDC_PROFILE_NAME_LABEL, IDC_PROFILE_NAME_NOTE});
  }
  static_cast<CEdit*>(GetDlgItem(IDC_PROFILE_NAME))->LimitText(kFieldLimit);
  m_nameNote.SetTextColor(kNoteColour);
  m_note.SetTextColor(kAdviceColour);
  m_note.ShowWindow(SW_HIDE);
  // The caller has to set nMode before the dialog opens, as it is read only here. Any value other
  // than kSettingEncProfileMode gives the network caption and the connect button.
  const bool profileMode = nMode == kSettingEncProfileMode;
  CString caption;
  caption.LoadString(profileMode ? IDS_PROFILE_CAPTION : IDS_NETWORK_CAPTION);
  SetWindowText(caption);
  SetItemText(IDOK, profileMode ? IDS_PROFILE_OK : IDS_CONNECT);
  SizeToFrame(IDC_COLLAPSED_FRAME);
  static_cast<CButton*>(GetDlgItem(IDC_KEY_HEX))->SetCheck(1);
  CreateSheet();
  SetKeyMode(InitialKeyMode(*pProfile));
  if (CWnd* ssid = GetDlgItem(IDC_SSID)) ssid->SetWindowText(pProfile->szSsid);
  const std::string name = pProfile->szProfileName;
  // LimitText restrains only what the user types, not text set by the program, so a longer stored
  // name is cut to the limit here.
  GetDlgItem(IDC_PROFILE_NAME)->SetWindowText(name.substr(0, kFieldLimit).c_str());
  static_cast<CButton*>(GetDlgItem(IDC_PROFILE_AUTO_CONNECT))->SetCheck(pProfile->bAutoConnect ? 1 : 0);
  GetDlgItem(IDC_PROFILE_NAME)->SetFocus();
  GetDlgItem(IDC_KEY_EDIT)->SetFocus();
  // Filling the fields sent their change notices: only the user's edits
  // count from here on.
  bNameChanged = 0;
  bKeyChanged = 0;
  // FALSE tells the dialog manager that the focus is already placed. With TRUE it would move the
  // focus from the key field to the first control that takes it.
  return FALSE;
}

LRESULT CSettingEncDlg::OnAdvancedToggle(WPARAM, LPARAM) {
  // The message can only open the advanced part: when it is already expanded, nothing happens,
  // where a plain call to OnAdvanced could fold it up again.
  if (!bExpanded) OnAdvanced();
  return 0;
}

// The checks run in a fixed order and the first that fails ends the attempt, so the user sees one
// refusal at a time and the dialog stays open. EndDialog is reached only when all have passed.
void CSettingEncDlg::OnOK() {
  if (!TakeSheetAndKey()) return;
  if (strProfileName.empty()) {
    ShowRefusal(IDS_NO_PROFILE_NAME);
    return;
  }
  // The profile's present name goes along as its own name, so leaving it unchanged or altering
  // only its letter case is accepted.
  if (ProfileNameTaken(strProfileName, pProfile->szProfileName)) {
    // Putting the old name back sends a change notice too, so bNameChanged stays 1 after this
    // refusal. It tells that the field was written to, not that the name differs.
    GetDlgItem(IDC_PROFILE_NAME)->SetWindowText(pProfile->szProfileName);
    ShowRefusal(IDS_NAME_TAKEN);
    return;
  }
  // KeyRefusal gives the string to show, or 0 when the key is accepted.
  if (const UINT refusal = KeyRefusal()) {
    ShowRefusal(refusal);
    return;
  }
  EndDialog(IDOK);
}
