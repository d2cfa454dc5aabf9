// The security page. Its lists are tables of entries, each a text of the
// language module with its code; the page loads and saves by those codes.
#include "utility/profiles/adv_prop_page.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/win32/system/system_version.h"
#include "utility/profiles/advanced_prop_sheet.h"
#include "utility/shell/app/utility_globals.h"

namespace {

namespace codes = security_codes;

constexpr UINT IDC_ADV_GROUP = 1246;
constexpr UINT IDC_ADV_AUTH_LABEL = 1233;
constexpr UINT IDC_ADV_ENCRYPTION_LABEL = 1182;
constexpr UINT IDC_ADV_KEY_INDEX_LABEL = 1234;

struct Entry {
  UINT text;
  int32_t code;
};

constexpr Entry kOpen{2242, codes::kAuthOpen}, kShared{2243, codes::kAuthShared},
    kDot1x{2244, codes::kAuth8021x}, kWpa{2245, codes::kAuthWpa}, kWpaPsk{2246, codes::kAuthWpaPsk},
    kWpa2Psk{2305, codes::kAuthWpa2Psk}, kCckm{2247, codes::kAuthCckm}, kWpa2{2248, codes::kAuthWpa2};
constexpr Entry kNone{2238, codes::kCipherNone}, kWep{2202, codes::kCipherWep}, kTkip{2240, codes::kCipherTkip},
    kAes{2241, codes::kCipherAes}, kCcmp{2239, codes::kCipherCcmp};

// Both AES codes are the one cipher.
bool SameCipher(int32_t listed, int32_t stored) {
  // The WPA lists offer kAes while the 802.1X and CCKM lists offer kCcmp, so a plain comparison of
  // codes would miss a record stored with the other one.
  return listed == stored || (codes::IsAes(listed) && codes::IsAes(stored));
}

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Runs from the page's constructor, so the template is known before the page's window is made;
// call_once lets later pages skip the work. Captions are empty here because OnInitDialog loads
// them by text id. The automatic key box is created disabled: it only displays what
// UpdateAutoKeyCheck derives from the authentication.
void RegisterSecurityTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    std::vector<afx::ControlTemplate> controls = {
        {afx::kButtonClass, IDC_ADV_GROUP, "", 7, 7, 214, 120, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {afx::kStaticClass, IDC_ADV_AUTH_LABEL, "", 16, 22, 90, 10, kLabel},
        {afx::kComboBoxClass, IDC_ADV_AUTH, "", 110, 20, 100, 90, kList},
        {afx::kStaticClass, IDC_ADV_ENCRYPTION_LABEL, "", 16, 42, 90, 10, kLabel},
        {afx::kComboBoxClass, IDC_ADV_ENCRYPTION, "", 110, 40, 100, 60, kList},
        {afx::kStaticClass, IDC_ADV_KEY_INDEX_LABEL, "", 16, 62, 90, 10, kLabel},
        {afx::kListBoxClass, IDC_ADV_KEY_INDEX, "", 110, 60, 28, 11,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT},
        {afx::kButtonClass, IDC_ADV_AUTO_KEY, "", 16, 80, 200, 10, kCheck | WS_DISABLED},
        {afx::kButtonClass, IDC_ADV_ADHOC, "", 16, 134, 205, 10, kCheck},
        {afx::kButtonClass, IDC_ADV_EXTENDED, "", 16, 148, 205, 10, kCheck},
        {afx::kStaticClass, IDC_ADV_CHANNEL_LABEL, "", 16, 166, 90, 10, WS_CHILD},
        {afx::kComboBoxClass, IDC_ADV_CHANNEL, "", 110, 164, 40, 90,
         WS_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL},
    };
    afx::RegisterDialogTemplate({IDD_ADVANCED_SECURITY, 0, 0, 228, 206, WS_CHILD | DS_SETFONT, 0, "",
                                 "MS Shell Dlg", 8, controls});
  });
}

// ResetContent also drops the selection, so a caller that wants to keep it must read it first. The
// lists are unsorted, so positions follow the order of `entries`, which UpdateKeyIndex and the
// position-keeping refreshes rely on.
void Fill(CComboBox& list, const std::vector<Entry>& entries) {
  list.ResetContent();
  for (const Entry& e : entries) {
    const int at = list.AddString(Text(e.text));
    list.SetItemData(at, static_cast<DWORD_PTR>(static_cast<uint32_t>(e.code)));
  }
}

int32_t CodeAt(const CComboBox& list, int position) {
  return static_cast<int32_t>(static_cast<uint32_t>(list.GetItemData(position)));
}

// Selects `position`, or the first entry when it is out of range or none.
void SelectOrFirst(CComboBox& list, int position) {
  list.SetCurSel(position >= 0 && position < list.GetCount() ? position : 0);
}

}  // namespace

IMPLEMENT_DYNAMIC(CAdvPropPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CAdvPropPage, CPropertyPage)
  ON_CONTROL(CBN_SELCHANGE, IDC_ADV_AUTH, OnAuthModeChanged)
  ON_CONTROL(CBN_SELCHANGE, IDC_ADV_ENCRYPTION, OnEncryptionChanged)
  ON_BN_CLICKED(IDC_ADV_ADHOC, OnAdhocClicked)
  ON_BN_CLICKED(IDC_ADV_EXTENDED, OnExtendedAuthClicked)
END_MESSAGE_MAP()

CAdvPropPage::CAdvPropPage(BOOL channelChoice)
    : CPropertyPage(IDD_ADVANCED_SECURITY), m_bChannelChoice(channelChoice ? 1 : 0) {
  RegisterSecurityTemplate();
}

WirelessProfile* CAdvPropPage::Profile() const { return m_pSheet->Profile(); }

void CAdvPropPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ADV_ENCRYPTION, m_Encryption);
  DDX_Control(pDX, IDC_ADV_AUTH, m_Auth);
  DDX_Control(pDX, IDC_ADV_KEY_INDEX, m_KeyIndex);
  DDX_Control(pDX, IDC_ADV_AUTO_KEY, m_AutoKey);
  DDX_Control(pDX, IDC_ADV_ADHOC, m_Adhoc);
  DDX_Control(pDX, IDC_ADV_EXTENDED, m_Extended);
  DDX_Control(pDX, IDC_ADV_CHANNEL, m_Channel);
}

BOOL CAdvPropPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const std::pair<UINT, UINT> texts[] = {{IDC_ADV_GROUP, 2168},        {IDC_ADV_AUTH_LABEL, 2169},
                                         {IDC_ADV_ENCRYPTION_LABEL, 2170}, {IDC_ADV_KEY_INDEX_LABEL, 2171},
                                         {IDC_ADV_AUTO_KEY, 2172},     {IDC_ADV_ADHOC, 2173},
                                         {IDC_ADV_CHANNEL_LABEL, 2012}};
  for (const auto& [control, text] : texts) GetDlgItem(int(control))->SetWindowText(Text(text));
  if (!FamilyFlagF) m_Extended.SetWindowText(Text(2174));
  // GetVersionExA needs the size field filled in before the call. Major version 4 covers Windows
  // 95, 98, Me and NT 4.0; if the call fails, the zeroed structure leaves the page in its
  // non-legacy form.
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  m_bLegacyOs = version.dwMajorVersion == 4 ? 1 : 0;
  char number[4];
  for (int i = 1; i <= 4; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    m_KeyIndex.AddString(number);
  }
  for (int i = 1; i <= 11; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    m_Channel.AddString(number);
  }
  // Must come before LoadFromProfile, because Profile() goes through m_pSheet without a null test.
  m_pSheet = static_cast<CAdvancedPropSheet*>(GetParent());
  LoadFromProfile();
  // The channel always starts at "6"; the stored one is not shown.
  m_Channel.SetCurSel(5);
  GetDlgItem(IDC_ADV_CHANNEL_LABEL)->ShowWindow(SW_HIDE);
  m_Channel.ShowWindow(SW_HIDE);
  return TRUE;
}

// Leaving the page saves it through the sheet, as page 0; returning TRUE lets the switch go ahead.
BOOL CAdvPropPage::OnKillActive() {
  if (m_pSheet != nullptr) m_pSheet->OnLeavingPage(0);
  return TRUE;
}

// The authentications offered: without WPA on the legacy systems, only
// the WEP ones in an ad hoc network. WPA2 with 802.1X is offered with the
// rest, as the library joins it and the survey reports it.
void CAdvPropPage::FillAuthList(bool adhoc, bool) {
  // Open and Shared lead every variant, so the ad hoc list is a prefix of the full one and
  // positions 0 and 1 keep their meaning when the list is rebuilt.
  std::vector<Entry> entries = {kOpen, kShared};
  if (!adhoc) {
    if (m_bLegacyOs) {
      entries.insert(entries.end(), {kWpaPsk, kWpa2Psk});
    } else {
      entries.insert(entries.end(), {kDot1x, kWpa, kWpaPsk, kWpa2Psk});
      // CCKM sits before WPA2, so on non-legacy systems WPA2 is at position 7 with it and 6
      // without it. Use the entry's code, not its position, to tell authentications apart.
      if (!FamilyFlagF && !FamilyFlagA && !FamilyFlagB && !FamilyFlagC) entries.push_back(kCckm);
      entries.push_back(kWpa2);
    }
  }
  Fill(m_Auth, entries);
}

// Keeps the selected position across the refill, then rebuilds the encryption list, which depends
// on the authentication. With WPA-PSK at position 4, ticking ad hoc leaves two entries, so the
// choice falls back to Open.
void CAdvPropPage::RefreshAuthList() {
  const int was = m_Auth.GetCurSel();
  FillAuthList(m_Adhoc.GetCheck() != 0, !FamilyFlagF && m_Extended.GetCheck() != 0);
  SelectOrFirst(m_Auth, was);
  RefreshEncryption();
}

// Gives -1 when nothing is selected; callers test for a negative value before trusting the code.
int CAdvPropPage::SelectedAuthCode() {
  const int at = m_Auth.GetCurSel();
  return at < 0 ? -1 : CodeAt(m_Auth, at);
}

// Offers the ciphers that fit the selected authentication. The first entry of each list is also
// its default, since SelectOrFirst falls back to it: None for Open and Shared, WEP for 802.1X and
// CCKM, TKIP for the WPA kinds.
void CAdvPropPage::FillEncryptionList() {
  std::vector<Entry> entries;
  const int auth = SelectedAuthCode();
  if (auth < 0) {
    entries = {kNone, kWep};
  } else if (codes::IsWepAuth(auth)) {
    entries = {kNone, kWep};
  } else if (auth == codes::kAuth8021x) {
    entries = {kWep};
    if (!FamilyFlagF && !FamilyFlagB && !FamilyFlagC) entries.push_back(kCcmp);
  } else if (auth == codes::kAuthCckm) {
    entries = {kWep, kCcmp, kTkip};
  } else {
    entries = {kTkip, kAes};
  }
  Fill(m_Encryption, entries);
}

// Carries over the position, not the cipher: Open with WEP at position 1 becomes AES at position 1
// when WPA is chosen. The message goes out before the key index is updated, and SendMessage waits
// for the handler, so a SetKeyIndexAllowed call made while handling it is already taken into
// account.
void CAdvPropPage::RefreshEncryption() {
  const int was = m_Encryption.GetCurSel();
  FillEncryptionList();
  SelectOrFirst(m_Encryption, was);
  NotifyKeyKind();
  UpdateKeyIndex();
}

void CAdvPropPage::NotifyKeyKind() {
  const int auth = SelectedAuthCode();
  const int at = m_Encryption.GetCurSel();
  const int32_t cipher = at < 0 ? -1 : CodeAt(m_Encryption, at);
  WPARAM kind = 0;
  if (codes::IsWepAuth(auth)) {
    // Shared authentication itself uses the WEP key, so it asks for one even when the encryption
    // is None; Open with None needs no key.
    if (cipher == codes::kCipherNone) kind = auth == codes::kAuthShared ? 1 : 0;
    else if (cipher == codes::kCipherWep) kind = 1;
    else return;
  } else if (codes::IsPreSharedKey(auth)) {
    kind = 2;
  }
  if (m_pSheet != nullptr) m_pSheet->SendMessage(WM_PROFILE_PAGE_CHANGED, kind, 0);
}

void CAdvPropPage::UpdateKeyIndex() {
  const int auth = SelectedAuthCode();
  if (auth < 0) return;
  BOOL enable = FALSE;
  // None is entry 0 of the Open list, so a position above 0 means WEP is chosen. Shared needs no
  // such test because it uses a key with either entry.
  if (auth == codes::kAuthOpen) enable = m_Encryption.GetCurSel() > 0 && m_bKeyIndexAllowed;
  else if (auth == codes::kAuthShared) enable = m_bKeyIndexAllowed;
  m_KeyIndex.EnableWindow(enable);
}

void CAdvPropPage::UpdateAutoKeyCheck() {
  const int auth = SelectedAuthCode();
  m_AutoKey.SetCheck(auth >= 0 && codes::Is8021x(auth) ? 1 : 0);
}

void CAdvPropPage::OnAuthModeChanged() {
  RefreshEncryption();
  UpdateAutoKeyCheck();
}

void CAdvPropPage::OnEncryptionChanged() {
  UpdateKeyIndex();
  NotifyKeyKind();
}

// The authentication list is rebuilt first, since ad hoc removes the WPA and 802.1X entries; the
// automatic key box then follows whatever selection remains. The channel controls appear only if
// the sheet was made with a channel choice.
void CAdvPropPage::OnAdhocClicked() {
  RefreshAuthList();
  UpdateAutoKeyCheck();
  if (!m_bChannelChoice) return;
  const int show = m_Adhoc.GetCheck() != 0 ? SW_SHOW : SW_HIDE;
  GetDlgItem(IDC_ADV_CHANNEL_LABEL)->ShowWindow(show);
  m_Channel.ShowWindow(show);
}

void CAdvPropPage::OnExtendedAuthClicked() { RefreshAuthList(); }

// Can be called before the page has a window: the flag is kept, and the refresh in LoadFromProfile
// applies it once the controls exist.
void CAdvPropPage::SetKeyIndexAllowed(BOOL allowed) {
  m_bKeyIndexAllowed = allowed ? 1 : 0;
  if (m_hWnd != nullptr) UpdateKeyIndex();
}

// The order matters: the ad hoc check decides the authentication list, and the selected
// authentication decides the encryption list, so each is set before the next list is searched for
// the stored code.
void CAdvPropPage::LoadFromProfile() {
  const WirelessProfile& p = *Profile();
  m_Adhoc.SetCheck(p.nNetworkType == 1 ? 1 : 0);
  if (FamilyFlagF) m_Extended.ShowWindow(SW_HIDE);
  else m_Extended.SetCheck(p.bExtendedAuth ? 1 : 0);
  // Clears the old selection so that a reload starts from the first entry instead of carrying over
  // an earlier position.
  m_Auth.SetCurSel(-1);
  RefreshAuthList();
  // A stored authentication that the list lacks, such as WPA in an ad hoc record, is shown as the
  // first entry, Open.
  int auth = 0;
  for (int i = 0; i < m_Auth.GetCount(); ++i)
    if (CodeAt(m_Auth, i) == p.nAuthMode) auth = i;
  m_Auth.SetCurSel(auth);
  RefreshEncryption();
  UpdateAutoKeyCheck();
  // An encryption the list lacks shows its first entry.
  int cipher = 0;
  for (int i = 0; i < m_Encryption.GetCount(); ++i)
    if (SameCipher(CodeAt(m_Encryption, i), p.nEncryption)) cipher = i;
  m_Encryption.SetCurSel(cipher);
  // Runs again now that the stored cipher is selected, so the host hears of the final key kind and
  // the key index is enabled to match; the position just set is kept.
  RefreshEncryption();
  // The one-line list shows the key index as its top item, none highlighted.
  const int index = p.nKeyIndex >= 0 && p.nKeyIndex < 4 ? p.nKeyIndex : 0;
  m_KeyIndex.SetCurSel(index);
  m_KeyIndex.SetTopIndex(index);
  m_KeyIndex.SetCurSel(-1);
}

void CAdvPropPage::SaveToProfile() {
  // Without a window there are no controls to read, so the record stays as it is.
  if (m_hWnd == nullptr) return;
  WirelessProfile& p = *Profile();
  const bool adhoc = m_Adhoc.GetCheck() != 0;
  p.nNetworkType = adhoc ? 1 : 0;
  p.bExtendedAuth = !FamilyFlagF && m_Extended.GetCheck() != 0 ? 1 : 0;
  const int auth = SelectedAuthCode();
  p.nAuthMode = auth < 0 ? 0 : auth;
  // The keys of the 802.1X kinds come from the authentication.
  p.bPskFlag = codes::Is8021x(p.nAuthMode) ? 1 : 0;
  const int at = m_Encryption.GetCurSel();
  const int32_t cipher = at < 0 ? 0 : CodeAt(m_Encryption, at);
  // The one AES entry keeps the record's AES code (the survey's CCMP or the dialogs' own).
  if (!SameCipher(cipher, p.nEncryption)) p.nEncryption = cipher;
  const int top = m_KeyIndex.GetTopIndex();
  // Uses the authentication and encryption just written above, so this must follow them. The index
  // is read from the top item, as LoadFromProfile leaves nothing selected, and any case without a
  // usable WEP key stores 0.
  p.nKeyIndex = codes::IsWepAuth(p.nAuthMode) && p.nEncryption == codes::kCipherWep && m_bKeyIndexAllowed && top >= 0
                    ? top
                    : 0;
  // An EAP method means nothing without 802.1X, so one left from an earlier choice is cleared.
  if (!codes::Is8021x(p.nAuthMode)) {
    p.nEapMethod = 0;
    p.nInnerMethod = 0;
  }
  // Position 5 is channel 6. In other cases the record keeps the channel it had.
  if (adhoc && m_bChannelChoice) p.byAdhocChannel = static_cast<uint8_t>(m_Channel.GetCurSel() + 1);
}
