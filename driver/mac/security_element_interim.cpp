// Interim: the scan list and its BSS descriptors are not built yet, so no
// BSS is known to offer pre-authentication and the own element's
// pre-authentication bit stays clear.
#include "driver/mac/security_element.h"

BOOLEAN SecCurrentBssOffersPreAuth(const AdapterContext* Adapter) {
  (void)Adapter;
  return FALSE;
}
