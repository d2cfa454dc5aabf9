// Credential answers. The stand-in runs no 802.1X exchange yet, so it puts
// no credential request to a port: every answer names a request it does
// not know.
#include "outside/sdk/acauth.h"

extern "C" {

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
