// CHelpDlg: the help page, the fourth page of the main property sheet
// (template 169): support, update check, technical support and diagnostics.
#pragma once

#include "platform/afx/property_sheet.h"
#include "utility/shell/tamsoview_resources.h"

class CHelpDlg : public CPropertyPage {
  DECLARE_DYNAMIC(CHelpDlg)

 public:
  enum { IDD = IDD_HELP_PAGE };
  CHelpDlg() : CPropertyPage(IDD) {}
};
