// The profile list page's entry points in their first form: they keep the
// Zero Configuration lock and the adapter's presence. The page's own code
// (the rows, their refresh and the buttons) takes these bodies over.
#include "utility/profiles/my_connections.h"

void CMyConnections::SetZeroConfigActive(BOOL active) { bZeroConfigLock = active != FALSE ? 1 : 0; }

void CMyConnections::OnAdapterArrived() { bAdapterPresent = 1; }

void CMyConnections::OnAdapterRemoved() { bAdapterPresent = 0; }
