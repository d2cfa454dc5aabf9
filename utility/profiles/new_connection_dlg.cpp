// The new connection dialog; see new_connection_dlg.h.
#include "utility/profiles/new_connection_dlg.h"

#include "platform/afx/controls/controls.h"
#include "utility/profiles/connection_dialog_resources.h"
#include "utility/profiles/profile_name_store.h"
#include "utility/shell/app/utility_globals.h"

namespace {

constexpr UINT IDS_NEW_CONNECTION_CAPTION = 2130;
constexpr UINT IDS_NO_SSID = 2267;
constexpr COLORREF kNoteColour = 0x5A5A5A;
constexpr COLORREF kAdviceColour = 0x95A8A8;
// Bounds what can be typed in both the SSID and the profile name field. An 802.11 SSID holds at
// most 32 bytes.
constexpr int kFieldLimit = 32;
constexpr int kCaptionHeight = 32;

// Pairs a control of the template with the language string it shows. The template registers these
// controls with empty text, so a control added there stays blank until it has a row here.
constexpr std::pair<UINT, UINT> kTexts[] = {
    {IDC_SSID_LABEL, 2131},        {IDC_SSID_NOTE, 2132},           {IDC_KEY_LABEL, 2159},
    {IDC_KEY_HEX, 2294},           {IDC_KEY_PASS_PHRASE, 2295},     {IDC_KEY_128, 2296},
    {IDC_KEY_64, 2297},            {IDC_PROFILE_NAME_LABEL, 2133},  {IDC_PROFILE_NAME_NOTE, 2134},
    {IDC_PROFILE_AUTO_CONNECT, 2135},      {IDC_NEW_CONNECTION_NOTE, 2136}, {IDC_NEW_CONNECTION_ADVANCED, IDS_ADVANCED_COLLAPSED},
    {IDCANCEL, 2112},              {IDOK, 2138},                    {kNewConnectionConnect, 2006},
};

}  // namespace

BEGIN_MESSAGE_MAP(CNewConnectionDlg, CProfileKeyDlg)
  ON_COMMAND(IDC_NEW_CONNECTION_ADVANCED, OnAdvanced)
  ON_COMMAND(kNewConnectionConnect, OnConnect)
  ON_COMMAND(IDOK, OnOK)
END_MESSAGE_MAP()

CNewConnectionDlg::CNewConnectionDlg(WirelessProfile* profile, CWnd* pParent)
    : CProfileKeyDlg(IDD_NEW_CONNECTION, profile, pParent,
                     Layout{IDC_NEW_CONNECTION_ADVANCED,
                            {IDC_NEW_CONNECTION_ADVANCED, IDCANCEL, IDOK, UINT(kNewConnectionConnect)},
                            kCaptionHeight,
                            TRUE}) {
  // Done in the constructor so that the template is registered before DoModal builds the window
  // from it. The registration runs once per process, so constructing further dialogs costs
  // nothing.
  RegisterConnectionDialogTemplates();
}

void CNewConnectionDlg::DoDataExchange(CDataExchange* pDX) {
  CProfileKeyDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SSID_NOTE, m_ssidNote);
  DDX_Control(pDX, IDC_PROFILE_NAME_NOTE, m_nameNote);
  DDX_Control(pDX, IDC_NEW_CONNECTION_NOTE, m_note);
}

BOOL CNewConnectionDlg::OnInitDialog() {
  // Must come first: the data exchange it triggers attaches the three note controls that are
  // coloured further down.
  CDialog::OnInitDialog();
  CString caption;
  caption.LoadString(IDS_NEW_CONNECTION_CAPTION);
  SetWindowText(caption);
  for (const auto& [id, text] : kTexts) SetItemText(id, text);
  const int language = g_nLanguageIndex;
  // These languages get a taller check box and the small font. The box moves up 3 pixels and grows
  // by 10, so one from 100 to 116 then covers 97 to 123. Language 5 also shrinks the advanced
  // button and the name labels, language 6 the Connect button.
  if (language == 1 || language == 2 || language == 5 || language == 6 || language == 7) {
    if (CWnd* check = GetDlgItem(IDC_PROFILE_AUTO_CONNECT)) {
      RECT place;
      check->GetWindowRect(&place);
      // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its
      // parent's client coordinates.
      ScreenToClient(&place);
      check->MoveWindow(place.left, place.top - 3, place.right - place.left, place.bottom - place.top + 10);
    }
    UseSmallFont({IDC_KEY_LABEL, IDC_PROFILE_AUTO_CONNECT, IDC_KEY_HEX, IDC_KEY_PASS_PHRASE, IDC_KEY_128, IDC_KEY_64});
    if (language == 5) {
      UseSmallFont({IDC_NEW_CONNECTION_ADVANCED, IDC_SSID_LABEL, IDC_SSID_NOTE, IDC_PROFILE_NAME_LABEL,
                    IDC_PROFILE_NAME_NOTE});
    }
    if (language == 6) UseSmallFont({UINT(kNewConnectionConnect)});
  }
  m_ssidNote.SetTextColor(kNoteColour);
  m_nameNote.SetTextColor(kNoteColour);
  m_note.SetTextColor(kAdviceColour);
  for (UINT id : {IDC_SSID, IDC_PROFILE_NAME})
    static_cast<CEdit*>(GetDlgItem(static_cast<int>(id)))->LimitText(kFieldLimit);
  static_cast<CButton*>(GetDlgItem(IDC_KEY_HEX))->SetCheck(1);
  SizeToFrame(IDC_COLLAPSED_FRAME);
  CreateSheet();
  SetKeyMode(InitialKeyMode(*pProfile));
  return TRUE;
}

void CNewConnectionDlg::OnOK() { Finish(IDOK); }

void CNewConnectionDlg::OnConnect() { Finish(static_cast<int>(kNewConnectionConnect)); }

// Shared end of OK and Connect, which differ only in the result. Each failed check returns without
// EndDialog, so the dialog stays open with the user's input.
void CNewConnectionDlg::Finish(int result) {
  if (!TakeSheetAndKey()) return;
  if (CWnd* ssid = GetDlgItem(IDC_SSID)) strSsid = ssid->GetWindowTextString();
  if (strSsid.empty()) {
    ShowRefusal(IDS_NO_SSID);
    return;
  }
  // A blank name falls back to the SSID: with SSID "Home" and no name, "Home" is what
  // UniqueProfileName receives. The SSID check has to precede this, or the name could still be
  // empty.
  if (strProfileName.empty()) strProfileName = strSsid;
  strProfileName = UniqueProfileName(strProfileName);
  // Zero means the key is acceptable; another value is the string to show as the reason.
  if (const UINT refusal = KeyRefusal()) {
    ShowRefusal(refusal);
    return;
  }
  // The result becomes DoModal's return value, by which OnNewProfile decides between storing only
  // and storing with a join.
  EndDialog(result);
}
