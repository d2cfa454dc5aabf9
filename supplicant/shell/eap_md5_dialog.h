// The credentials dialog of EAP-MD5 (dialog 141): user name, password and
// domain, OK and Cancel. It is topmost and ends itself with IDCANCEL once
// the supplicant's stop flag is set (looked at every 50 ms). The
// supplicant asks through `prompt_eap_md5_credentials`, which the shell
// installs as the EAP layer's credentials prompt and which also shows the
// EAP layer's notices as message boxes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/afx/dialogs/dialog.h"

inline constexpr UINT IDD_EAP_MD5 = 141;
inline constexpr UINT IDC_EAP_USER_NAME = 1001;
inline constexpr UINT IDC_EAP_PASSWORD = 1002;
inline constexpr UINT IDC_EAP_DOMAIN = 1003;
inline constexpr UINT_PTR kCancelCheckTimer = 123;
inline constexpr UINT kCancelCheckPeriodMs = 50;
inline constexpr char kEapMd5Caption[] = "EAP-MD5 Authentication";

class CEapMd5Dlg : public CDialog {
 public:
  explicit CEapMd5Dlg(std::atomic<uint32_t>* cancel, CWnd* parent = nullptr);
  ~CEapMd5Dlg() override;

  BOOL OnInitDialog() override;

  std::string m_userName;
  std::string m_password;
  std::string m_domain;  // exchanged with its edit, not used

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  std::atomic<uint32_t>* cancel_;
};

// Registers the dialog's template (once per process).
void RegisterEapMd5Dialog();

// Runs the dialog modally on the GUI thread and waits for it (called on
// the authentication worker); true with the values entered after OK,
// false after Cancel or when *cancel was set. Secrets left in the dialog
// are wiped when it goes.
bool prompt_eap_md5_credentials(std::atomic<uint32_t>* cancel, std::string* userName, std::string* password);

// Installs the prompt and the message boxes of the EAP layer's notices.
void install_eap_dialogs();
