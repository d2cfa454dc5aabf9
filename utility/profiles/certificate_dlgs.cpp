/*
 * Runs two certificate dialogs whose templates are registered on first use and whose texts are
 * loaded when they open. The selection dialog copies the personal store into a list control and a
 * parallel vector of CertificateRef objects; OK uses the selected row as the index into that
 * vector and assigns the reference to the caller's target. The view dialog works on its own copy
 * of a reference and fills its fields once from it. Rows and vector entries must therefore stay in
 * the same order.
 */
#include "utility/profiles/certificate_dlgs.h"

#include <mutex>

#include "platform/afx/cstring.h"
#include "platform/afx/dialog_template.h"
#include "platform/afx/list_controls.h"

namespace {

constexpr UINT IDS_OK = 2128;
constexpr UINT IDS_CANCEL = 2112;
constexpr UINT IDS_SELECT_CAPTION = 2139;
constexpr UINT IDS_COLUMN_SUBJECT = 2140;
constexpr UINT IDS_COLUMN_ISSUER = 2141;
constexpr UINT IDS_COLUMN_EXPIRY = 2142;
constexpr UINT IDS_VIEW_CAPTION = 2129;

// The list's place in dialog 241 (dialog units); it is made at run time.
constexpr RECT kListPlace = {7, 17, 7 + 246, 17 + 94};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Either dialog's constructor calls this, and the first call registers both templates. It has to
// happen before the dialog is created, as creation looks the template up by number.
void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr DWORD kDialog = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
    afx::RegisterDialogTemplate({IDD_CERTIFICATE_SELECT, 0, 0, 260, 140, kDialog, 0, "", "MS Shell Dlg", 8,
                                 {{afx::kButtonClass, IDOK, "", 146, 119, 50, 14, kPush | BS_DEFPUSHBUTTON},
                                  {afx::kButtonClass, IDCANCEL, "", 203, 119, 50, 14, kPush}}});
    afx::RegisterDialogTemplate(
        {IDD_CERTIFICATE_VIEW, 0, 0, 239, 156, kDialog, 0, "", "Tahoma", 8,
         {{afx::kStaticClass, 1096, "", 7, 7, 225, 9, kLabel},
          {afx::kComboBoxClass, IDC_VIEW_NAME, "", 7, 18, 225, 60,
           WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST},
          {afx::kStaticClass, 1222, "", 7, 38, 70, 9, kLabel},
          {afx::kStaticClass, IDC_VIEW_FRIENDLY, "", 80, 38, 152, 9, kLabel},
          {afx::kStaticClass, 1179, "", 7, 52, 70, 9, kLabel},
          {afx::kStaticClass, IDC_VIEW_ISSUER, "", 80, 52, 152, 9, kLabel},
          {afx::kStaticClass, 1223, "", 7, 66, 70, 9, kLabel},
          {afx::kStaticClass, IDC_VIEW_VALIDITY, "", 80, 66, 152, 9, kLabel},
          {afx::kStaticClass, 1224, "", 7, 82, 225, 9, kLabel},
          {afx::kEditClass, IDC_VIEW_NAME_EDIT, "", 7, 93, 225, 12,
           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_READONLY},
          {afx::kButtonClass, IDOK, "", 125, 135, 50, 14, kPush | BS_DEFPUSHBUTTON},
          {afx::kButtonClass, IDCANCEL, "", 182, 135, 50, 14, kPush}}});
  });
}

}  // namespace

IMPLEMENT_DYNAMIC(CCerticateSelectDlg, CDialog)
IMPLEMENT_DYNAMIC(CViewCertificateDlg, CDialog)

BEGIN_MESSAGE_MAP(CCerticateSelectDlg, CDialog)
END_MESSAGE_MAP()

CCerticateSelectDlg::CCerticateSelectDlg(CertificateRef* target)
    : CDialog(IDD_CERTIFICATE_SELECT, nullptr), m_pTarget(target) {
  RegisterTemplates();
}

CCerticateSelectDlg::~CCerticateSelectDlg() = default;

void CCerticateSelectDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CCerticateSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_SELECT_CAPTION));
  // The place is given in dialog units and MapDialogRect turns it into pixels by the dialog's
  // font, so this can be done only once the dialog window exists.
  RECT place = kListPlace;
  MapDialogRect(&place);
  m_List.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, place, this,
                IDC_CERTIFICATE_LIST);
  // Without the full-row style a click on the issuer or expiry column would not select the row.
  m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  const UINT headings[] = {IDS_COLUMN_SUBJECT, IDS_COLUMN_ISSUER, IDS_COLUMN_EXPIRY};
  // The column order is the one FillList writes: 0 subject, 1 issuer, 2 expiry.
  for (int i = 0; i < 3; ++i) m_List.InsertColumn(i, Text(headings[i]), LVCFMT_LEFT, 120);
  GetDlgItem(IDOK)->SetWindowText(Text(IDS_OK));
  GetDlgItem(IDCANCEL)->SetWindowText(Text(IDS_CANCEL));
  FillList();
  return TRUE;
}

// Rebuilds the rows and m_Items together. If the store cannot be opened, both stay empty.
void CCerticateSelectDlg::FillList() {
  m_List.DeleteAllItems();
  m_Items.clear();
  if (HCERTSTORE store = CertOpenSystemStoreA(0, "MY")) {
    // Each enumeration call frees the context passed to it, so the loop must not free one itself.
    // The CertificateRef made inside takes its own duplicate and outlives that step.
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
         cert = CertEnumCertificatesInStore(store, cert)) {
      auto reference = std::make_unique<CertificateRef>(cert, "MY");
      std::string subject, issuer;
      reference->GetDisplayName(subject);
      reference->GetIssuerName(issuer);
      // Inserting at the end gives the row the number its reference gets in m_Items; sorting the
      // list would break the lookup in OnOK.
      const int item = m_List.InsertItem(m_List.GetItemCount(), subject.c_str());
      m_List.SetItemText(item, 1, issuer.c_str());
      m_List.SetItemText(item, 2, LocalDateText(reference->GetNotAfter()).c_str());
      m_Items.push_back(std::move(reference));
    }
    // With flags 0 the close does not invalidate the contexts still held by m_Items.
    CertCloseStore(store, 0);
  }
}

// With no row selected the target keeps its former value and the dialog still ends with IDOK, so
// that result alone does not tell the caller that the target changed.
void CCerticateSelectDlg::OnOK() {
  const int item = m_List.GetNextItem(-1, LVNI_SELECTED);
  // The assignment gives the target its own duplicate of the context, which remains valid after
  // the dialog and m_Items are gone. The target object itself must outlive the dialog.
  if (item >= 0 && item < static_cast<int>(m_Items.size())) *m_pTarget = *m_Items[static_cast<size_t>(item)];
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CViewCertificateDlg, CDialog)
END_MESSAGE_MAP()

CViewCertificateDlg::CViewCertificateDlg(const CertificateRef& certificate)
    : CDialog(IDD_CERTIFICATE_VIEW, nullptr), m_Certificate(certificate) {
  RegisterTemplates();
}

BOOL CViewCertificateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_VIEW_CAPTION));
  GetDlgItem(IDOK)->SetWindowText(Text(IDS_OK));
  GetDlgItem(IDCANCEL)->SetWindowText(Text(IDS_CANCEL));
  // Pairs of label control and string resource; the numbers must match the static controls in the
  // template.
  const std::pair<UINT, UINT> labels[] = {{1096, 2123}, {1222, 2124}, {1179, 2125}, {1223, 2126}, {1224, 2127}};
  for (const auto& [control, text] : labels) GetDlgItem(int(control))->SetWindowText(Text(text));
  // The getters clear their argument first, so a reference whose certificate cannot be found
  // leaves these fields empty.
  std::string name, friendly, issuer;
  m_Certificate.GetDisplayName(name);
  m_Certificate.GetFriendlyName(friendly);
  m_Certificate.GetIssuerName(issuer);
  auto* names = static_cast<CComboBox*>(GetDlgItem(IDC_VIEW_NAME));
  // AddString returns the new entry's position, which is selected at once so that the one name
  // shows in the closed combo box.
  names->SetCurSel(names->AddString(name.c_str()));
  GetDlgItem(IDC_VIEW_NAME_EDIT)->SetWindowText(name.c_str());
  GetDlgItem(IDC_VIEW_FRIENDLY)->SetWindowText(friendly.c_str());
  GetDlgItem(IDC_VIEW_ISSUER)->SetWindowText(issuer.c_str());
  const std::string validity =
      LocalDateText(m_Certificate.GetNotBefore()) + " to " + LocalDateText(m_Certificate.GetNotAfter());
  GetDlgItem(IDC_VIEW_VALIDITY)->SetWindowText(validity.c_str());
  return TRUE;
}
