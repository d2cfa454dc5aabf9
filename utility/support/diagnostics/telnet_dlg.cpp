// The telnet dialog; see telnet_dlg.h.
#include "utility/support/diagnostics/telnet_dlg.h"

#include <cctype>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/win32/processes/shell_execute.h"

// Takes a host and a port from two edits, checks them and starts the system's telnet client with
// both on its command line. The labels come from string resources while the dialog opens. OnOK
// passes the edits through ValidTelnetTarget before anything is started, and a refused input
// leaves the dialog open.
IMPLEMENT_DYNAMIC(CTelnetDlg, CDialog)

namespace {

constexpr UINT IDS_TELNET_TITLE = 2114;
constexpr UINT IDS_ENTER_HOST = 2194;
constexpr UINT IDS_ERROR_CAPTION = 2163;
constexpr size_t kMaxHostName = 253;

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

bool ValidTelnetTarget(const std::string& host, const std::string& port) {
  // A leading hyphen is refused because the client could read such a host as an option.
  if (host.empty() || host.size() > kMaxHostName || host[0] == '-') return false;
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  if (port.empty()) return true;
  // At most five digits reach std::stoi, so it cannot overflow: "99999" converts and then fails
  // the range, "00080" passes as 80.
  if (port.size() > 5) return false;
  for (unsigned char c : port)
    if (!std::isdigit(c)) return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

CTelnetDlg::CTelnetDlg() : CDialog(IDD) { RegisterHelpResources(); }

BOOL CTelnetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_TELNET_TITLE));
  GetDlgItem(1219)->SetWindowText(Text(2110));
  GetDlgItem(1220)->SetWindowText(Text(2111));
  GetDlgItem(IDCANCEL)->SetWindowText(Text(2112));
  GetDlgItem(IDOK)->SetWindowText(Text(2113));
  return TRUE;
}

void CTelnetDlg::OnOK() {
  const std::string port = GetDlgItem(1127)->GetWindowTextString();
  const std::string host = GetDlgItem(1128)->GetWindowTextString();
  // An empty host, or one that is no host name or address, is asked for
  // again; the dialog stays open.
  if (!ValidTelnetTarget(host, port)) {
    MessageBoxA(GetSafeHwnd(), Text(IDS_ENTER_HOST), Text(IDS_ERROR_CAPTION), MB_ICONERROR);
    return;
  }
  // An empty port leaves just a blank after the host, which adds no second argument.
  const std::string parameters = host + " " + port;
  ShellExecuteA(GetSafeHwnd(), "open", "telnet", parameters.c_str(), nullptr, SW_SHOW);
  EndDialog(IDOK);
}
