// CHelpDlg: the help page, the fourth page of the main property sheet
// (template 169): the support web page, the update check, the technical
// support dialog, the diagnostics dialog and a link to the about box. It
// also runs the diagnostics dialog's release, renewal and repair requests
// on worker threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/afx/drawing/fonts.h"
#include "platform/afx/dialogs/property_sheet.h"
#include "utility/shell/controls/link_static.h"
#include "utility/shell/controls/my_static.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/support/diagnostics/diagnostics_dlg.h"

// The support web page: the option "SupportHost" (else this name) and the
// fixed path.
inline constexpr char kDefaultSupportHost[] = "www.example.com";
inline constexpr char kSupportPagePath[] = "/support/networkingsupport.asp";

class CHelpDlg : public CPropertyPage {
  DECLARE_DYNAMIC(CHelpDlg)

 public:
  enum { IDD = IDD_HELP_PAGE };
  CHelpDlg();
  ~CHelpDlg() override;

  BOOL OnInitDialog() override;
  CAdvancedDlg& Diagnostics() { return m_diagnostics; }
  // True while an IP tool worker runs.
  bool RunningIpTool() const { return m_nIpTools.load() > 0; }

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnLinkClicked(WPARAM wParam, LPARAM lParam);
  void OnSupport();
  void OnUpdate();
  void OnTechSupport();
  void OnDiagnostics();
  LRESULT OnRunIpTool(WPARAM wParam, LPARAM lParam);
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()

 private:
  CFont m_titleFont;
  CFont m_textFont;
  CLinkStatic m_aboutLink;
  CMyStatic m_descriptions[5];
  CMyStatic m_titles[4];
  CAdvancedDlg m_diagnostics;
  std::atomic<int> m_nIpTools{0};
  // The tools run one at a time, in the order they were asked for. Run over
  // each other, a release asked for before a renewal could end after it,
  // leaving the adapter without the address the last request asked for,
  // and a repair would read the address that another tool's release or
  // renewal had just changed when it sets the release-confirmed flag.
  std::mutex m_ipToolLock;
  std::condition_variable m_ipToolTurn;
  uint64_t m_nNextIpTool = 0;     // the ticket the next request takes
  uint64_t m_nServedIpTool = 0;   // the ticket whose tool may run
};
