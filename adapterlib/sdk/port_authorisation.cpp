/*
 * Translates the selected port's authentication status into a number from 0 to 3 and derives from
 * it whether the link still lacks authorisation. Without a port, 802.1X, a handle or a readable
 * status the number stays 0, which counts as not pending.
 */
#include "adapterlib/sdk/port_authorisation.h"

#include "adapterlib/sdk/selected_port.h"

namespace tamsolib {

int ZX_GetPortAuthorisation() {
  int state = 0;
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    if (!p.ieee8021x || !p.portHandle) return;
    int status = AC_PORT_STATUS_IDLE;
    if (acPortGetStatus(p.portHandle, &status) != AC_OK) return;
    state = status == AC_PORT_STATUS_AUTHENTICATING ? 1
            : status == AC_PORT_STATUS_AUTHENTICATED ? 2
            : status == AC_PORT_STATUS_FAILED        ? 3
                                                     : 0;
  });
  return state;
}

bool PortAuthorisationPending() {
  const int state = ZX_GetPortAuthorisation();
  return state == 1 || state == 3;
}

}  // namespace tamsolib
