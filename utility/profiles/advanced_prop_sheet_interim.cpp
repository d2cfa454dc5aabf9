// The advanced settings in their first form: until the two-page sheet with
// its security and 802.1X pages is built, one security page stands in for
// it. It offers the authentications without 802.1X (open, shared and the
// two pre-shared-key kinds) with their encryptions, the WEP key index, the
// ad hoc check box and, for the new connection dialog, the ad hoc channel;
// it writes those fields in the codes of security_codes.h, clears the
// 802.1X methods (which none of these uses) and accepts every save, as no
// 802.1X setting can be made yet. A record with an authentication it does
// not offer (the 802.1X kinds) keeps its stored security unless the user
// makes a choice here.
#include "utility/profiles/advanced_prop_sheet.h"

#include <cstdio>
#include <mutex>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/messages/window_messages.h"

namespace {

constexpr UINT IDC_ADV_GROUP = 1246;
constexpr UINT IDC_ADV_AUTH_LABEL = 1233;
constexpr UINT IDC_ADV_ENCRYPTION_LABEL = 1182;
constexpr UINT IDC_ADV_KEY_INDEX_LABEL = 1234;

constexpr UINT IDS_SECURITY_GROUP = 2168;
constexpr UINT IDS_AUTH_LABEL = 2169;
constexpr UINT IDS_ENCRYPTION_LABEL = 2170;
constexpr UINT IDS_KEY_INDEX_LABEL = 2171;
constexpr UINT IDS_ADHOC = 2173;
constexpr UINT IDS_CHANNEL = 2012;

// Authentication codes with their texts, in list order.
struct Choice {
  int code;
  UINT text;
};
namespace codes = security_codes;
// Later methods test the position in the list, not the code: 0 and 1 go with kWepChoices, 2 and 3
// with kPskChoices. The ad hoc list is the first kAdhocAuthChoices entries, so open and shared
// must stay in front.
constexpr Choice kAuthChoices[] = {{codes::kAuthOpen, 2242},
                                   {codes::kAuthShared, 2243},
                                   {codes::kAuthWpaPsk, 2246},
                                   {codes::kAuthWpa2Psk, 2305}};
constexpr int kAdhocAuthChoices = 2;  // open and shared only
// UpdateKeyIndex and NotifyKeyKind compare positions, so the entry without encryption must stay at
// 0 and WEP at 1. Both tables need the same length: the conditional expression in
// FillEncryptionList yields an array to loop over only while the two array types agree.
constexpr Choice kWepChoices[] = {{codes::kCipherNone, 2238}, {codes::kCipherWep, 2202}};
constexpr Choice kPskChoices[] = {{codes::kCipherTkip, 2240}, {codes::kCipherAes, 2241}};

// Both AES codes show as the one AES entry.
bool SameCipher(int listed, int stored) {
  return listed == stored || (codes::IsAes(listed) && codes::IsAes(stored));
}
// Counted from zero in a list that starts at "1", so position 5 is channel 6.
constexpr int kDefaultChannelPosition = 5;  // "6"

void RegisterSecurityTemplate() {
  // Each page constructed calls this, but the template is registered by the first one alone. The
  // texts are left empty here and filled from string resources in OnInitDialog.
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST;
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
    std::vector<afx::ControlTemplate> controls = {
        {afx::kButtonClass, IDC_ADV_GROUP, "", 7, 7, 214, 140, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {afx::kStaticClass, IDC_ADV_AUTH_LABEL, "", 16, 22, 90, 10, kLabel},
        {afx::kComboBoxClass, IDC_ADV_AUTH, "", 110, 20, 100, 12, kList},
        {afx::kStaticClass, IDC_ADV_ENCRYPTION_LABEL, "", 16, 42, 90, 10, kLabel},
        {afx::kComboBoxClass, IDC_ADV_ENCRYPTION, "", 110, 40, 100, 12, kList},
        {afx::kStaticClass, IDC_ADV_KEY_INDEX_LABEL, "", 16, 62, 90, 10, kLabel},
        {afx::kComboBoxClass, IDC_ADV_KEY_INDEX, "", 110, 60, 40, 12, kList},
        {afx::kButtonClass, IDC_ADV_ADHOC, "", 16, 84, 200, 20, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {afx::kStaticClass, IDC_ADV_CHANNEL_LABEL, "", 16, 112, 90, 10, kLabel},
        {afx::kComboBoxClass, IDC_ADV_CHANNEL, "", 110, 110, 40, 12, kList},
    };
    afx::RegisterDialogTemplate({IDD_ADVANCED_SECURITY, 0, 0, 228, 160, WS_CHILD | DS_SETFONT, 0, "",
                                 "MS Shell Dlg", 8, controls});
  });
}

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAdvancedPropSheet, CDialog)
  ON_CONTROL(CBN_SELCHANGE, IDC_ADV_AUTH, OnAuthChanged)
  ON_CONTROL(CBN_SELCHANGE, IDC_ADV_ENCRYPTION, OnEncryptionChanged)
  ON_BN_CLICKED(IDC_ADV_ADHOC, OnAdhocClicked)
END_MESSAGE_MAP()

CAdvancedPropSheet::CAdvancedPropSheet(WirelessProfile* profile, BOOL channelChoice)
    : CDialog(IDD_ADVANCED_SECURITY, nullptr), m_pProfile(profile), m_bChannelChoice(channelChoice) {
  // Must come before CreateIn, which creates the window from this template.
  RegisterSecurityTemplate();
}

BOOL CAdvancedPropSheet::CreateIn(CWnd* host) {
  if (!Create(IDD_ADVANCED_SECURITY, host)) return FALSE;
  // The page is a child dialog inside the host: the control-parent style lets the Tab key reach
  // the controls within it, and without WS_TABSTOP the page itself is no stop on the way.
  ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  ModifyStyle(0, WS_TABSTOP);
  return TRUE;
}

// The cast is unchecked, so the number must belong to a combo box of this page.
CComboBox* CAdvancedPropSheet::Combo(UINT id) { return static_cast<CComboBox*>(GetDlgItem(static_cast<int>(id))); }

// The steps depend on each other: the ad hoc box is set before FillAuthList, which reads it to
// choose the list's length, and the authentication is selected before FillEncryptionList, which
// picks its table by that selection. UpdateKeyIndex reads both and therefore comes last.
BOOL CAdvancedPropSheet::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::pair<UINT, UINT> texts[] = {{IDC_ADV_GROUP, IDS_SECURITY_GROUP},
                                         {IDC_ADV_AUTH_LABEL, IDS_AUTH_LABEL},
                                         {IDC_ADV_ENCRYPTION_LABEL, IDS_ENCRYPTION_LABEL},
                                         {IDC_ADV_KEY_INDEX_LABEL, IDS_KEY_INDEX_LABEL},
                                         {IDC_ADV_ADHOC, IDS_ADHOC},
                                         {IDC_ADV_CHANNEL_LABEL, IDS_CHANNEL}};
  for (const auto& [control, text] : texts)
    if (CWnd* item = GetDlgItem(static_cast<int>(control))) item->SetWindowText(Text(text));
  // Room for two digits and the terminator; the highest number written is 11.
  char number[4];
  for (int i = 1; i <= 4; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    Combo(IDC_ADV_KEY_INDEX)->AddString(number);
  }
  for (int i = 1; i <= 11; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    Combo(IDC_ADV_CHANNEL)->AddString(number);
  }
  Combo(IDC_ADV_CHANNEL)->SetCurSel(kDefaultChannelPosition);
  // The channel starts hidden whatever the record says; OnAdhocClicked shows it when
  // m_bChannelChoice is set.
  GetDlgItem(IDC_ADV_CHANNEL_LABEL)->ShowWindow(SW_HIDE);
  GetDlgItem(IDC_ADV_CHANNEL)->ShowWindow(SW_HIDE);

  // Loading from the record: a code this page does not offer shows the
  // first entry.
  static_cast<CButton*>(GetDlgItem(IDC_ADV_ADHOC))->SetCheck(m_pProfile->nNetworkType == 1 ? 1 : 0);
  FillAuthList();
  // Stays -1 when the stored code is not in the list just filled. That also happens to an ad hoc
  // record with a pre-shared-key code, because the ad hoc list holds open and shared alone.
  int position = -1;
  for (int i = 0; i < Combo(IDC_ADV_AUTH)->GetCount(); ++i)
    if (static_cast<int>(Combo(IDC_ADV_AUTH)->GetItemData(i)) == m_pProfile->nAuthMode) position = i;
  // While this is set, SaveToProfile writes nothing, so the first entry shown for an unlisted code
  // does not replace the stored one. Choosing an authentication or encryption, or clicking the ad
  // hoc box, clears it.
  m_bKeepStored = position >= 0 ? FALSE : TRUE;
  Combo(IDC_ADV_AUTH)->SetCurSel(position >= 0 ? position : 0);
  FillEncryptionList();
  // A cipher missing from the list for the selected authentication falls back to the first entry.
  int encryption = 0;
  for (int i = 0; i < Combo(IDC_ADV_ENCRYPTION)->GetCount(); ++i)
    if (SameCipher(static_cast<int>(Combo(IDC_ADV_ENCRYPTION)->GetItemData(i)), m_pProfile->nEncryption))
      encryption = i;
  Combo(IDC_ADV_ENCRYPTION)->SetCurSel(encryption);
  // The record counts keys from 0 while the list shows 1 to 4: a stored 2 selects "3". A value
  // outside 0 to 3 selects the first key.
  const int index = m_pProfile->nKeyIndex;
  Combo(IDC_ADV_KEY_INDEX)->SetCurSel(index >= 0 && index < 4 ? index : 0);
  UpdateKeyIndex();
  return TRUE;
}

// Refills the list for the current ad hoc state and keeps the selected position where it still
// exists. With WPA2-PSK selected (position 3), ticking ad hoc leaves two entries, 3 is out of
// range and the selection drops to open. The position is read before ResetContent, which discards
// it.
void CAdvancedPropSheet::FillAuthList() {
  CComboBox* list = Combo(IDC_ADV_AUTH);
  const int was = list->GetCurSel();
  list->ResetContent();
  const bool adhoc = static_cast<CButton*>(GetDlgItem(IDC_ADV_ADHOC))->GetCheck() != 0;
  const int count = adhoc ? kAdhocAuthChoices : static_cast<int>(std::size(kAuthChoices));
  for (int i = 0; i < count; ++i) {
    const int at = list->AddString(Text(kAuthChoices[i].text));
    list->SetItemData(at, static_cast<DWORD_PTR>(kAuthChoices[i].code));
  }
  list->SetCurSel(was >= 0 && was < count ? was : 0);
}

void CAdvancedPropSheet::FillEncryptionList() {
  CComboBox* list = Combo(IDC_ADV_ENCRYPTION);
  const int was = list->GetCurSel();
  list->ResetContent();
  const int auth = Combo(IDC_ADV_AUTH)->GetCurSel();
  // A missing selection (-1) also takes the WEP table.
  const auto& choices = auth <= 1 ? kWepChoices : kPskChoices;
  for (const Choice& choice : choices) {
    const int at = list->AddString(Text(choice.text));
    list->SetItemData(at, static_cast<DWORD_PTR>(choice.code));
  }
  // The position is carried over, not the cipher: WEP at 1 becomes AES at 1 when the
  // authentication changes to a pre-shared-key kind.
  list->SetCurSel(was >= 0 && was < list->GetCount() ? was : 0);
}

// Open authentication needs a key index once an encryption is selected, shared needs it whatever
// the encryption, and the pre-shared-key kinds do not use it. EnableKeyIndex can withhold it in
// the first two cases.
void CAdvancedPropSheet::UpdateKeyIndex() {
  const int auth = Combo(IDC_ADV_AUTH)->GetCurSel();
  const int encryption = Combo(IDC_ADV_ENCRYPTION)->GetCurSel();
  BOOL enable = FALSE;
  if (auth == 0) enable = encryption != 0 && m_bKeyIndexAllowed;
  else if (auth == 1) enable = m_bKeyIndexAllowed;
  GetDlgItem(IDC_ADV_KEY_INDEX)->EnableWindow(enable);
}

// Tells the host which kind of key the selection calls for: 0 for open without encryption, 1 for
// open with WEP or for shared, 2 for a pre-shared key. SendMessage returns after the host has
// handled it, so the lists must be in their final state before this call.
void CAdvancedPropSheet::NotifyKeyKind() {
  const int auth = Combo(IDC_ADV_AUTH)->GetCurSel();
  const int encryption = Combo(IDC_ADV_ENCRYPTION)->GetCurSel();
  WPARAM kind = 0;
  if (auth == 0) kind = encryption == 1 ? 1 : 0;
  else if (auth == 1) kind = 1;
  else if (auth == 2 || auth == 3) kind = 2;
  if (CWnd* host = GetParent()) host->SendMessage(WM_PROFILE_PAGE_CHANGED, kind, 0);
}

// The encryption list is refilled first because the two calls after it read its selection.
// Selecting an entry from code sends no CBN_SELCHANGE, so OnEncryptionChanged does not run by
// itself.
void CAdvancedPropSheet::OnAuthChanged() {
  m_bKeepStored = FALSE;
  FillEncryptionList();
  UpdateKeyIndex();
  NotifyKeyKind();
}

void CAdvancedPropSheet::OnEncryptionChanged() {
  m_bKeepStored = FALSE;
  UpdateKeyIndex();
  NotifyKeyKind();
}

// The automatic check box has already changed its state when the click arrives, so FillAuthList
// sees the new one. Its refill can move the authentication without a notification, hence the
// direct call to OnAuthChanged.
void CAdvancedPropSheet::OnAdhocClicked() {
  FillAuthList();
  OnAuthChanged();
  if (!m_bChannelChoice) return;
  const int show = static_cast<CButton*>(GetDlgItem(IDC_ADV_ADHOC))->GetCheck() != 0 ? SW_SHOW : SW_HIDE;
  GetDlgItem(IDC_ADV_CHANNEL_LABEL)->ShowWindow(show);
  GetDlgItem(IDC_ADV_CHANNEL)->ShowWindow(show);
}

// May be called before the window exists: the flag is kept, and OnInitDialog applies it through
// UpdateKeyIndex.
void CAdvancedPropSheet::EnableKeyIndex(BOOL allowed) {
  m_bKeyIndexAllowed = allowed;
  if (m_hWnd != nullptr) UpdateKeyIndex();
}

void CAdvancedPropSheet::SaveToProfile() {
  // Without a window there are no choices to read, and with m_bKeepStored set the whole record
  // stays as it is, network type and key index included.
  if (m_hWnd == nullptr || m_bKeepStored) return;
  const bool adhoc = static_cast<CButton*>(GetDlgItem(IDC_ADV_ADHOC))->GetCheck() != 0;
  CComboBox* auth = Combo(IDC_ADV_AUTH);
  CComboBox* encryption = Combo(IDC_ADV_ENCRYPTION);
  const int authAt = auth->GetCurSel(), encryptionAt = encryption->GetCurSel();
  m_pProfile->nNetworkType = adhoc ? 1 : 0;
  // The code comes from the item data, as a position has no meaning in the record.
  m_pProfile->nAuthMode = authAt >= 0 ? static_cast<int32_t>(auth->GetItemData(authAt)) : 0;
  m_pProfile->bPskFlag = 0;
  const int32_t cipher = encryptionAt >= 0 ? static_cast<int32_t>(encryption->GetItemData(encryptionAt)) : 0;
  // The one AES entry keeps the record's AES code (the survey's CCMP or the dialogs' own).
  if (!SameCipher(cipher, m_pProfile->nEncryption)) m_pProfile->nEncryption = cipher;
  const int keyIndex = Combo(IDC_ADV_KEY_INDEX)->GetCurSel();
  // Tested after nEncryption has its new value. A disabled list keeps its selection, so the
  // conditions are checked again here rather than trusting the list; when one fails, index 0 is
  // stored.
  m_pProfile->nKeyIndex =
      authAt <= 1 && m_pProfile->nEncryption == 1 && m_bKeyIndexAllowed && keyIndex >= 0 ? keyIndex : 0;
  m_pProfile->nEapMethod = 0;
  m_pProfile->nInnerMethod = 0;
  // Channels start at 1 and positions at 0: the preselected position 5 is stored as 6.
  if (adhoc && m_bChannelChoice)
    m_pProfile->byAdhocChannel = static_cast<uint8_t>(Combo(IDC_ADV_CHANNEL)->GetCurSel() + 1);
}

BOOL CAdvancedPropSheet::ValidateAuthPage(CString&) { return TRUE; }
