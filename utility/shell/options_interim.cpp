// The options page's adapter notices in their first form: they keep the
// adapter's presence. The page's own code (its controls, loading and
// applying the options) takes these bodies over.
#include "utility/shell/options_dlg.h"

void COptionsDlg::OnAdapterArrived() { m_bAdapterPresent = true; }

void COptionsDlg::OnAdapterRemoved() { m_bAdapterPresent = false; }
