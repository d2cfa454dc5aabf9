// The checks of the server's certificate (sdk_server_check.h), by OpenSSL.
#include "outside/sdk/sdk_server_check.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>

#include "outside/sdk/acauth.h"

namespace acsdk {
namespace {

// Judges a server's certificate chain with OpenSSL, decoding the DER bytes afresh on each call and
// keeping no state. ChainLeadsTo verifies the chain against the given anchors; ServerFieldValues
// reads names from the first certificate, and NameMatches compares one such value with a wanted
// name. Reading names verifies nothing, so a matching name carries weight only together with a
// chain that passed.
X509* Decode(const std::vector<uint8_t>& der) {
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, long(der.size()));
  // d2i_X509 moves p past what it read; bytes left over mean the input was not exactly one
  // certificate.
  if (x && p != der.data() + der.size()) {
    X509_free(x);
    return nullptr;
  }
  return x;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Reversed(const std::string& name) {
  std::vector<std::string> labels;
  size_t from = 0;
  for (size_t dot; (dot = name.find('.', from)) != std::string::npos; from = dot + 1)
    labels.push_back(name.substr(from, dot - from));
  // The last label has no dot after it. A name without dots comes back unchanged, and
  // "example.com." gives "com.example", its empty last label adding nothing.
  labels.push_back(name.substr(from));
  std::string out;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) out += (out.empty() ? "" : ".") + *it;
  return out;
}

std::vector<std::string> CommonNames(X509* x) {
  std::vector<std::string> names;
  X509_NAME* subject = X509_get_subject_name(x);
  // Starts at -1 because the search begins after the index it is given; a negative result ends the
  // loop.
  for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) {
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0) continue;
    // Built with the explicit length, so a NUL inside the name survives for ServerFieldValues to
    // find.
    names.emplace_back(reinterpret_cast<char*>(text), size_t(length));
    OPENSSL_free(text);
  }
  return names;
}

}  // namespace

bool ChainLeadsTo(const ServerChain& chain, const std::vector<std::vector<uint8_t>>& anchors) {
  if (chain.certificates.empty() || anchors.empty()) return false;
  X509* leaf = Decode(chain.certificates.front());
  X509_STORE* store = X509_STORE_new();
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  bool passed = false;
  if (leaf && store && untrusted) {
    for (const auto& der : anchors)
      if (X509* root = Decode(der)) {
        X509_STORE_add_cert(store, root);
        // The store holds its own reference, so ours is released here.
        X509_free(root);
      }
    // Starts at 1, after the leaf. These certificates only help to build the path and are not
    // trusted by being here; the stack owns them from the push on.
    for (size_t i = 1; i < chain.certificates.size(); ++i)
      if (X509* x = Decode(chain.certificates[i])) sk_X509_push(untrusted, x);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    if (ctx && X509_STORE_CTX_init(ctx, store, leaf, untrusted) == 1) {
      X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
      // Only 1 is a pass, since the call can also return a negative value on error.
      passed = X509_verify_cert(ctx) == 1;
    }
    X509_STORE_CTX_free(ctx);
  }
  // Frees the stack with its certificates. This and the frees below accept null, so they also
  // serve when a creation above failed.
  sk_X509_pop_free(untrusted, X509_free);
  X509_STORE_free(store);
  X509_free(leaf);
  return passed;
}

std::vector<std::string> ServerFieldValues(const ServerChain& chain, int field) {
  std::vector<std::string> values;
  if (chain.certificates.empty()) return values;
  X509* x = Decode(chain.certificates.front());
  if (!x) return values;
  if (field == AC_CERT_FIELD_DNS_NAME) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
      if (name->type != GEN_DNS) continue;
      const ASN1_IA5STRING* dns = name->d.dNSName;
      values.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)), size_t(ASN1_STRING_length(dns)));
    }
    GENERAL_NAMES_free(names);
  } else if (field == AC_CERT_FIELD_COMMON_NAME) {
    values = CommonNames(x);
  } else if (field == AC_CERT_FIELD_DOMAIN_NAME || field == AC_CERT_FIELD_DOMAIN_NAME_REVERSED) {
    const std::vector<std::string> names = CommonNames(x);
    // The subject's last common name is the one used when there are several.
    if (!names.empty()) values.push_back(field == AC_CERT_FIELD_DOMAIN_NAME ? names.back() : Reversed(names.back()));
  }
  X509_free(x);
  // A name with a NUL inside is no name: it could pass for a shorter one.
  values.erase(std::remove_if(values.begin(), values.end(),
                              [](const std::string& v) { return v.find('\0') != std::string::npos; }),
               values.end());
  return values;
}

bool NameMatches(int field, const std::string& value, const std::string& wanted, int match) {
  const std::string v = Lower(value), w = Lower(wanted);
  // An empty wanted name matches nothing, or it would equal an empty value.
  if (w.empty()) return false;
  if (v == w) return true;
  // The value must be longer than the wanted name, so the index of the dot below stays inside it.
  if (match != 0 || v.size() <= w.size()) return false;
  if (field == AC_CERT_FIELD_DOMAIN_NAME_REVERSED) return v.compare(0, w.size(), w) == 0 && v[w.size()] == '.';
  // The dot keeps the match on a label boundary: for "example.com", "radius.example.com" has a dot
  // at index 6 and passes, while "badexample.com" has "d" at index 2 and fails.
  return v.compare(v.size() - w.size(), w.size(), w) == 0 && v[v.size() - w.size() - 1] == '.';
}

}  // namespace acsdk
