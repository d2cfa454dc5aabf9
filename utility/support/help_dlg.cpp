// The help page; see help_dlg.h.
#include "utility/support/help_dlg.h"

IMPLEMENT_DYNAMIC(CHelpDlg, CPropertyPage)
