// Credential answers. The stand-in runs no 802.1X exchange yet, so it puts
// no credential request to a port: every answer names a request it does
// not know.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "outside/sdk/acauth.h"
#include "outside/sdk/sdk_state.h"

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

}  // namespace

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
  std::string bytes(passPhrase);
  bytes.push_back('\0');
  bytes.append(reinterpret_cast<const char*>(ssid), ssidLength);
  const int result = acsdk::Create(psk, bytes.data(), bytes.size());
  std::fill(bytes.begin(), bytes.end(), '\0');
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

int acCredComplete(acPort, uint32_t) { return AC_ERR_NOT_FOUND; }
int acCredDeferred(acPort, uint32_t) { return AC_ERR_NOT_FOUND; }
int acCredSessionStart(acPort, uint32_t, int) { return AC_ERR_NOT_FOUND; }
int acCredIdentity(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredMachineIdentity(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredPassword(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredUserCert(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredEapSIM(acPort, uint32_t, acCredential) { return AC_ERR_NOT_FOUND; }
int acCredGetEapMethod(acPort, uint32_t, int32_t*, int) { return AC_ERR_NOT_FOUND; }
int acCredGetEapFASTMode(acPort, uint32_t, int*) { return AC_ERR_NOT_FOUND; }
int acCredEapMethods(acPort, uint32_t, const int32_t*, int) { return AC_ERR_NOT_FOUND; }
int acCredGetEapNotification(acPort, uint32_t, char*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredGetEapSIMAltIdentity(acPort, uint32_t, char*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredGetEapFASTAID(acPort, uint32_t, uint8_t*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredEapFASTPacTypes(acPort, uint32_t, const int*, int) { return AC_ERR_NOT_FOUND; }
int acCredEapTTLSTunnelMethod(acPort, uint32_t, int) { return AC_ERR_NOT_FOUND; }
int acCredServerVerifyChain(acPort, uint32_t, int*) { return AC_ERR_NOT_FOUND; }
int acCredServerVerifyCA(acPort, uint32_t, const char*, int*) { return AC_ERR_NOT_FOUND; }
int acCredServerVerifyDomain(acPort, uint32_t, int, const char*, int, int*) { return AC_ERR_NOT_FOUND; }
int acCredServerVerifyField(acPort, uint32_t, int, const char*, int, int*) { return AC_ERR_NOT_FOUND; }
int acCredServerGetField(acPort, uint32_t, int, int, char*, uint32_t*) { return AC_ERR_NOT_FOUND; }
int acCredServerVerified(acPort, uint32_t, int) { return AC_ERR_NOT_FOUND; }

}  // extern "C"
