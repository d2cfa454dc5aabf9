// Tamsopurge's dialog (resource 102): a short notice while the purge runs.
// Its initialisation purges, waits a second and ends the dialog with IDOK,
// and posts WM_USER + 1, which does the same should it arrive before the
// dialog has closed.
#pragma once

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/messages/message_map.h"

namespace tamsopurge {

inline constexpr UINT kDialogId = 102;
inline constexpr UINT kIconId = 128;
inline constexpr UINT kPurgeMessage = WM_USER + 1;
inline constexpr const char* kNoticeText = "Begin to remove the ZPX6A01/6A02 drivers";

// Registers the dialog template and the application icon.
void RegisterResources();

class CTamsopurgeDlg : public CDialog {
 public:
  CTamsopurgeDlg();

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  LRESULT OnPurgeMessage(WPARAM wParam, LPARAM lParam);
  HCURSOR OnQueryDragIcon();
  DECLARE_MESSAGE_MAP()

 private:
  void PurgeAndEnd();
  HICON m_hIcon;
};

}  // namespace tamsopurge
