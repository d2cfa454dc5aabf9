/*
 * Decides whether a profile needs a client certificate that the personal store cannot supply,
 * trying the stored thumbprint first and the display name second, and shows the error box for that
 * case.
 */
#include "utility/profiles/client_certificate.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adapterlib/client/security_codes.h"
#include "platform/afx/message_box.h"
#include "utility/profiles/certificate_ref.h"

bool ClientCertificateMissing(const WirelessProfile& p) {
  if (!security_codes::Is8021x(p.nAuthMode)) return false;
  if (p.nEapMethod != 3 && !(p.nEapMethod == 2 && p.nInnerMethod == 6)) return false;
  // The stored length is held within 0 to 20, the size of a SHA-1 hash; a negative one counts as
  // no thumbprint.
  const size_t length = p.nClientCertHashLen > 0 ? std::min<size_t>(size_t(p.nClientCertHashLen), 20) : 0;
  if (length > 0 && CertificateRef(p.abClientCertHash, length, "MY").HasCertificate()) return false;
  // Bounded by the field's size, as a full field may lack a terminator.
  const std::string name(p.szClientCertName, strnlen(p.szClientCertName, sizeof p.szClientCertName));
  if (name.empty()) return true;
  bool named = false;
  if (HCERTSTORE store = CertOpenSystemStoreA(0, "MY")) {
    for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr && !named;
         cert = CertEnumCertificatesInStore(store, cert)) {
      std::string display;
      CertificateRef(cert, "MY").GetDisplayName(display);
      if (display == name) {
        named = true;
        // Leaving the loop early skips the enumeration call that would have freed this context.
        CertFreeCertificateContext(cert);
        break;
      }
    }
    CertCloseStore(store, 0);
  }
  return !named;
}

void ShowClientCertificateMissing(HWND owner) {
  MessageBox(owner, "Can't find user certificate.", "Certificate ERROR", MB_OK | MB_ICONERROR);
}
