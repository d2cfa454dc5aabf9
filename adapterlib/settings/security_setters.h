// The link-security setters and getters: WEP keys, privacy, the
// authentication mode, the 802.1X switch, the SSID that starts an
// association, and the credentials and EAP methods of the 802.1X SDK's
// port. Each setter records the codes in the selected port, writes the
// driver parameter of the same name and sets the driver's OID, in that
// order; failures are not reported.
#pragma once

#include <cstdint>

namespace tamsolib {

void ZX_SetPrivacy(int type, int bits);
void ZX_SetEncryptionStatus(uint32_t status);
void ZX_SetAuthenticaionMode(int code);
void ZX_SetDefaultKeyID(int index);
void ZX_SetWEPKey(int index, int length, const uint8_t* key);
void ZX_Set802_1xStatus(int flag);
void ZX_SetSSID(const char* ssid);
void ZX_ADD_PSK_CONX(const char* passPhrase, const int* length);
void ZX_ADD_PMK_CONX(const uint8_t* key, int length);
void ZX_REMOVE_PSK_CONX();
void ZX_SetMHSecurityInfo(int infrastructure, int kind, int eapKind);
int ZX_Set_8021x_conf(const char* text, int kind);
void ZX_Set_8021x_tunnle(int outer, int ttls, int peap);
// The port's server check: with `validate` the server's chain must lead
// to a trusted root, to the root of `caReference` (the SDK's reference of
// a "ROOT" store certificate) when it is not empty, and its name must be
// `serverName` when that is not empty (exactly with `exactName`, else the
// name or one within that domain); without `validate` the server is
// accepted unchecked.
void ZX_Set_8021x_server_check(int validate, const char* caReference, const char* serverName, int exactName);
int ZX_GetPrivacy(int* type, int* bits);
int ZX_GetAuthenticaionMode();
int ZX_GetWEPKeyValid(int bits, int index);
int ZX_Get802_1xStatus();
int ZX_GetDefaultKeyID();
void ZX_SetDefaultEncryptionAlgorithm(int algorithm);
int ZX_GetDefaultEncryptionAlgorithm();

}  // namespace tamsolib
