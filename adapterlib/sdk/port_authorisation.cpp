#include "adapterlib/sdk/port_authorisation.h"

#include "adapterlib/sdk/selected_port.h"

namespace tamsolib {

bool PortAuthorisationPending() {
  bool pending = false;
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    if (!p.ieee8021x || !p.portHandle) return;
    int status = AC_PORT_STATUS_IDLE;
    if (acPortGetStatus(p.portHandle, &status) != AC_OK) return;
    pending = status == AC_PORT_STATUS_AUTHENTICATING || status == AC_PORT_STATUS_FAILED;
  });
  return pending;
}

}  // namespace tamsolib
