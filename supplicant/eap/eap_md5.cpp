// EAP-MD5 (MD5-Challenge, RFC 3748 5.4): the response value is MD5 over the
// identifier, the password and the challenge (RFC 1994).
#include "supplicant/eap/eap_entity.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/evp.h>

// Answers MD5 challenges and follows the method's progress in md5State, which starts at 0 here,
// becomes 1 once a response is built, and 3 or 4 on Success or Failure. The EAP layer accepts a
// Success only in state 1 or 3. The password and user name must already be in the entity when a
// challenge arrives.
int init_eapchap(const char* configPath, const char* networkName, EapEntity* entity) {
  entity->configPath = configPath;
  entity->networkName = networkName;
  entity->md5State = 0;
  return eap_register_algorithms();
}

int eapchap_decode_packet(const uint8_t* packet, uint32_t length, uint8_t** reply, uint32_t* replyLength,
                          EapEntity* e) {
  *reply = nullptr;
  *replyLength = 0;
  switch (packet[0]) {
    case EAP_CODE_REQUEST: {
      if (length < 6) return -1;
      uint8_t identifier = packet[1];
      uint32_t valueSize = packet[5];
      // The size is one byte, so the sum cannot overflow; a 16-byte challenge needs a packet of at
      // least 22 bytes.
      if (6 + valueSize > length) {
        std::printf("MD5 challenge of %u bytes does not fit the packet\n", valueSize);
        return -1;
      }
      size_t passwordLength = std::strlen(e->password);
      std::string input;
      // Reserving the full size keeps the appends from reallocating, which would leave a copy of
      // the password in freed memory.
      input.reserve(1 + passwordLength + valueSize);
      input.push_back(static_cast<char>(identifier));
      input.append(e->password, passwordLength);
      input.append(reinterpret_cast<const char*>(packet + 6), valueSize);
      uint8_t digest[16];
      unsigned int digestLength = 0;
      bool hashed = EVP_Digest(input.data(), input.size(), digest, &digestLength, EVP_md5(), nullptr) == 1;
      // Wiped before the result is tested, so the failure path leaves no password behind either.
      OPENSSL_cleanse(input.data(), input.size());
      if (!hashed) return -1;
      // The name follows the size byte and digest: four letters give 17 + 4 = 21 bytes.
      size_t userLength = e->userName ? std::strlen(e->userName) : 0;
      *replyLength = static_cast<uint32_t>(17 + userLength);
      *reply = new uint8_t[*replyLength];
      (*reply)[0] = 16;
      std::memcpy(*reply + 1, digest, 16);
      if (userLength) std::memcpy(*reply + 17, e->userName, userLength);
      e->md5State = 1;
      return 0;
    }
    case EAP_CODE_SUCCESS:
      if (length > 4) {
        std::string text(reinterpret_cast<const char*>(packet + 4), length - 4);
        show_notice(text.c_str(), "CHAP Authentication Success:");
      }
      e->md5State = 3;
      return EAP_RESULT_SUCCESS;
    case EAP_CODE_FAILURE:
      e->md5State = 4;
      return EAP_RESULT_FAILURE;
    default:
      return -1;
  }
}
