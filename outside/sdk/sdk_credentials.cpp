// Credential objects and answers. A pre-shared key made from a pass phrase
// is kept as its 32 key bytes (PBKDF2-HMAC-SHA1 with the SSID, OpenSSL),
// never as the pass phrase.
//
// The 802.1X exchange puts these kinds of credential request to a port:
// its identity, the EAP method it takes for the one the server proposes,
// its password (each for the outer method or the one inside a tunnel),
// its client certificate, and the verification of the server's
// certificate, whose checks (acCredServerVerify...) run on the chain the
// server sent (sdk_server_check.h), the roots from the system's ROOT
// stores or the one a reference names. An answer names an open request of the port and gives
// what that kind asks for; the request ends when the library completes
// it. The bytes of an object given are copied at once (the library may
// destroy the object right after) and cleared when the request closes.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/sdk/acauth.h"
#include "outside/sdk/sdk_state.h"
#include "outside/sdk/sdk_store_certificates.h"

namespace acsdk {
namespace {

std::mutex g_objectsLock;
std::map<acCredential, std::string> g_objects;
acCredential g_nextObject = 0x100;

int Create(acCredential* out, const void* bytes, size_t length) {
  if (!out || (length && !bytes)) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(g_objectsLock);
  *out = g_nextObject++;
  g_objects[*out].assign(static_cast<const char*>(bytes), length);
  return AC_OK;
}

struct OpenRequest {
  acPort port = 0;
  uint32_t type = 0;
  int32_t proposal[2] = {};
  int32_t depth = 0;
  std::shared_ptr<const ServerChain> chain;
  bool completed = false;
  CredentialAnswer answer;
};

std::mutex g_requestsLock;
std::map<uint32_t, OpenRequest> g_requests;
uint32_t g_nextRequest = 1;

void Clear(std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

void Close(std::map<uint32_t, OpenRequest>::iterator it) {
  Clear(it->second.answer.identity);
  Clear(it->second.answer.password);
  Clear(it->second.answer.certificate);
  g_requests.erase(it);
}

// Runs `fn` on the port's open request `id` of one of the kinds (0: any);
// AC_ERR_NOT_FOUND when there is none.
template <typename Fn>
int WithRequest(acPort port, uint32_t id, uint32_t kind, Fn fn) {
  std::lock_guard<std::mutex> hold(g_requestsLock);
  auto it = g_requests.find(id);
  if (it == g_requests.end() || it->second.port != port || it->second.completed) return AC_ERR_NOT_FOUND;
  if (kind != 0 && it->second.type != kind) return AC_ERR_INVALID_ARGUMENT;
  return fn(it->second);
}

// The bytes of a credential object into an answer's field.
int GiveObject(acPort port, uint32_t id, uint32_t kind, acCredential object,
               std::vector<uint8_t> CredentialAnswer::*field) {
  std::vector<uint8_t> bytes;
  if (!CredentialBytes(object, bytes)) return AC_ERR_INVALID_ARGUMENT;
  const int result = WithRequest(port, id, kind, [&](OpenRequest& r) {
    Clear(r.answer.*field);
    r.answer.*field = bytes;
    return AC_OK;
  });
  Clear(bytes);
  return result;
}

// The server check of a verification request: `fn` over its chain.
template <typename Fn>
int WithChain(acPort port, uint32_t id, int* passed, Fn fn) {
  if (!passed) return AC_ERR_INVALID_ARGUMENT;
  *passed = 0;
  std::shared_ptr<const ServerChain> chain;
  const int found = WithRequest(port, id, kCredRequestServerVerify, [&](OpenRequest& r) {
    chain = r.chain;
    return AC_OK;
  });
  if (found != AC_OK) return found;
  if (!chain) return AC_ERR_FAILED;
  // The checks run outside the lock: the roots come from the stores.
  *passed = fn(*chain) ? 1 : 0;
  return AC_OK;
}

}  // namespace

uint32_t PutCredentialRequest(acPort port, uint32_t type, int32_t proposedVendor, int32_t proposedType, int32_t depth,
                              std::shared_ptr<const ServerChain> chain) {
  acCredRequest request{};
  {
    std::lock_guard<std::mutex> hold(g_requestsLock);
    request.id = g_nextRequest++;
    if (g_nextRequest == 0) g_nextRequest = 1;
    OpenRequest& r = g_requests[request.id];
    r.port = port;
    r.type = type;
    r.proposal[0] = proposedVendor;
    r.proposal[1] = proposedType;
    r.depth = depth;
    r.chain = std::move(chain);
  }
  request.type = type;
  request.depth = depth;
  request.number = 0;
  PostCredential(port, request);
  return request.id;
}

bool TakeCredentialAnswer(acPort port, uint32_t id, CredentialAnswer& answer) {
  std::lock_guard<std::mutex> hold(g_requestsLock);
  auto it = g_requests.find(id);
  if (it == g_requests.end() || it->second.port != port || !it->second.completed) return false;
  answer = std::move(it->second.answer);
  Close(it);
  return true;
}

void DropCredentialRequest(acPort port, uint32_t id) {
  std::lock_guard<std::mutex> hold(g_requestsLock);
  auto it = g_requests.find(id);
  if (it != g_requests.end() && it->second.port == port) Close(it);
}

bool CredentialBytes(acCredential object, std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> hold(g_objectsLock);
  auto it = g_objects.find(object);
  if (it == g_objects.end()) return false;
  bytes.assign(it->second.begin(), it->second.end());
  return true;
}

int DestroyCredential(acCredential* object) {
  if (!object) return AC_ERR_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(g_objectsLock);
  auto it = g_objects.find(*object);
  if (it != g_objects.end()) {
    // The bytes are cleared before the storage goes.
    volatile char* p = it->second.data();
    for (size_t i = 0; i < it->second.size(); ++i) p[i] = 0;
    g_objects.erase(it);
  }
  *object = 0;
  return AC_OK;
}

}  // namespace acsdk

extern "C" {

int acRsnPskCreate(acCredential* psk, const char* passPhrase, const uint8_t* ssid, uint32_t ssidLength) {
  if (!passPhrase || (ssidLength && !ssid) || ssidLength > 32) return AC_ERR_INVALID_ARGUMENT;
  const size_t length = std::strlen(passPhrase);
  if (length < 8 || length > 63) return AC_ERR_INVALID_ARGUMENT;
  uint8_t key[32];
  if (PKCS5_PBKDF2_HMAC_SHA1(passPhrase, int(length), ssid, int(ssidLength), 4096, sizeof key, key) != 1)
    return AC_ERR_FAILED;
  const int result = acsdk::Create(psk, key, sizeof key);
  OPENSSL_cleanse(key, sizeof key);
  return result;
}
int acRsnBinPskCreate(acCredential* psk, const uint8_t* key, uint32_t length) {
  return length == 32 ? acsdk::Create(psk, key, length) : AC_ERR_INVALID_ARGUMENT;
}
int acIdentityCreate(acCredential* identity, const char* text, uint32_t length) {
  return acsdk::Create(identity, text, length);
}
int acPasswordCreate(acCredential* password, const char* text, uint32_t length) {
  return acsdk::Create(password, text, length);
}
int acCertCreate(acCredential* certificate, const char* reference, int) {
  return reference ? acsdk::Create(certificate, reference, std::strlen(reference)) : AC_ERR_INVALID_ARGUMENT;
}

int acCredComplete(acPort port, uint32_t request) {
  return acsdk::WithRequest(port, request, 0, [](acsdk::OpenRequest& r) {
    r.completed = true;
    return AC_OK;
  });
}
int acCredDeferred(acPort port, uint32_t request) {
  // The request stays open for a later answer.
  return acsdk::WithRequest(port, request, 0, [](acsdk::OpenRequest&) { return AC_OK; });
}
int acCredSessionStart(acPort, uint32_t, int) { return AC_ERR_NOT_FOUND; }
int acCredIdentity(acPort port, uint32_t request, acCredential identity) {
  return acsdk::GiveObject(port, request, acsdk::kCredRequestIdentity, identity, &acsdk::CredentialAnswer::identity);
}
int acCredMachineIdentity(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredPassword(acPort port, uint32_t request, acCredential password) {
  return acsdk::GiveObject(port, request, acsdk::kCredRequestPassword, password, &acsdk::CredentialAnswer::password);
}
int acCredUserCert(acPort port, uint32_t request, acCredential certificate) {
  return acsdk::GiveObject(port, request, acsdk::kCredRequestUserCert, certificate,
                           &acsdk::CredentialAnswer::certificate);
}
int acCredEapSIM(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredGetEapMethod(acPort port, uint32_t request, int32_t* method, int inner) {
  if (!method) return AC_ERR_INVALID_ARGUMENT;
  return acsdk::WithRequest(port, request, acsdk::kCredRequestEapMethods, [&](acsdk::OpenRequest& r) {
    if ((inner != 0) != (r.depth != 0)) return AC_ERR_NOT_FOUND;  // the request is for the other method
    method[0] = r.proposal[0];
    method[1] = r.proposal[1];
    return AC_OK;
  });
}
int acCredGetEapFASTMode(acPort, uint32_t, int*) { return AC_ERR_NOT_FOUND; }
int acCredEapMethods(acPort port, uint32_t request, const int32_t* pairs, int count) {
  if (!pairs || count < 1) return AC_ERR_INVALID_ARGUMENT;
  // The first pair is the method taken.
  return acsdk::WithRequest(port, request, acsdk::kCredRequestEapMethods, [&](acsdk::OpenRequest& r) {
    r.answer.methodGiven = true;
    r.answer.method[0] = pairs[0];
    r.answer.method[1] = pairs[1];
    return AC_OK;
  });
}
int acCredGetEapNotification(acPort, uint32_t, char*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredGetEapSIMAltIdentity(acPort, uint32_t, char*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredGetEapFASTAID(acPort, uint32_t, uint8_t*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredEapFASTPacTypes(acPort, uint32_t, const int*, int) { return AC_ERR_NOT_FOUND; }
int acCredEapTTLSTunnelMethod(acPort, uint32_t, int) { return AC_ERR_NOT_FOUND; }
int acCredServerVerifyChain(acPort port, uint32_t request, int* passed) {
  return acsdk::WithChain(port, request, passed,
                          [](const acsdk::ServerChain& chain) { return acsdk::ChainLeadsTo(chain, acsdk::TrustedRoots()); });
}
int acCredServerVerifyCA(acPort port, uint32_t request, const char* caName, int* passed) {
  if (!caName) return AC_ERR_INVALID_ARGUMENT;
  const std::string reference = caName;
  return acsdk::WithChain(port, request, passed, [&](const acsdk::ServerChain& chain) {
    // The chain must lead to that root itself; a root of another store
    // kind ("MY") is no trusted root.
    if (reference.find(":ROOT:") == std::string::npos) return false;
    const auto root = acsdk::OpenCertificateReference(reference);
    return root && acsdk::ChainLeadsTo(chain, {root->der});
  });
}
int acCredServerVerifyDomain(acPort port, uint32_t request, int field, const char* domain, int match, int* passed) {
  if (!domain) return AC_ERR_INVALID_ARGUMENT;
  if (field != AC_CERT_FIELD_DNS_NAME && field != AC_CERT_FIELD_DOMAIN_NAME && field != AC_CERT_FIELD_DOMAIN_NAME_REVERSED)
    return AC_ERR_INVALID_ARGUMENT;
  return acsdk::WithChain(port, request, passed, [&](const acsdk::ServerChain& chain) {
    for (const std::string& value : acsdk::ServerFieldValues(chain, field))
      if (acsdk::NameMatches(field, value, domain, match)) return true;
    return false;
  });
}
int acCredServerVerifyField(acPort port, uint32_t request, int field, const char* text, int match, int* passed) {
  if (!text || field != AC_CERT_FIELD_COMMON_NAME) return AC_ERR_INVALID_ARGUMENT;
  return acsdk::WithChain(port, request, passed, [&](const acsdk::ServerChain& chain) {
    for (const std::string& value : acsdk::ServerFieldValues(chain, field))
      if (acsdk::NameMatches(field, value, text, match)) return true;
    return false;
  });
}
int acCredServerGetField(acPort port, uint32_t request, int field, int index, char* text, uint32_t* length) {
  if (!text || !length || index < 0) return AC_ERR_INVALID_ARGUMENT;
  int unused = 0;
  std::vector<std::string> values;
  const int result = acsdk::WithChain(port, request, &unused, [&](const acsdk::ServerChain& chain) {
    values = acsdk::ServerFieldValues(chain, field);
    return true;
  });
  if (result != AC_OK) return result;
  if (size_t(index) >= values.size()) return AC_ERR_NOT_FOUND;
  const std::string& value = values[size_t(index)];
  if (*length == 0 || value.size() > *length - 1) return AC_ERR_INVALID_ARGUMENT;
  value.copy(text, value.size());
  text[value.size()] = '\0';
  *length = uint32_t(value.size());
  return AC_OK;
}
int acCredServerVerified(acPort port, uint32_t request, int verdict) {
  return acsdk::WithRequest(port, request, acsdk::kCredRequestServerVerify, [&](acsdk::OpenRequest& r) {
    r.answer.verdictGiven = true;
    r.answer.accepted = verdict != 0;
    return AC_OK;
  });
}

}  // extern "C"
