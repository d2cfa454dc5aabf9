// COptionsDlg: the options page, the third page of the main property sheet
// (template 135): who manages the adapter, automatic connection and the
// tray icon. The main dialog tells it of the adapter's arrival and removal.
#pragma once

#include "platform/afx/property_sheet.h"
#include "utility/shell/tamsoview_resources.h"

class COptionsDlg : public CPropertyPage {
 public:
  enum { IDD = IDD_OPTIONS_PAGE };
  COptionsDlg() : CPropertyPage(IDD) {}

  void OnAdapterArrived();
  void OnAdapterRemoved();

  bool AdapterPresent() const { return m_bAdapterPresent; }

 private:
  bool m_bAdapterPresent = false;
};
