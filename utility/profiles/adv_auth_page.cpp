// The 802.1X page, prepared from the profile each time it becomes active
// (the security page's choice decides its methods) and written back when
// the user leaves it or confirms the host dialog.
#include "utility/profiles/adv_auth_page.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/dialogs/dialog_template.h"
#include "utility/profiles/advanced_prop_sheet.h"
#include "utility/profiles/certificate_dlgs.h"
#include "utility/shell/app/utility_globals.h"

namespace {

namespace codes = security_codes;

// Method texts and their codes.
constexpr UINT kTls = 2256, kTtls = 2257, kLeap = 2258, kPeap = 2259, kMd5 = 2260;
// Ties a method's string ID to the code kept in the profile's nEapMethod.
struct Method {
  UINT text;
  int code;
};
// The codes do not follow the order of the texts (2256 is 3, 2258 is 1), so they are looked up
// here and not computed as the inner ones are.
constexpr Method kMethods[] = {{kTls, 3}, {kTtls, 4}, {kLeap, 1}, {kPeap, 2}, {kMd5, 5}};
// Inner methods: 2249 is 1 ... 2255 is 7.
constexpr UINT kFirstInner = 2249;
// As codes these are 5, 6 and 7; Validate tests for 5 and 6 by number.
constexpr UINT kPeapPassword = 2253, kPeapCertificate = 2254, kPeapAutomatic = 2255;
constexpr char kAnyCa[] = "- Any Trusted CA -";

// Gives 0 for a text that is not in the table, and so also for the 0 that SelectedText returns
// without a selection.
int CodeOfMethod(UINT text) {
  for (const Method& m : kMethods)
    if (m.text == text) return m.code;
  return 0;
}

// Pairs of control ID and string ID. The template leaves its texts empty and OnInitDialog fills
// them from here, so each control named must exist in the template.
constexpr UINT kLabels[][2] = {{1235, 2175}, {1174, 2176}, {1173, 2177}, {1172, 2178}, {1143, 2179},
                               {1059, 2180}, {1144, 2181}, {1171, 2182}, {1170, 2183}, {1169, 2184},
                               {1176, 2185}, {1150, 2186}, {1151, 2187}, {1060, 2188}, {1179, 2125},
                               {1061, 2189}, {1178, 2190}};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Each page constructed calls this, but call_once lets only the first call register the template.
void Register8021xTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
    constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
    constexpr DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
    constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Positions are in dialog units. The first hidden check box starts at the same point as the
    // automatic credentials box, and neither hidden one has WS_VISIBLE. The CA list has CBS_SORT,
    // so an added entry may land anywhere in it.
    std::vector<afx::ControlTemplate> controls = {
        {afx::kStaticClass, 1235, "", 7, 8, 60, 9, kLabel},
        {afx::kComboBoxClass, IDC_AUTH_METHOD, "", 70, 6, 150, 80, kList},
        {afx::kButtonClass, 1174, "", 7, 22, 214, 24, kGroup},
        {afx::kStaticClass, 1173, "", 14, 32, 60, 9, kLabel},
        {afx::kComboBoxClass, IDC_AUTH_INNER, "", 80, 30, 135, 80, kList},
        {afx::kButtonClass, 1172, "", 7, 48, 214, 66, kGroup},
        {afx::kButtonClass, IDC_AUTH_AUTO_CREDENTIALS, "", 14, 57, 200, 10, kCheck},
        {afx::kButtonClass, IDC_AUTH_HIDDEN1, "", 14, 57, 100, 10, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX},
        {afx::kButtonClass, IDC_AUTH_HIDDEN2, "", 114, 57, 100, 10, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX},
        {afx::kStaticClass, 1171, "", 14, 70, 66, 9, kLabel},
        {afx::kEditClass, IDC_AUTH_USER, "", 82, 68, 133, 12, kEdit},
        {afx::kStaticClass, 1170, "", 14, 84, 66, 9, kLabel},
        {afx::kEditClass, IDC_AUTH_PASSWORD, "", 82, 82, 133, 12, kEdit | ES_PASSWORD},
        {afx::kStaticClass, 1169, "", 14, 98, 66, 9, kLabel},
        {afx::kEditClass, IDC_AUTH_CONFIRM, "", 82, 96, 133, 12, kEdit | ES_PASSWORD},
        {afx::kButtonClass, 1175, "", 7, 116, 214, 46, kGroup},
        {afx::kStaticClass, 1176, "", 14, 127, 66, 9, kLabel},
        {afx::kEditClass, IDC_AUTH_IDENTITY, "", 82, 125, 133, 12, kEdit},
        {afx::kStaticClass, 1180, "", 14, 142, 16, 14, kLabel},
        {afx::kEditClass, IDC_AUTH_CERT_NAME, "", 34, 143, 93, 12, kEdit | WS_DISABLED | ES_READONLY},
        {afx::kButtonClass, IDC_AUTH_SELECT_CERT, "", 130, 142, 42, 14, kPush},
        {afx::kButtonClass, IDC_AUTH_VIEW_CERT, "", 174, 142, 42, 14, kPush | WS_DISABLED},
        {afx::kButtonClass, IDC_AUTH_VALIDATE_SERVER, "", 7, 166, 214, 10, kCheck},
        {afx::kStaticClass, 1179, "", 14, 180, 80, 9, kLabel},
        {afx::kComboBoxClass, IDC_AUTH_CA, "", 96, 178, 125, 80, kList | CBS_SORT},
        {afx::kButtonClass, IDC_AUTH_SERVER_OPTION, "", 14, 194, 207, 10, kCheck},
        {afx::kStaticClass, 1178, "", 14, 209, 80, 9, kLabel},
        {afx::kEditClass, IDC_AUTH_SERVER_NAME, "", 96, 207, 125, 12, kEdit},
    };
    afx::RegisterDialogTemplate({IDD_ADVANCED_8021X, 0, 0, 228, 225, WS_CHILD | DS_SETFONT, 0, "", "MS Shell Dlg",
                                 8, controls});
  });
}

std::string EditText(CWnd& edit) { return std::string(edit.GetWindowTextString()); }

}  // namespace

IMPLEMENT_DYNAMIC(CAdvAuthPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CAdvAuthPage, CPropertyPage)
  ON_CONTROL(CBN_SELCHANGE, IDC_AUTH_METHOD, OnEapMethodChanged)
  ON_BN_CLICKED(IDC_AUTH_VALIDATE_SERVER, OnValidateServerClicked)
  ON_BN_CLICKED(IDC_AUTH_AUTO_CREDENTIALS, OnAutoCredentialsClicked)
  ON_CONTROL(CBN_SELCHANGE, IDC_AUTH_INNER, OnInnerMethodChanged)
  ON_CONTROL(CBN_SELCHANGE, IDC_AUTH_CA, OnCaChanged)
  ON_BN_CLICKED(IDC_AUTH_SELECT_CERT, OnSelectCertificate)
  ON_BN_CLICKED(IDC_AUTH_VIEW_CERT, OnViewCertificate)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CAdvAuthPage::CAdvAuthPage() : CPropertyPage(IDD_ADVANCED_8021X) { Register8021xTemplate(); }

CAdvAuthPage::~CAdvAuthPage() = default;

// m_pSheet is set in OnInitDialog, so this works only once the page has had its window;
// SaveToProfile tests m_hWnd before it gets here.
WirelessProfile* CAdvAuthPage::Profile() const { return m_pSheet->Profile(); }

// Binds the member objects to the dialog's controls. In MFC the base OnInitDialog triggers this,
// so the members are usable only after that call.
void CAdvAuthPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_AUTH_METHOD, m_Method);
  DDX_Control(pDX, IDC_AUTH_VALIDATE_SERVER, m_ValidateServer);
  DDX_Control(pDX, IDC_AUTH_AUTO_CREDENTIALS, m_AutoCredentials);
  DDX_Control(pDX, IDC_AUTH_HIDDEN1, m_Hidden1);
  DDX_Control(pDX, IDC_AUTH_INNER, m_Inner);
  DDX_Control(pDX, IDC_AUTH_HIDDEN2, m_Hidden2);
  DDX_Control(pDX, IDC_AUTH_USER, m_User);
  DDX_Control(pDX, IDC_AUTH_PASSWORD, m_Password);
  DDX_Control(pDX, IDC_AUTH_CONFIRM, m_Confirm);
  DDX_Control(pDX, IDC_AUTH_CA, m_Ca);
  DDX_Control(pDX, IDC_AUTH_SERVER_NAME, m_ServerName);
  DDX_Control(pDX, IDC_AUTH_SERVER_OPTION, m_ServerOption);
  DDX_Control(pDX, IDC_AUTH_CERT_NAME, m_CertName);
  DDX_Control(pDX, IDC_AUTH_IDENTITY, m_Identity);
}

// Does what is needed once per window: texts, fonts, limits, the sheet and the CA list. The
// profile's values are not read here but in OnSetActive, which runs again at each activation.
BOOL CAdvAuthPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const auto& [control, text] : kLabels) GetDlgItem(int(control))->SetWindowText(Text(text));
  // The page font on the labels that the language's texts overflow.
  LOGFONTA font{};
  // Without a font on the control the structure stays zeroed; face and height are set below in
  // either case.
  if (CFont* base = m_AutoCredentials.GetFont()) base->GetLogFont(&font);
  std::strcpy(font.lfFaceName, "Tahoma");
  // A negative height means the character height in pixels, without the internal leading.
  font.lfHeight = -10;
  // The font is a member because a control only keeps the handle it is given, so the font must
  // live as long as the labels use it.
  m_Font.CreateFontIndirect(&font);
  std::vector<UINT> fontOn;
  // Language 1, for example, puts the font on 1169, 1061 and 1171; a language without a case keeps
  // the page font everywhere.
  switch (g_nLanguageIndex) {
    case 1: fontOn = {1169, 1061, 1171}; break;
    case 2: fontOn = {1143, 1061, 1171}; break;
    case 5: fontOn = {1171}; break;
    case 6: fontOn = {1169}; break;
    default: break;
  }
  for (UINT id : fontOn) GetDlgItem(int(id))->SetFont(&m_Font);
  // Though out of sight, the two boxes still count: the first one's mark steers HiddenCheckState
  // and exempts from CredentialsRefusal.
  m_Hidden1.ShowWindow(SW_HIDE);
  m_Hidden2.ShowWindow(SW_HIDE);
  // In Win32 this limits typing only, not text set by the program; SaveToProfile cuts to the field
  // sizes on its own.
  for (CEdit* edit : {&m_User, &m_Password, &m_Confirm, &m_Identity, &m_ServerName}) edit->LimitText(255);
  // The cast is unchecked, so the page may only be hosted directly in a CAdvancedPropSheet.
  m_pSheet = static_cast<CAdvancedPropSheet*>(GetParent());
  FillCaList();
  return TRUE;
}

// Each entry's item data is a raw pointer to a CertificateRef owned by m_CaChoices. The references
// are held by unique_ptr, so they keep their addresses while the vector grows. The entries are
// emptied before their references are freed.
void CAdvAuthPage::FillCaList() {
  m_Ca.ResetContent();
  m_CaChoices.clear();
  if (HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT")) {
    // Each call frees the context passed as the previous one, so a loop that runs to the null
    // result leaves none to free.
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(store, cert)) {
      auto& reference = m_CaChoices.emplace_back(std::make_unique<CertificateRef>(cert, "ROOT"));
      std::string name;
      reference->GetDisplayName(name);
      // The list is sorted, so the pointer must be attached at the index AddString returns and not
      // at a running count.
      const int at = m_Ca.AddString(name.c_str());
      m_Ca.SetItemData(at, reinterpret_cast<DWORD_PTR>(reference.get()));
    }
    CertCloseStore(store, 0);
  }
  // Added even when the store does not open, so that there is still an entry to select. Its
  // reference names the store but no certificate.
  const int any = m_Ca.AddString(kAnyCa);
  auto& anyCa = m_CaChoices.emplace_back(std::make_unique<CertificateRef>("ROOT"));
  m_Ca.SetItemData(any, reinterpret_cast<DWORD_PTR>(anyCa.get()));
}

void CAdvAuthPage::OnDestroy() {
  // Empties the list before the references its item data points to are freed.
  m_Ca.ResetContent();
  m_CaChoices.clear();
  CPropertyPage::OnDestroy();
}

void CAdvAuthPage::Enable(UINT id, bool on) { GetDlgItem(int(id))->EnableWindow(on ? TRUE : FALSE); }
bool CAdvAuthPage::Checked(UINT id) {
  return static_cast<CButton*>(GetDlgItem(int(id)))->GetCheck() != 0;
}
void CAdvAuthPage::Check(UINT id, bool on) { static_cast<CButton*>(GetDlgItem(int(id)))->SetCheck(on ? 1 : 0); }

// For the method and inner lists, whose item data is a string ID; the CA list holds pointers
// instead. 0 stands for no selection.
UINT CAdvAuthPage::SelectedText(CComboBox& list) {
  const int at = list.GetCurSel();
  return at < 0 ? 0 : static_cast<UINT>(list.GetItemData(at));
}

// Selects the entry with a profile code. For the inner list the code comes from the string ID,
// 2253 - 2249 + 1 = 5; for the method list from kMethods. A code that is not listed selects the
// first entry, and an empty list gets no selection. In Win32 this sends no CBN_SELCHANGE, so the
// callers run the change handler themselves.
void CAdvAuthPage::SelectByCode(CComboBox& list, int code) {
  for (int i = 0; i < list.GetCount(); ++i) {
    const UINT text = static_cast<UINT>(list.GetItemData(i));
    const int entry = &list == &m_Inner ? int(text - kFirstInner) + 1 : CodeOfMethod(text);
    if (entry == code) {
      list.SetCurSel(i);
      return;
    }
  }
  list.SetCurSel(list.GetCount() > 0 ? 0 : -1);
}

namespace {
// Keeps the string ID as item data, so a choice is recognised whatever the language shows. The
// refilled list has no selection; the caller must make one.
void FillTexts(CComboBox& list, const std::vector<UINT>& texts) {
  list.ResetContent();
  for (UINT text : texts) {
    const int at = list.AddString(Text(text));
    list.SetItemData(at, text);
  }
}
}  // namespace

// Opens the user name and password group. The automatic box stays shut under FamilyFlagC, and the
// typed fields follow that box's mark through its click handler.
void CAdvAuthPage::CredentialsOn() {
  for (UINT id : {IDC_AUTH_METHOD, 1174u, 1173u, IDC_AUTH_INNER, 1172u}) Enable(id, true);
  Enable(IDC_AUTH_AUTO_CREDENTIALS, !FamilyFlagC);
  OnAutoCredentialsClicked();
}

// Only disables: marks and texts stay until CredentialsCleared. The method list is left alone so
// that the user can still choose another method.
void CAdvAuthPage::CredentialsOff() {
  for (UINT id : {1174u, 1173u, IDC_AUTH_INNER, 1172u, IDC_AUTH_AUTO_CREDENTIALS, IDC_AUTH_HIDDEN1, IDC_AUTH_HIDDEN2,
                  1171u, IDC_AUTH_USER, 1170u, IDC_AUTH_PASSWORD, 1169u, IDC_AUTH_CONFIRM})
    Enable(id, false);
}

// Changes contents only; which fields are open is left to the callers.
void CAdvAuthPage::CredentialsCleared() {
  for (UINT id : {IDC_AUTH_AUTO_CREDENTIALS, IDC_AUTH_HIDDEN1, IDC_AUTH_HIDDEN2}) Check(id, false);
  for (CEdit* edit : {&m_User, &m_Password, &m_Confirm}) edit->SetWindowText("");
}

// The validation box must be enabled before its handler runs, because the handler keeps the server
// fields shut while the box is disabled.
void CAdvAuthPage::CertificateOn() {
  for (UINT id : {IDC_AUTH_METHOD, 1175u, 1176u, IDC_AUTH_IDENTITY, 1180u, IDC_AUTH_SELECT_CERT,
                  IDC_AUTH_VALIDATE_SERVER})
    Enable(id, true);
  OnValidateServerClicked();
}

// Marks and texts stay, including the mark of the disabled validation box.
void CAdvAuthPage::CertificateOff() {
  for (UINT id : {1175u, 1176u, IDC_AUTH_IDENTITY, 1180u, IDC_AUTH_CERT_NAME, IDC_AUTH_VALIDATE_SERVER, 1179u,
                  IDC_AUTH_CA, IDC_AUTH_SERVER_OPTION, 1178u, IDC_AUTH_SERVER_NAME, IDC_AUTH_SELECT_CERT,
                  IDC_AUTH_VIEW_CERT})
    Enable(id, false);
}

// The server fields need both the mark and an enabled box: a mark left on a box that
// CertificateOff disabled does not open them.
void CAdvAuthPage::OnValidateServerClicked() {
  const bool on = Checked(IDC_AUTH_VALIDATE_SERVER) && m_ValidateServer.IsWindowEnabled();
  for (UINT id : {1179u, IDC_AUTH_CA, IDC_AUTH_SERVER_OPTION, 1178u, IDC_AUTH_SERVER_NAME}) Enable(id, on);
}

// Automatic credentials and typed ones exclude each other. Also called directly after the mark is
// set by program, since setting a check in Win32 sends no click.
void CAdvAuthPage::OnAutoCredentialsClicked() {
  Enable(IDC_AUTH_HIDDEN1, false);
  const bool typed = !Checked(IDC_AUTH_AUTO_CREDENTIALS);
  for (UINT id : {1171u, IDC_AUTH_USER, 1170u, IDC_AUTH_PASSWORD, 1169u, IDC_AUTH_CONFIRM}) Enable(id, typed);
}

// With the first hidden mark set, the automatic box and the typed fields close and the second
// hidden box opens; without it the reverse.
void CAdvAuthPage::HiddenCheckState() {
  const bool set = Checked(IDC_AUTH_HIDDEN1);
  Enable(IDC_AUTH_AUTO_CREDENTIALS, !set);
  Enable(IDC_AUTH_HIDDEN2, set);
  for (UINT id : {1171u, IDC_AUTH_USER, 1170u, IDC_AUTH_PASSWORD, 1169u, IDC_AUTH_CONFIRM}) Enable(id, !set);
}

// Rebuilds the page from the profile in a fixed order: the methods allowed by the security mode,
// the selection, the controls that method opens, then the marks, texts and certificates. The later
// steps work on what the earlier ones opened or cleared.
BOOL CAdvAuthPage::OnSetActive() {
  const WirelessProfile& p = *Profile();
  const int a = p.nAuthMode;
  m_Method.ResetContent();
  // Without 802.1X everything is emptied and disabled. The empty method list makes a later
  // SaveToProfile store method 0 and inner method 0.
  if (!codes::Is8021x(a)) {
    m_Inner.ResetContent();
    for (UINT id : {IDC_AUTH_AUTO_CREDENTIALS, IDC_AUTH_HIDDEN1, IDC_AUTH_HIDDEN2, IDC_AUTH_VALIDATE_SERVER})
      Check(id, false);
    for (CEdit* edit : {&m_User, &m_Password, &m_Confirm, &m_Identity, &m_ServerName}) edit->SetWindowText("");
    CredentialsOff();
    CertificateOff();
    Enable(IDC_AUTH_METHOD, false);
    return CPropertyPage::OnSetActive();
  }
  std::vector<UINT> methods;
  // With no family flag all five methods are offered; FamilyFlagB takes away LEAP, and FamilyFlagC
  // takes away LEAP and MD5.
  if (a == codes::kAuth8021x) {
    methods = {kTls, kTtls};
    if (!FamilyFlagB && !FamilyFlagC) methods.push_back(kLeap);
    methods.push_back(kPeap);
    if (!FamilyFlagC) methods.push_back(kMd5);
  } else if (a == codes::kAuthWpa || a == codes::kAuthWpa2) {
    // LEAP joins only for TKIP with none of the three flags set.
    methods = {kTls, kTtls};
    if (p.nEncryption == codes::kCipherTkip && !FamilyFlagA && !FamilyFlagB && !FamilyFlagC) methods.push_back(kLeap);
    methods.push_back(kPeap);
  } else {
    // The remaining 802.1X modes offer LEAP alone.
    methods = {kLeap};
  }
  FillTexts(m_Method, methods);
  // A stored method that is not offered falls back to the first: MD5 (5) on a WPA network selects
  // TLS.
  SelectByCode(m_Method, p.nEapMethod);
  // A stored LEAP on a WPA network without it shows the third entry.
  if ((a == codes::kAuthWpa || a == codes::kAuthWpa2) && p.nEapMethod == 1) m_Method.SetCurSel(2);
  // Must come before the marks and texts are filled in, because for some methods it clears the
  // credentials.
  OnEapMethodChanged();
  if (p.bAutoCredentials) {
    Check(IDC_AUTH_AUTO_CREDENTIALS, true);
    OnAutoCredentialsClicked();
  }
  if (p.bHiddenCheck1) {
    Check(IDC_AUTH_HIDDEN1, true);
    HiddenCheckState();
  }
  if (p.bHiddenCheck2) Check(IDC_AUTH_HIDDEN2, true);
  if (p.bValidateServer) {
    Check(IDC_AUTH_VALIDATE_SERVER, true);
    OnValidateServerClicked();
  }
  if (p.bServerOption) Check(IDC_AUTH_SERVER_OPTION, true);
  // A field filled to its last byte may have no terminator, so the length is bounded by the field
  // size.
  auto field = [](const char* text, size_t size) { return std::string(text, strnlen(text, size)); };
  m_User.SetWindowText(field(p.szUserName, sizeof p.szUserName).c_str());
  m_Password.SetWindowText(field(p.szPassword, sizeof p.szPassword).c_str());
  // The confirmation starts equal to the password, so an untouched page does not fail the
  // comparison in CredentialsRefusal.
  m_Confirm.SetWindowText(field(p.szPassword, sizeof p.szPassword).c_str());
  m_Identity.SetWindowText(field(p.szClientCertName, sizeof p.szClientCertName).c_str());
  m_ServerName.SetWindowText(field(p.szServerName, sizeof p.szServerName).c_str());
  // Keeps a stored length within its field: for a field of 20 bytes, -1 gives 0 and 64 gives 20.
  const auto length = [](int32_t n, size_t most) { return n < 0 ? size_t(0) : std::min(size_t(n), most); };
  m_ClientCert = CertificateRef(p.abClientCertHash, length(p.nClientCertHashLen, sizeof p.abClientCertHash), "MY");
  ShowClientCertificate();
  m_CaCert = CertificateRef(p.abCaCertHash, length(p.nCaCertHashLen, sizeof p.abCaCertHash), "ROOT");
  // Also replaces m_CaCert by the entry that ends up selected.
  SelectCa(m_CaCert);
  return CPropertyPage::OnSetActive();
}

// Lets the sheet know that page 1 is being left and never holds the user back; incomplete entries
// are refused in Validate.
BOOL CAdvAuthPage::OnKillActive() {
  if (m_pSheet != nullptr) m_pSheet->OnLeavingPage(1);
  return TRUE;
}

// Serves PEAP, from both change handlers; the TTLS case arranges its controls itself.
// CertificateOff shuts the validation box, so it is opened again afterwards. The inner list gets
// 2253, 2254 and 2255 without family flags, 2253 and 2255 under FamilyFlagA or FamilyFlagB, and
// 2253 alone under FamilyFlagC. No entry is selected yet.
void CAdvAuthPage::SetUpTtls() {
  CertificateOff();
  CredentialsOn();
  Enable(IDC_AUTH_VALIDATE_SERVER, true);
  OnValidateServerClicked();
  std::vector<UINT> inner = {kPeapPassword};
  if (!FamilyFlagA && !FamilyFlagB && !FamilyFlagC) inner.push_back(kPeapCertificate);
  if (!FamilyFlagC) inner.push_back(kPeapAutomatic);
  FillTexts(m_Inner, inner);
}

// Opens the controls the selected method needs: certificate and identity for TLS, credentials with
// an inner method and identity for TTLS, credentials alone for LEAP and MD5. PEAP depends on its
// inner method and is finished by OnInnerMethodChanged. With nothing selected only the method list
// is enabled.
void CAdvAuthPage::OnEapMethodChanged() {
  Enable(IDC_AUTH_METHOD, true);
  const UINT method = SelectedText(m_Method);
  const WirelessProfile& p = *Profile();
  if (method == kTls) {
    m_Inner.ResetContent();
    CredentialsOff();
    CredentialsCleared();
    CertificateOn();
  } else if (method == kTtls) {
    // Comes first because it also shuts the validation box and the identity, which TTLS needs and
    // opens again below.
    CertificateOff();
    CredentialsOn();
    Enable(IDC_AUTH_VALIDATE_SERVER, true);
    OnValidateServerClicked();
    Enable(1176, true);
    Enable(IDC_AUTH_IDENTITY, true);
    std::vector<UINT> inner = {2249, 2250};
    // Leaving one entry out does not shift the codes of the others, since they come from the
    // string IDs: 2252 stays 4.
    if (!FamilyFlagC) inner.push_back(2251);
    inner.insert(inner.end(), {2252, 2253});
    FillTexts(m_Inner, inner);
    // Goes by the inner method in the profile, not by what the list showed before the change.
    SelectByCode(m_Inner, p.nInnerMethod);
    OnInnerMethodChanged();
  } else if (method == kLeap || method == kMd5) {
    CertificateOff();
    CredentialsOn();
    m_Inner.ResetContent();
    // CredentialsOn has just enabled the inner method and its label, which these two methods do
    // not use.
    Enable(1173, false);
    Enable(IDC_AUTH_INNER, false);
  } else if (method == kPeap) {
    SetUpTtls();
    SelectByCode(m_Inner, p.nInnerMethod);
    OnInnerMethodChanged();
  }
}

// Rearranges the page for the inner method of PEAP: typed credentials, a client certificate, or
// automatic credentials. Under any other outer method the inner choice opens and closes nothing.
void CAdvAuthPage::OnInnerMethodChanged() {
  if (SelectedText(m_Method) != kPeap) return;
  const UINT inner = SelectedText(m_Inner);
  if (inner == kPeapPassword) {
    SetUpTtls();
    // SetUpTtls has refilled the list and lost the selection; the password entry is the first
    // under every flag.
    m_Inner.SetCurSel(0);
  } else if (inner == kPeapCertificate) {
    CredentialsOff();
    CredentialsCleared();
    CertificateOn();
    CredentialsCleared();
  } else if (inner == kPeapAutomatic) {
    CredentialsCleared();
    CredentialsOff();
    CertificateOff();
    // Must follow CredentialsCleared, which takes this mark away. The box is disabled but its mark
    // is what SaveToProfile stores.
    Check(IDC_AUTH_AUTO_CREDENTIALS, true);
    Enable(IDC_AUTH_VALIDATE_SERVER, true);
    OnValidateServerClicked();
  }
  // CredentialsOff has shut the inner list as well; without this the user could not choose another
  // inner method.
  Enable(1173, true);
  Enable(IDC_AUTH_INNER, true);
}

// Brings the name field and the view button in line with m_ClientCert, so it must follow each
// change of that member.
void CAdvAuthPage::ShowClientCertificate() {
  std::string name;
  m_ClientCert.GetCertUserName(name);
  m_CertName.SetWindowText(name.c_str());
  Enable(IDC_AUTH_VIEW_CERT, m_ClientCert.HasCertificate() != FALSE);
}

void CAdvAuthPage::OnSelectCertificate() {
  // The dialog works on a reference of its own, so cancelling leaves the current certificate as it
  // was.
  CertificateRef chosen("MY");
  CCerticateSelectDlg dialog(&chosen);
  if (dialog.DoModal() != IDOK) return;
  m_ClientCert = chosen;
  ShowClientCertificate();
}

void CAdvAuthPage::OnViewCertificate() {
  CViewCertificateDlg dialog(m_ClientCert);
  dialog.DoModal();
}

// The list is searched from its last entry to its first; the first entry
// when none equals the reference. A stored root that is still in the
// store is found by its thumbprint before the entry without a
// certificate, which every reference without one equals.
void CAdvAuthPage::SelectCa(const CertificateRef& reference) {
  int found = -1;
  std::vector<BYTE> wanted;
  // First pass, by thumbprint; a reference without one goes straight to the second.
  if (reference.GetThumbprint(wanted)) {
    for (int i = m_Ca.GetCount() - 1; i >= 0 && found < 0; --i) {
      std::vector<BYTE> listed;
      const auto* entry = reinterpret_cast<const CertificateRef*>(m_Ca.GetItemData(i));
      if (entry->GetThumbprint(listed) && listed == wanted) found = i;
    }
  }
  // The condition on found makes this pass run only when the first one found nothing.
  for (int i = m_Ca.GetCount() - 1; i >= 0 && found < 0; --i)
    if (reinterpret_cast<const CertificateRef*>(m_Ca.GetItemData(i))->Equals(reference)) found = i;
  if (found < 0) found = 0;
  if (m_Ca.GetCount() > 0) {
    // The member takes over the listed entry, so what is saved is what is shown. This has to wait
    // for both searches, as the reference passed in may be m_CaCert itself.
    m_CaCert = *reinterpret_cast<const CertificateRef*>(m_Ca.GetItemData(found));
    m_Ca.SetCurSel(found);
  }
}

void CAdvAuthPage::OnCaChanged() {
  const int at = m_Ca.GetCurSel();
  if (at < 0) return;
  SelectCa(*reinterpret_cast<const CertificateRef*>(m_Ca.GetItemData(at)));
}

// Writes the controls back to the profile. The confirmation is not stored; CredentialsRefusal
// compares it on the page.
void CAdvAuthPage::SaveToProfile() {
  // A page that never got its window has no controls to read, and the profile keeps its values.
  if (m_hWnd == nullptr) return;
  WirelessProfile& p = *Profile();
  const UINT method = SelectedText(m_Method);
  if (method == 0) {
    p.nEapMethod = 0;
    p.nInnerMethod = 0;
  } else {
    p.nEapMethod = CodeOfMethod(method);
    if (method == kTls || method == kLeap || method == kMd5) p.nInnerMethod = 0;
  }
  // TTLS is 4 and PEAP is 2, the two methods with an inner one. Entry 2254 is stored as 2254 -
  // 2249 + 1 = 6; without a selection the stored value stays.
  if (p.nEapMethod == 4 || p.nEapMethod == 2) {
    const UINT inner = SelectedText(m_Inner);
    if (inner != 0) p.nInnerMethod = int(inner - kFirstInner) + 1;
  }
  p.bAutoCredentials = Checked(IDC_AUTH_AUTO_CREDENTIALS) ? 1 : 0;
  // Stored as 0 whatever the hidden boxes show, so the next activation does not set them from the
  // profile.
  p.bHiddenCheck1 = 0;
  p.bHiddenCheck2 = 0;
  // Zeroes the whole field first, so nothing of a longer earlier value remains, and keeps the last
  // byte as terminator. In a field of 8 bytes a text of 10 characters is cut to 7, and 7 is the
  // length stored.
  auto put = [](char* field, size_t size, const std::string& text, int32_t* length) {
    std::memset(field, 0, size);
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    if (length != nullptr) *length = static_cast<int32_t>(n);
  };
  put(p.szUserName, sizeof p.szUserName, EditText(m_User), nullptr);
  put(p.szPassword, sizeof p.szPassword, EditText(m_Password), &p.nPasswordLen);
  p.bValidateServer = Checked(IDC_AUTH_VALIDATE_SERVER) ? 1 : 0;
  p.bServerOption = Checked(IDC_AUTH_SERVER_OPTION) ? 1 : 0;
  put(p.szClientCertName, sizeof p.szClientCertName, EditText(m_Identity), &p.nClientCertNameLen);
  put(p.szServerName, sizeof p.szServerName, EditText(m_ServerName), &p.nServerNameLen);
  // An empty thumbprint leaves the field zeroed with length 0; a longer one is cut to the field.
  // There is no terminator, so the length tells how many bytes count.
  auto hash = [](uint8_t* field, size_t size, const CertificateRef& reference, int32_t* length) {
    std::memset(field, 0, size);
    std::vector<BYTE> thumbprint;
    reference.GetThumbprint(thumbprint);
    const size_t n = std::min(thumbprint.size(), size);
    if (n > 0) std::memcpy(field, thumbprint.data(), n);
    *length = static_cast<int32_t>(n);
  };
  hash(p.abClientCertHash, sizeof p.abClientCertHash, m_ClientCert, &p.nClientCertHashLen);
  hash(p.abCaCertHash, sizeof p.abCaCertHash, m_CaCert, &p.nCaCertHashLen);
}

// TRUE means refused, the opposite of Validate. User name and password are read from the profile,
// so SaveToProfile must have run before; the first failing test decides the message.
BOOL CAdvAuthPage::CredentialsRefusal(CString& message) {
  // Neither automatic credentials nor the first hidden option needs anything typed.
  if (Checked(IDC_AUTH_AUTO_CREDENTIALS) || Checked(IDC_AUTH_HIDDEN1)) return FALSE;
  const WirelessProfile& p = *Profile();
  UINT refusal = 0;
  if (p.szUserName[0] == '\0') refusal = 2261;
  else if (p.szPassword[0] == '\0') refusal = 2262;
  else if (EditText(m_Password) != EditText(m_Confirm)) refusal = 2263;
  if (refusal == 0) return FALSE;
  message.LoadString(refusal);
  return TRUE;
}

// An empty server name is refused only while server validation is marked.
BOOL CAdvAuthPage::ServerNameRefusal(CString& message) {
  if (!Checked(IDC_AUTH_VALIDATE_SERVER) || Profile()->szServerName[0] != '\0') return FALSE;
  message.LoadString(2266);
  return TRUE;
}

BOOL CAdvAuthPage::CertificateRefusal(CString& message) {
  if (m_ClientCert.HasCertificate()) return FALSE;
  message.LoadString(2264);
  return TRUE;
}

// Tests the identity typed on the page, which SaveToProfile puts into szClientCertName.
BOOL CAdvAuthPage::IdentityRefusal(CString& message) {
  if (Profile()->szClientCertName[0] != '\0') return FALSE;
  message.LoadString(2265);
  return TRUE;
}

// Returns TRUE when the entries are complete; otherwise message holds the reason. Saving comes
// first because the tests read the profile. Each chain of tests stops at its first refusal, so the
// user gets one message at a time.
BOOL CAdvAuthPage::Validate(CString& message) {
  SaveToProfile();
  const WirelessProfile& p = *Profile();
  bool refused = false;
  // The cases are the codes of kMethods: 3 TLS, 4 TTLS, 1 LEAP, 5 MD5 and 2 PEAP. Method 0, stored
  // when none is selected, passes without a test.
  switch (p.nEapMethod) {
    case 3:
      refused = CertificateRefusal(message) || IdentityRefusal(message) || ServerNameRefusal(message);
      break;
    case 4:
      refused = CredentialsRefusal(message) || IdentityRefusal(message) || ServerNameRefusal(message);
      break;
    case 1:
    case 5:
      refused = CredentialsRefusal(message);
      break;
    case 2:
      // Inner method 5 is the password and 6 the certificate; the automatic one, 7, has only the
      // server name to check.
      if (p.nInnerMethod == 5) refused = CredentialsRefusal(message) || ServerNameRefusal(message);
      else if (p.nInnerMethod == 6)
        refused = CertificateRefusal(message) || IdentityRefusal(message) || ServerNameRefusal(message);
      else refused = ServerNameRefusal(message);
      break;
    default:
      break;
  }
  return refused ? FALSE : TRUE;
}
