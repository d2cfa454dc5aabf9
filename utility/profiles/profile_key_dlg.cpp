// The key field, the advanced part and OK's common steps of the new
// connection and encryption settings dialogs; see profile_key_dlg.h.
#include "utility/profiles/profile_key_dlg.h"

#include <cctype>
#include <cstring>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/private_messages.h"
#include "utility/profiles/wep_key_generator.h"

namespace {

// These three limits go to LimitText as the mode or form changes: 26 characters for hexadecimal
// digits, 31 for a WEP pass phrase, 64 for a WPA key. They bound typing only and do not shorten
// text already in the field, which is why OnHexForm cuts that itself.
constexpr int kHexKeyLimit = 26;
constexpr int kPassPhraseLimit = 31;
constexpr int kWpaKeyLimit = 64;
// WEP key lengths in hexadecimal digits of four bits each: 40 / 4 = 10 and 104 / 4 = 26.
// KeyRefusal takes exactly these two lengths and nothing between them.
constexpr size_t kWepKey40Digits = 10;
constexpr size_t kWepKey104Digits = 26;
constexpr size_t kWpaMinimum = 8;
constexpr size_t kWpaHexDigits = 64;
constexpr int kSmallFontHeight = -10;

constexpr UINT IDS_BAD_HEX_KEY = 2289;
constexpr UINT IDS_SHORT_WPA_KEY = 2290;
constexpr UINT IDS_NO_PASS_PHRASE = 2298;

// An empty text passes, so callers must test the length as well, as KeyRefusal does. The loop
// variable is unsigned because isxdigit is undefined for the negative values a plain char can
// hold.
bool AllHex(const std::string& text) {
  for (unsigned char c : text)
    if (!std::isxdigit(c)) return false;
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CProfileKeyDlg, CDialog)
  ON_MESSAGE(WM_PROFILE_PAGE_CHANGED, OnProfilePageChanged)
  ON_BN_CLICKED(IDC_KEY_HEX, OnHexForm)
  ON_BN_CLICKED(IDC_KEY_PASS_PHRASE, OnPassPhraseForm)
  ON_BN_CLICKED(IDC_KEY_128, OnKey128)
  ON_BN_CLICKED(IDC_KEY_64, OnKey64)
END_MESSAGE_MAP()

CProfileKeyDlg::CProfileKeyDlg(UINT templateId, WirelessProfile* profile, CWnd* pParent, const Layout& layout)
    : CDialog(templateId, pParent), pProfile(profile), m_layout(layout) {}

CProfileKeyDlg::~CProfileKeyDlg() = default;

// Encryption matters only with open authentication; shared authentication means a WEP key even
// when nEncryption is 0. A mode that is neither of these nor a pre-shared key one takes no key.
int CProfileKeyDlg::InitialKeyMode(const WirelessProfile& profile) {
  namespace codes = security_codes;
  if (profile.nAuthMode == codes::kAuthOpen) return profile.nEncryption != 0 ? kKeyModeWep : kKeyModeNone;
  if (profile.nAuthMode == codes::kAuthShared) return kKeyModeWep;
  if (codes::IsPreSharedKey(profile.nAuthMode)) return kKeyModeWpa;
  return kKeyModeNone;
}

CEdit* CProfileKeyDlg::KeyEdit() { return static_cast<CEdit*>(GetDlgItem(IDC_KEY_EDIT)); }

bool CProfileKeyDlg::Checked(UINT id) {
  auto* button = static_cast<CButton*>(GetDlgItem(static_cast<int>(id)));
  return button != nullptr && button->GetCheck() != 0;
}

void CProfileKeyDlg::Show(UINT id, bool show) {
  if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CProfileKeyDlg::Enable(UINT id, bool enable) {
  if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(enable ? TRUE : FALSE);
}

void CProfileKeyDlg::SetItemText(UINT id, UINT textId) {
  CString text;
  text.LoadString(textId);
  if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetWindowText(text);
}

void CProfileKeyDlg::UseSmallFont(std::initializer_list<UINT> ids) {
  // The font is made on the first call and reused later. It is a member because a control keeps
  // only the font's handle, so the font has to outlive the controls that draw with it.
  if (m_smallFont.m_hObject == nullptr) {
    LOGFONTA font;
    std::memset(&font, 0, sizeof font);
    if (CWnd* check = GetDlgItem(IDC_PROFILE_AUTO_CONNECT))
      if (CFont* base = check->GetFont()) base->GetLogFont(&font);
    font.lfHeight = kSmallFontHeight;
    std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
    m_smallFont.CreateFontIndirect(&font);
  }
  for (UINT id : ids)
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetFont(&m_smallFont);
}

void CProfileKeyDlg::SizeToFrame(UINT frame) {
  CWnd* control = GetDlgItem(static_cast<int>(frame));
  if (control == nullptr) return;
  RECT wanted;
  control->GetClientRect(&wanted);
  // The client area takes the frame's size; the window adds its own title
  // bar and borders, as wide as this desktop draws them (a fixed height
  // for them would leave a strip below the buttons wherever they differ).
  RECT place, client;
  GetWindowRect(&place);
  GetClientRect(&client);
  // For example, a window 406 wide with a client area 400 wide has 6 of border, so a frame 500
  // wide makes the window 506.
  const int frameWidth = (place.right - place.left) - (client.right - client.left);
  const int frameHeight = (place.bottom - place.top) - (client.bottom - client.top);
  MoveWindow(place.left, place.top, wanted.right - wanted.left + frameWidth, wanted.bottom - wanted.top + frameHeight);
  CenterWindow();
}

void CProfileKeyDlg::CreateSheet() {
  m_sheet = std::make_unique<CAdvancedPropSheet>(pProfile, m_layout.channelChoice);
  // m_sheet owns the sheet; pAdvancedSheet merely points to it and must not be deleted.
  pAdvancedSheet = m_sheet.get();
  if (!m_sheet->CreateIn(this)) return;
  if (CWnd* frame = GetDlgItem(IDC_SHEET_FRAME)) {
    RECT place;
    frame->GetWindowRect(&place);
    // The frame control only marks the place: its screen position is turned into this dialog's
    // client coordinates, while the sheet keeps its own size.
    ScreenToClient(&place);
    RECT size;
    m_sheet->GetWindowRect(&size);
    m_sheet->MoveWindow(place.left, place.top, size.right - size.left, size.bottom - size.top);
  }
  m_sheet->ShowWindow(SW_HIDE);
}

void CProfileKeyDlg::SetKeyMode(int mode) {
  nKeyMode = mode;
  if (mode == kKeyModeNone) {
    for (UINT id : {IDC_KEY_HEX, IDC_KEY_PASS_PHRASE}) {
      Enable(id, false);
      Show(id, false);
    }
    Show(IDC_KEY_128, false);
    Show(IDC_KEY_64, false);
    // The field is disabled but not emptied. TakeSheetAndKey still reads its text into strKey, and
    // KeyRefusal accepts any text in this mode, so the mode has to be looked at before strKey is
    // used.
    Enable(IDC_KEY_EDIT, false);
    return;
  }
  if (mode == kKeyModeWep) {
    for (UINT id : {IDC_KEY_HEX, IDC_KEY_PASS_PHRASE}) {
      Show(id, true);
      Enable(id, true);
    }
    // The form's handler runs before the key is written below. Any cut OnHexForm makes therefore
    // falls on the old text, not on the record's key.
    if (Checked(IDC_KEY_PASS_PHRASE)) OnPassPhraseForm();
    else OnHexForm();
  } else {
    // WPA has only one form, so the pass-phrase radio stays visible as a label of sorts but cannot
    // be clicked, and the WEP size buttons go.
    Enable(IDC_KEY_HEX, false);
    Enable(IDC_KEY_PASS_PHRASE, false);
    Show(IDC_KEY_HEX, false);
    Show(IDC_KEY_PASS_PHRASE, true);
    Show(IDC_KEY_128, false);
    Show(IDC_KEY_64, false);
    if (CEdit* edit = KeyEdit()) edit->LimitText(kWpaKeyLimit);
  }
  Show(IDC_KEY_EDIT, true);
  Enable(IDC_KEY_EDIT, true);
  // Entering WEP or WPA mode puts the record's key back, so text typed before the change of mode
  // is lost.
  if (CEdit* edit = KeyEdit()) edit->SetWindowText(pProfile->szKey);
}

LRESULT CProfileKeyDlg::OnProfilePageChanged(WPARAM wParam, LPARAM) {
  // WPARAM is unsigned, so this one test admits modes 0 to 2 and ignores everything else,
  // including a negative number sent as a very large one.
  if (wParam <= static_cast<WPARAM>(kKeyModeWpa)) SetKeyMode(static_cast<int>(wParam));
  return 0;
}

void CProfileKeyDlg::OnPassPhraseForm() {
  auto* key128 = static_cast<CButton*>(GetDlgItem(IDC_KEY_128));
  // One size has to be chosen, since TakeSheetAndKey makes a 64-bit key whenever the 128-bit
  // button is not checked; 128 bits is the default.
  if (!Checked(IDC_KEY_128) && !Checked(IDC_KEY_64) && key128 != nullptr) key128->SetCheck(1);
  Show(IDC_KEY_128, true);
  Show(IDC_KEY_64, true);
  if (CEdit* edit = KeyEdit()) edit->LimitText(kPassPhraseLimit);
  // The key index is open to choice only for 64 bits, where MakeKey64 uses it; MakeKey128 takes no
  // index.
  if (pAdvancedSheet != nullptr) pAdvancedSheet->EnableKeyIndex(Checked(IDC_KEY_128) ? FALSE : TRUE);
}

void CProfileKeyDlg::OnHexForm() {
  Show(IDC_KEY_128, false);
  Show(IDC_KEY_64, false);
  if (CEdit* edit = KeyEdit()) {
    edit->LimitText(kHexKeyLimit);
    const std::string text = edit->GetWindowTextString();
    // A pass phrase of 31 characters left from the other form is cut to its first 26 here.
    if (text.size() > static_cast<size_t>(kHexKeyLimit)) edit->SetWindowText(text.substr(0, kHexKeyLimit).c_str());
  }
  if (pAdvancedSheet != nullptr) pAdvancedSheet->EnableKeyIndex(TRUE);
}

void CProfileKeyDlg::OnKey128() {
  if (pAdvancedSheet != nullptr) pAdvancedSheet->EnableKeyIndex(FALSE);
}

void CProfileKeyDlg::OnKey64() {
  if (pAdvancedSheet != nullptr) pAdvancedSheet->EnableKeyIndex(TRUE);
}

void CProfileKeyDlg::OnAdvanced() {
  bAdvancedOpened = 1;
  RECT collapsed{}, expanded{};
  if (CWnd* frame = GetDlgItem(IDC_COLLAPSED_FRAME)) frame->GetClientRect(&collapsed);
  if (CWnd* frame = GetDlgItem(IDC_EXPANDED_FRAME)) frame->GetClientRect(&expanded);
  // The buttons keep to the foot of the dialog as it grows or shrinks.
  const int move = (expanded.bottom - expanded.top) - (collapsed.bottom - collapsed.top);
  // With frames 200 and 320 high the buttons go down by 120 on opening and up by 120 on closing.
  const int by = bExpanded ? -move : move;
  for (UINT id : m_layout.movingButtons) {
    CWnd* button = GetDlgItem(static_cast<int>(id));
    if (button == nullptr) continue;
    RECT place;
    button->GetWindowRect(&place);
    ScreenToClient(&place);
    button->MoveWindow(place.left, place.top + by, place.right - place.left, place.bottom - place.top);
  }
  if (pAdvancedSheet != nullptr) pAdvancedSheet->ShowWindow(bExpanded ? SW_HIDE : SW_SHOW);
  SizeToFrame(bExpanded ? IDC_COLLAPSED_FRAME : IDC_EXPANDED_FRAME);
  SetItemText(m_layout.advancedButton, bExpanded ? IDS_ADVANCED_COLLAPSED : IDS_ADVANCED_EXPANDED);
  // The flag turns last because every step above reads it as the state being left.
  bExpanded = bExpanded ? 0 : 1;
}

bool CProfileKeyDlg::TakeSheetAndKey() {
  if (pAdvancedSheet != nullptr) {
    pAdvancedSheet->SaveToProfile();
    // The sheet's record is adopted before bAdvancedOpened is written, so that the flag lands in
    // the record the dialog goes on with. The pages are saved before they are checked, so a
    // refusal below does not undo what was written.
    pProfile = pAdvancedSheet->Profile();
  }
  pProfile->bAdvancedOpened = bAdvancedOpened;
  CString refusal;
  if (pAdvancedSheet != nullptr && !pAdvancedSheet->ValidateAuthPage(refusal)) {
    ShowRefusal(refusal);
    return false;
  }
  if (CWnd* name = GetDlgItem(IDC_PROFILE_NAME)) strProfileName = name->GetWindowTextString();
  if (CEdit* edit = KeyEdit()) strKey = edit->GetWindowTextString();
  // Only a WEP key is made from a pass phrase: in WPA mode the pass-phrase
  // radio merely keeps the state it had, and the pass phrase typed there is
  // the WPA secret itself.
  if (!strKey.empty() && nKeyMode == kKeyModeWep && Checked(IDC_KEY_PASS_PHRASE)) {
    const CWepKeyGenerator generator;
    // The buffer has the size of the 128-bit text and serves both key sizes. From here strKey
    // holds the made key, no longer the pass phrase.
    char text[CWepKeyGenerator::kKey128Text] = {};
    if (Checked(IDC_KEY_128)) generator.MakeKey128(strKey.c_str(), text);
    else generator.MakeKey64(strKey.c_str(), text, pProfile->nKeyIndex);
    strKey = text;
  }
  bAutoConnect = Checked(IDC_PROFILE_AUTO_CONNECT) ? 1 : 0;
  return true;
}

// Call this after TakeSheetAndKey, which fills strKey. A made WEP key is tested only for being
// empty, which means no pass phrase was typed; the digit and length rules are for keys typed in
// hexadecimal.
UINT CProfileKeyDlg::KeyRefusal() const {
  auto* self = const_cast<CProfileKeyDlg*>(this);
  if (nKeyMode == kKeyModeWep) {
    if (self->Checked(IDC_KEY_PASS_PHRASE)) return strKey.empty() ? IDS_NO_PASS_PHRASE : 0;
    const bool length = strKey.size() == kWepKey40Digits || strKey.size() == kWepKey104Digits;
    return length && AllHex(strKey) ? 0 : IDS_BAD_HEX_KEY;
  }
  if (nKeyMode == kKeyModeWpa) {
    if (strKey.size() < kWpaMinimum) return IDS_SHORT_WPA_KEY;
    // Of 64 characters a WPA key is the raw key and must be all hexadecimal digits; from 8 to 63
    // it is a pass phrase and any characters pass.
    if (strKey.size() == kWpaHexDigits && !AllHex(strKey)) return IDS_BAD_HEX_KEY;
  }
  return 0;
}

void CProfileKeyDlg::ShowRefusal(const CString& text) {
  CString caption;
  caption.LoadString(IDS_PROFILE_BOX_CAPTION);
  MessageBox(m_hWnd, text, caption, MB_ICONERROR);
}

void CProfileKeyDlg::ShowRefusal(UINT textId) {
  CString text;
  text.LoadString(textId);
  ShowRefusal(text);
}
