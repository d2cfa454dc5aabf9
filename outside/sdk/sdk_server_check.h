// The server certificate an EAP method's TLS handshake brought, and the
// checks the SDK's server-verification calls make of it: the chain up to
// a trusted root (for the purpose of a TLS server), up to one root named
// by its store reference, and its names.
//
// The names: field 2001 (dNSName) the subjectAltName's DNS names, 1001
// (domainName) the subject's common name, 1002 (domainNameReversed) that
// name with its labels in reverse order ("com.example.radius"), 1000
// (commonName) the subject's common names. A domain check (match 0)
// passes for the domain itself or a name under it (for the reversed field:
// the domain or a name that begins with it and a dot); match 1 asks for
// the exact name. Names compare without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace acsdk {

struct ServerChain {
  std::vector<std::vector<uint8_t>> certificates;  // DER, the server's own first
};

// Whether the chain leads from the server's certificate to one of the
// anchors (DER), each certificate within its validity, for a TLS server.
bool ChainLeadsTo(const ServerChain& chain, const std::vector<std::vector<uint8_t>>& anchors);

// The values of a field of the server's certificate (empty: none).
std::vector<std::string> ServerFieldValues(const ServerChain& chain, int field);

// A domain check (match 0) or an exact one of one value.
bool NameMatches(int field, const std::string& value, const std::string& wanted, int match);

}  // namespace acsdk
