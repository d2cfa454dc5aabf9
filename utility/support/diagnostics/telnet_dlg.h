// CTelnetDlg: the telnet dialog of the diagnostics (template 199): a host
// and a port, handed to the system's telnet client.
#pragma once

#include <string>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/windows/runtime_class.h"
#include "utility/support/help/help_resources.h"

// Whether the host is a host name or an IPv4 address (letters, digits,
// dots and hyphens, not starting with a hyphen, at most 253 characters) and
// the port empty or a number of 1 to 65535: what reaches the telnet
// client's command line can be nothing but its host and port.
bool ValidTelnetTarget(const std::string& host, const std::string& port);

class CTelnetDlg : public CDialog {
  DECLARE_DYNAMIC(CTelnetDlg)

 public:
  enum { IDD = IDD_TELNET };
  CTelnetDlg();
  BOOL OnInitDialog() override;

 protected:
  void OnOK() override;
};
