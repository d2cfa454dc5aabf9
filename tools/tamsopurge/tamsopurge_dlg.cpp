// Tamsopurge's dialog; see tamsopurge_dlg.h.
#include "tools/tamsopurge/tamsopurge_dlg.h"

#include <QColor>
#include <QImage>

#include "platform/afx/dialogs/dialog_template.h"
#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/objects/kernel_objects.h"
#include "tools/common/device_removal.h"
#include "tools/tamsopurge/purge.h"

namespace tamsopurge {

// Registers the dialog's resources and runs the purge from a message the dialog posts to itself.
// Registration has to come before a dialog is constructed, because the constructor already loads
// the icon by its id. Initialisation posts the message and returns; its handler and the OK handler
// share one routine, which purges, waits a second and ends the dialog.
void RegisterResources() {
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(QColor(0x8C, 0x2F, 0x1F));
  afx::RegisterImage(afx::ImageKind::kIcon, kIconId, icon);
  // The button lacks WS_VISIBLE and is disabled, so the user sees only the icon and the notice.
  // The notice ends at 35 + 144 = 179, which leaves 7 units of margin in the width of 186.
  afx::RegisterDialogTemplate({kDialogId, 0, 0, 186, 46, DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                               WS_EX_APPWINDOW, "Tamsopurge", "MS Sans Serif", 8,
                               {
                                   {afx::kStaticClass, static_cast<UINT>(-1), "", 7, 7, 20, 20,
                                    WS_CHILD | WS_VISIBLE | SS_ICON, 0, kIconId},
                                   {afx::kStaticClass, static_cast<UINT>(-1), kNoticeText, 35, 14, 144, 8,
                                    WS_CHILD | WS_VISIBLE | SS_LEFT},
                                   {afx::kButtonClass, IDOK, "Go!", 129, 28, 50, 14,
                                    WS_CHILD | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON},
                               }});
}

BEGIN_MESSAGE_MAP(CTamsopurgeDlg, CDialog)
  ON_MESSAGE(kPurgeMessage, OnPurgeMessage)
  ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CTamsopurgeDlg::CTamsopurgeDlg() : CDialog(kDialogId), m_hIcon(AfxLoadIcon(kIconId)) {}

BOOL CTamsopurgeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  // The purge runs once the dialog is on the screen, so that its notice is
  // seen for the purge and the second after it (run from here, the dialog
  // would end before it was ever shown).
  PostMessage(kPurgeMessage, 0, 0);
  return TRUE;
}

// CDialog::OnOK is not called, as the shared routine ends the dialog itself once the purge is
// done.
void CTamsopurgeDlg::OnOK() { PurgeAndEnd(); }

LRESULT CTamsopurgeDlg::OnPurgeMessage(WPARAM, LPARAM) {
  PurgeAndEnd();
  return 0;
}

HCURSOR CTamsopurgeDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CTamsopurgeDlg::PurgeAndEnd() {
  // A failure is reported but does not change the outcome: the dialog ends with IDOK either way.
  // The box is modal, so the second's pause starts after it is closed.
  if (!PurgeInfFiles()) MessageBoxA(m_hWnd, "Cannot Remove ZEPHRIX ZPX6A01/6A02", "Error", MB_OK);
  Sleep(1000);
  EndDialog(IDOK);
}

}  // namespace tamsopurge
