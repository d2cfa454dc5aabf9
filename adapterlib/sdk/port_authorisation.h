// Whether the selected port's authentication (802.1X, or the handshake of
// a pre-shared key) has yet to authorise the link: a link that is up but
// not authorised is not a connection.
#pragma once

namespace tamsolib {

// True while the selected port authenticates or after its authentication
// failed; false when it passed or none runs (open and WEP links).
bool PortAuthorisationPending();

// The selected port's authorisation for Tamsoview's join notice:
// 0 none runs (or no port), 1 running, 2 authorised, 3 refused.
int ZX_GetPortAuthorisation();

}  // namespace tamsolib
