// The repair after a join: a diagnostics object of its own, never shown,
// runs the diagnostics' repair (release, renew and the clean-up commands).
#include "utility/shell/main_dialog/connection_repair.h"

#include "utility/support/diagnostics/diagnostics_dlg.h"

void RepairAdapterConnection() {
  CAdvancedDlg diagnostics;
  diagnostics.RepairConnection();
}
