// Interim: the modal dialog "Select Adapter" (list box 2001 of dialog 2000)
// is not built on the framework yet. With several cards and no default
// index the choice is left to the caller, as a cancelled dialog would.
#include "adapterlib/adapter_enumeration.h"

namespace tamsolib {

int CAdapterSelectDlg::RunDialog() { return 2; }

}  // namespace tamsolib
