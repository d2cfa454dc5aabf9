// The status page's troubleshooting tips: the tip file of the language,
// its sections and pages, the two paging links and the animation that
// plays while a tip is new; see connection_tips.h and your_connection_dlg.h.
#include "utility/shell/status_page/connection_tips.h"

#include "platform/afx/messages/private_messages.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/win32/files/profile_files.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/status_page/your_connection_dlg.h"

namespace {

// Shows troubleshooting tips on the status page, one page at a time. LoadConnectionTips fills
// m_tipValues from a section of the language's tip file, and ShowTipPage displays the title and
// current page once that load has succeeded. The two links move m_nTipPage and call ShowTipPage
// again. A timer limits the animation, and m_bAnimating keeps page changes from restarting it
// until StopAnimation clears the flag.
constexpr UINT IDC_WORKING = 1239;
constexpr UINT IDC_TIPS_TEXT = 1106;
constexpr UINT IDC_TIP_TITLE = 1163;
constexpr UINT IDC_TIP_PAGE = 1164;
constexpr UINT IDC_PREVIOUS_TIP = 1053;
constexpr UINT IDC_NEXT_TIP = 1054;

}  // namespace

std::string CYourConnectionDlg::TipFilePath(int languageIndex) {
  return g_strProgramFolder + TipFileName(languageIndex);
}

// A section number without a name leaves the loaded tips as they were. A named section that reads
// as empty clears m_bTipsLoaded, which makes ShowTipPage return without touching the controls.
void CYourConnectionDlg::LoadConnectionTips(int section) {
  const std::string name = TipSectionName(section);
  if (name.empty()) return;
  char buffer[kTipSectionBytes] = {};
  const DWORD length =
      GetPrivateProfileSection(name.c_str(), buffer, sizeof buffer, TipFilePath(g_nLanguageIndex).c_str());
  if (length == 0) {
    m_bTipsLoaded = false;
    return;
  }
  m_bTipsLoaded = true;
  m_tipValues = ::TipValues(buffer, sizeof buffer);
}

void CYourConnectionDlg::ShowTipPage() {
  if (!m_bTipsLoaded || m_hWnd == nullptr) return;
  ShowItem(IDC_WORKING, SW_HIDE);
  m_nextTip.SetNotifyParent(TRUE);
  m_previousTip.SetNotifyParent(TRUE);
  // Value 0 is the title, so pages count from 1; an index past the end shows empty text.
  SetItemText(IDC_TIP_TITLE, m_tipValues.empty() ? std::string() : m_tipValues[0]);
  const size_t page = static_cast<size_t>(m_nTipPage);
  SetItemText(IDC_TIP_PAGE, page < m_tipValues.size() ? m_tipValues[page] : std::string());
  for (UINT id : {IDC_TIP_TITLE, IDC_TIPS_TEXT, IDC_TIP_PAGE, IDC_PREVIOUS_TIP, IDC_NEXT_TIP}) ShowItem(id, SW_SHOW);
  // The animation plays for six seconds; a request while it plays is dropped.
  if (m_bAnimating) return;
  m_bAnimating = true;
  if (m_animation.m_hWnd != nullptr) {
    m_animation.ShowWindow(SW_SHOW);
    m_animation.Play();
  }
  SetTimer(kTipAnimationTimer, kTipAnimationMs);
}

void CYourConnectionDlg::StopAnimation() {
  KillTimer(kTipAnimationTimer);
  if (m_animation.m_hWnd != nullptr) m_animation.Stop();
  m_bAnimating = false;
}

void CYourConnectionDlg::HideTips() {
  if (m_hWnd == nullptr) return;
  m_nextTip.SetNotifyParent(FALSE);
  m_previousTip.SetNotifyParent(FALSE);
  if (m_animation.m_hWnd != nullptr) m_animation.ShowWindow(SW_HIDE);
  for (UINT id : {IDC_TIP_TITLE, IDC_TIPS_TEXT, IDC_TIP_PAGE, IDC_PREVIOUS_TIP, IDC_NEXT_TIP}) ShowItem(id, SW_HIDE);
}

LRESULT CYourConnectionDlg::OnLinkClicked(WPARAM wParam, LPARAM) {
  if (wParam == IDC_NEXT_TIP) {
    // With four values the last page is 3. The cast comes before the subtraction because an empty
    // list must give -1, not a huge unsigned bound.
    if (m_nTipPage < static_cast<int>(m_tipValues.size()) - 1) m_nTipPage++;
    ShowTipPage();
  } else if (wParam == IDC_PREVIOUS_TIP) {
    if (m_nTipPage != 1) m_nTipPage--;
    ShowTipPage();
  }
  return 0;
}
