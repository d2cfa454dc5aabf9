// CAdvAuthPage: the 802.1X page of the advanced sheet (template 208): the
// EAP method and, for the tunnelled ones, the inner method; user name,
// password and identity; the client certificate of the user's personal
// store; whether the server is validated, against which trusted root and
// server name. Certificates are kept in the profile as SHA-1 thumbprints.
#pragma once

#include <memory>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "platform/afx/controls.h"
#include "platform/afx/cstring.h"
#include "platform/afx/fonts.h"
#include "platform/afx/list_controls.h"
#include "platform/afx/property_sheet.h"
#include "utility/profiles/certificate_ref.h"

inline constexpr UINT IDD_ADVANCED_8021X = 208;
inline constexpr UINT IDC_AUTH_METHOD = 1141;
inline constexpr UINT IDC_AUTH_VALIDATE_SERVER = 1060;
inline constexpr UINT IDC_AUTH_AUTO_CREDENTIALS = 1143;
inline constexpr UINT IDC_AUTH_HIDDEN1 = 1059;
inline constexpr UINT IDC_AUTH_INNER = 1142;
inline constexpr UINT IDC_AUTH_HIDDEN2 = 1144;
inline constexpr UINT IDC_AUTH_USER = 1145;
inline constexpr UINT IDC_AUTH_PASSWORD = 1146;
inline constexpr UINT IDC_AUTH_CONFIRM = 1147;
inline constexpr UINT IDC_AUTH_IDENTITY = 1148;
inline constexpr UINT IDC_AUTH_CERT_NAME = 1149;
inline constexpr UINT IDC_AUTH_SELECT_CERT = 1150;
inline constexpr UINT IDC_AUTH_VIEW_CERT = 1151;
inline constexpr UINT IDC_AUTH_CA = 1152;
inline constexpr UINT IDC_AUTH_SERVER_OPTION = 1061;
inline constexpr UINT IDC_AUTH_SERVER_NAME = 1155;

class CAdvancedPropSheet;

class CAdvAuthPage : public CPropertyPage {
  DECLARE_DYNAMIC(CAdvAuthPage)

 public:
  CAdvAuthPage();
  ~CAdvAuthPage() override;

  void SaveToProfile();
  BOOL Validate(CString& message);
  const CertificateRef& ClientCertificate() const { return m_ClientCert; }
  const CertificateRef& TrustedCa() const { return m_CaCert; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void OnEapMethodChanged();
  void OnValidateServerClicked();
  void OnAutoCredentialsClicked();
  void OnInnerMethodChanged();
  void OnCaChanged();
  void OnSelectCertificate();
  void OnViewCertificate();

  void FillCaList();
  void SetUpTtls();
  void CredentialsOn();
  void CredentialsOff();
  void CredentialsCleared();
  void CertificateOn();
  void CertificateOff();
  void HiddenCheckState();
  void ShowClientCertificate();
  void SelectCa(const CertificateRef& reference);
  UINT SelectedText(CComboBox& list);
  void SelectByCode(CComboBox& list, int code);
  BOOL CredentialsRefusal(CString& message);
  BOOL ServerNameRefusal(CString& message);
  BOOL CertificateRefusal(CString& message);
  BOOL IdentityRefusal(CString& message);
  void Enable(UINT id, bool on);
  bool Checked(UINT id);
  void Check(UINT id, bool on);
  WirelessProfile* Profile() const;

  CComboBox m_Method;
  CButton m_ValidateServer, m_AutoCredentials, m_Hidden1;
  CComboBox m_Inner;
  CButton m_Hidden2;
  CEdit m_User, m_Password, m_Confirm;
  CertificateRef m_ClientCert{"MY"};
  CertificateRef m_CaCert{"MY"};
  CAdvancedPropSheet* m_pSheet = nullptr;
  CComboBox m_Ca;
  // The certificates the CA list's entries point at; the page owns them, so
  // they go with it however its windows are torn down.
  std::vector<std::unique_ptr<CertificateRef>> m_CaChoices;
  CEdit m_ServerName;
  CButton m_ServerOption;
  CEdit m_CertName, m_Identity;
  CFont m_Font;
};
