// The diagnostics' connection repair as the main dialog's repair worker
// runs it after a join: the adapter's address released and renewed and the
// clean-up commands run, on a diagnostics object of its own. Called on the
// worker's thread.
#pragma once

void RepairAdapterConnection();
