// The EAP-MD5 credentials dialog; see eap_md5_dialog.h.
#include "supplicant/shell/eap_md5_dialog.h"

#include <openssl/crypto.h>

#include <mutex>

#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/message_map.h"
#include "platform/afx/messages/message_pump.h"
#include "supplicant/eap/eap_entity.h"

namespace {

// The text of an edit and back, as dialog data exchange does it.
void ExchangeText(CDataExchange* pDX, int id, std::string& value) {
  // A missing control leaves the value unchanged and reports nothing.
  CWnd* edit = pDX->m_pDlgWnd->GetDlgItem(id);
  if (edit == nullptr) return;
  if (pDX->m_bSaveAndValidate) value = edit->GetWindowTextString();
  else edit->SetWindowText(value.c_str());
}

void Wipe(std::string& secret) {
  // The bytes are overwritten before clear, which only resets the length and would leave the
  // secret in memory.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

void ShowNotice(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace

BEGIN_MESSAGE_MAP(CEapMd5Dlg, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CEapMd5Dlg::CEapMd5Dlg(std::atomic<uint32_t>* cancel, CWnd* parent) : CDialog(IDD_EAP_MD5, parent), cancel_(cancel) {}

// This runs however the dialog ended, so the password is wiped after Cancel and a set stop flag as
// well as after OK.
CEapMd5Dlg::~CEapMd5Dlg() { Wipe(m_password); }

BOOL CEapMd5Dlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Topmost from its template; raised over the other windows here.
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The supplicant's flag sends no message to the window, so a timer has to look at it.
  SetTimer(kCancelCheckTimer, kCancelCheckPeriodMs);
  return TRUE;
}

void CEapMd5Dlg::DoDataExchange(CDataExchange* pDX) {
  ExchangeText(pDX, IDC_EAP_USER_NAME, m_userName);
  ExchangeText(pDX, IDC_EAP_PASSWORD, m_password);
  ExchangeText(pDX, IDC_EAP_DOMAIN, m_domain);
}

void CEapMd5Dlg::OnTimer(UINT_PTR id) {
  // With a null flag the timer ends nothing, and the dialog waits for the user.
  if (id == kCancelCheckTimer && cancel_ != nullptr && cancel_->load() != 0) EndDialog(IDCANCEL);
}

void RegisterEapMd5Dialog() {
  static std::once_flag once;
  // Each prompt calls this function, and call_once keeps the template from being registered again,
  // even with several threads calling.
  std::call_once(once, [] {
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
    constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
    // The edit ids must match those in DoDataExchange; otherwise ExchangeText finds no control and
    // the typed text is silently lost.
    afx::RegisterDialogTemplate(
        {IDD_EAP_MD5, 0, 0, 206, 106, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOPMOST,
         kEapMd5Caption, "MS Sans Serif", 8,
         {
             {afx::kStaticClass, 0xFFFF, "Please input User information to authenticate", 10, 8, 186, 10, kLabel},
             {afx::kStaticClass, 0xFFFF, "User Name :", 10, 26, 50, 10, kLabel},
             {afx::kEditClass, IDC_EAP_USER_NAME, "", 64, 24, 132, 13, kEdit},
             {afx::kStaticClass, 0xFFFF, "Password :", 10, 44, 50, 10, kLabel},
             {afx::kEditClass, IDC_EAP_PASSWORD, "", 64, 42, 132, 13, kEdit | ES_PASSWORD},
             {afx::kStaticClass, 0xFFFF, "Domain :", 10, 62, 50, 10, kLabel},
             {afx::kEditClass, IDC_EAP_DOMAIN, "", 64, 60, 132, 13, kEdit},
             {afx::kButtonClass, IDOK, "OK", 44, 84, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
             {afx::kButtonClass, IDCANCEL, "Cancel", 112, 84, 50, 14,
              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         }});
  });
}

bool prompt_eap_md5_credentials(std::atomic<uint32_t>* cancel, std::string* userName, std::string* password) {
  RegisterEapMd5Dialog();
  bool confirmed = false;
  // The dialog's windows live on the GUI thread; the worker waits for it
  // there, as a modal dialog of its own thread would block it. No owner.
  afx::RunOnGuiThread([&] {
    // The dialog lives inside this lambda, so it is destroyed, and its password wiped, on the GUI
    // thread before the worker goes on.
    CEapMd5Dlg dialog(cancel);
    const INT_PTR result = dialog.DoModal();
    // The flag is read again because OK may be pressed after it was set but before the next timer
    // tick, up to about 50 ms later. Such an answer counts as cancelled.
    confirmed = result == IDOK && (cancel == nullptr || cancel->load() == 0);
    // The caller's strings are written only on confirmation and keep their former contents
    // otherwise. The copied password is then the caller's to wipe.
    if (confirmed) {
      *userName = dialog.m_userName;
      *password = dialog.m_password;
    }
  });
  return confirmed;
}

// Both hooks should be in place before a supplicant starts, since its worker reaches the dialog
// and the message boxes only through them.
void install_eap_dialogs() {
  set_credentials_prompt(prompt_eap_md5_credentials);
  set_notice_handler(ShowNotice);
}
