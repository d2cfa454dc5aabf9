// CAboutDlg: the about box (template 174): the program's version, the
// registered owner and organisation, and the update check's button.
#pragma once

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/windows/runtime_class.h"
#include "utility/shell/controls/link_static.h"
#include "utility/support/help/help_resources.h"

class CAboutDlg : public CDialog {
  DECLARE_DYNAMIC(CAboutDlg)

 public:
  enum { IDD = IDD_ABOUT };
  CAboutDlg();
  BOOL OnInitDialog() override;

 protected:
  void OnUpdate();
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()

 private:
  CLinkStatic m_link;
  CFont m_boldFont;
  CFont m_buttonFont;
};
