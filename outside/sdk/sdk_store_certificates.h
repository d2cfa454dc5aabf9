// Certificates of the system's stores as the SDK opens them: a reference
// "win32cert:<user|machine>:<MY|ROOT>:<thumbprint>" (acCertUrlWin32String)
// opened through the platform's certificate store calls, with the private
// key file the store keeps beside a certificate of "MY", and every
// certificate of the user's and the machine's "ROOT" stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace acsdk {

struct StoreCertificate {
  std::vector<uint8_t> der;
  std::string keyPem;  // empty when the store has no key for it
  ~StoreCertificate();
};

// The certificate a reference names; null for a reference of another form,
// a store or certificate that is not there.
std::optional<StoreCertificate> OpenCertificateReference(const std::string& reference);

// The DER of every certificate in the user's and the machine's ROOT stores.
std::vector<std::vector<uint8_t>> TrustedRoots();

}  // namespace acsdk
