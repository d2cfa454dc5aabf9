// CTechSupportDlg: the technical-support dialog (template 260): a title and
// the text of how to reach technical support.
#pragma once

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/windows/runtime_class.h"
#include "utility/support/help/help_resources.h"

class CTechSupportDlg : public CDialog {
  DECLARE_DYNAMIC(CTechSupportDlg)

 public:
  enum { IDD = IDD_TECH_SUPPORT };
  CTechSupportDlg();
  BOOL OnInitDialog() override;

 private:
  CFont m_titleFont;
  CFont m_textFont;
};
