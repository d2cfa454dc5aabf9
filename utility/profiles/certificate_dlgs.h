// The certificate dialogs of the 802.1X page: CCerticateSelectDlg
// (template 241) lists the user's personal certificates for a choice;
// CViewCertificateDlg (template 242) shows one certificate's names and
// validity.
#pragma once

#include <memory>
#include <vector>

#include "platform/afx/dialog.h"
#include "platform/afx/list_view.h"
#include "utility/profiles/certificate_ref.h"

inline constexpr UINT IDD_CERTIFICATE_SELECT = 241;
inline constexpr UINT IDD_CERTIFICATE_VIEW = 242;
inline constexpr UINT IDC_CERTIFICATE_LIST = 1196;
// The view's values: display name (combo box 1056 and edit 1054),
// friendly name, issuer and validity.
inline constexpr UINT IDC_VIEW_NAME = 1056;
inline constexpr UINT IDC_VIEW_NAME_EDIT = 1054;
inline constexpr UINT IDC_VIEW_FRIENDLY = 1198;
inline constexpr UINT IDC_VIEW_ISSUER = 1199;
inline constexpr UINT IDC_VIEW_VALIDITY = 1200;

class CCerticateSelectDlg : public CDialog {
  DECLARE_DYNAMIC(CCerticateSelectDlg)

 public:
  explicit CCerticateSelectDlg(CertificateRef* target);
  ~CCerticateSelectDlg() override;
  CListCtrl& List() { return m_List; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

 private:
  void FillList();

  CListCtrl m_List;
  CertificateRef* m_pTarget;
  // The references of the list's items, by item.
  std::vector<std::unique_ptr<CertificateRef>> m_Items;
};

class CViewCertificateDlg : public CDialog {
  DECLARE_DYNAMIC(CViewCertificateDlg)

 public:
  explicit CViewCertificateDlg(const CertificateRef& certificate);

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  CertificateRef m_Certificate;
};
