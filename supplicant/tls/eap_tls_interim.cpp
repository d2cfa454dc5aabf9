// Interim EAP-TLS: the method refuses every request until the TLS client
// is in place.
#include "supplicant/eap/eap_entity.h"

int init_eaptls(const char* configPath, const char* networkName, EapEntity* entity) {
  entity->configPath = configPath;
  entity->networkName = networkName;
  return eap_register_algorithms();
}

int eaptls_decode_packet(const uint8_t*, uint32_t, uint8_t** reply, uint32_t* replyLength, EapEntity*) {
  *reply = nullptr;
  *replyLength = 0;
  return -1;
}

bool eaptls_may_succeed(const EapEntity*) { return false; }
void eaptls_free_session(EapEntity*) {}
