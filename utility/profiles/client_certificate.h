// Whether a profile's join can present its client certificate: EAP-TLS and
// PEAP with EAP-TLS inside need one from the user's personal store, the
// certificate of the stored thumbprint or, as the adapter library also
// finds it, the one named by the profile's identity. A join the user asked
// for and that cannot have its certificate is refused with one box; an
// automatic one is not made.
#pragma once

#include "adapterlib/client/client_api.h"
#include "platform/afx/afx_types.h"

bool ClientCertificateMissing(const WirelessProfile& profile);
// The box of a missing certificate ("Can't find user certificate.",
// "Certificate ERROR"), shown once on the owner.
void ShowClientCertificateMissing(HWND owner);
