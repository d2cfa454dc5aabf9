// The EAP peer layer: decodes each EAP packet of an EAP-Packet frame,
// answers Identity and Notification requests, hands method requests to the
// configured method, answers a request for another method with a Nak that
// names the configured one (RFC 3748 5.3.1), answers a resent request with
// the response it already sent (RFC 3748 4.1), and reports the outcome to
// the EAPOL layer.
#include "supplicant/eap/eap_entity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <openssl/crypto.h>
#include <openssl/provider.h>

const EapMethodEntry EapMethodTable[] = {
    {EAP_TYPE_MD5, init_eapchap, eapchap_decode_packet, true},
    {EAP_TYPE_TLS, init_eaptls, eaptls_decode_packet, false},
    {-1, nullptr, nullptr, false},
};

namespace {

const EapMethodEntry* FindMethod(int type) {
  for (const EapMethodEntry* m = EapMethodTable; m->type != -1; ++m) {
    if (m->type == type) return m;
  }
  return nullptr;
}

CredentialsPrompt g_prompt = nullptr;
NoticeHandler g_notice = nullptr;

bool MethodMaySucceed(const EapEntity* e) {
  if (e->eapType == EAP_TYPE_MD5) return e->md5State == 1 || e->md5State == 3;
  if (e->eapType == EAP_TYPE_TLS) return eaptls_may_succeed(e);
  return false;
}

void ForgetLastRequest(EapEntity* e) {
  e->lastRequestId = -1;
  e->lastResponse.clear();
}

// Asks for the credentials; false only when the supplicant stopped while
// the prompt was up. A prompt the user cancelled leaves the values a new
// prompt starts with, empty ones: they are taken as entered, so the
// Identity is answered with an empty name, that is not at all.
bool AskCredentials(EapEntity* e) {
  std::string user, password;
  const bool confirmed = g_prompt && g_prompt(e->cancel, &user, &password);
  if (e->cancel && e->cancel->load() != 0) {
    OPENSSL_cleanse(password.data(), password.size());
    return false;
  }
  if (!confirmed) {
    OPENSSL_cleanse(password.data(), password.size());
    user.clear();
    password.clear();
  }
  e->showResult = 1;
  OPENSSL_cleanse(e->password, sizeof e->password);
  std::strncpy(e->password, password.c_str(), sizeof e->password - 1);
  OPENSSL_cleanse(password.data(), password.size());
  delete[] e->userName;
  e->userName = new char[user.size() + 1];
  std::memcpy(e->userName, user.c_str(), user.size() + 1);
  return true;
}

}  // namespace

EapEntity::~EapEntity() { Clear(); }

void EapEntity::Clear() {
  OPENSSL_cleanse(password, sizeof password);
  delete[] userName;
  userName = nullptr;
  showResult = 0;
  md5State = 0;
  ForgetLastRequest(this);
  eaptls_free_session(this);
}

void set_credentials_prompt(CredentialsPrompt prompt) { g_prompt = prompt; }
CredentialsPrompt credentials_prompt() { return g_prompt; }
void set_notice_handler(NoticeHandler handler) { g_notice = handler; }

void show_notice(const char* text, const char* caption) {
  if (g_notice) g_notice(text, caption);
  else std::printf("%s: %s\n", caption, text);
}

int eap_register_algorithms() {
  // The legacy provider brings RC4 and the DES-based PEM key encryption; the
  // default provider must then be loaded explicitly as well. Both are given
  // back when the process ends.
  static OSSL_PROVIDER* defaultProvider = nullptr;
  static OSSL_PROVIDER* legacyProvider = nullptr;
  static int result = [] {
    defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
    legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
    std::atexit([] {
      if (legacyProvider) OSSL_PROVIDER_unload(legacyProvider);
      if (defaultProvider) OSSL_PROVIDER_unload(defaultProvider);
    });
    return defaultProvider && legacyProvider ? 0 : -1;
  }();
  return result;
}

int eap_init_method(const char* configPath, const char* networkName, int eapType, EapEntity* entity) {
  entity->configPath = configPath;
  entity->networkName = networkName;
  const EapMethodEntry* method = FindMethod(eapType);
  if (!method) {
    std::printf("[Error:]Unknown Authentication Type\n");
    return -1;
  }
  int result = method->init(configPath, networkName, entity);
  entity->eapType = static_cast<uint8_t>(eapType);
  ForgetLastRequest(entity);
  return result;
}

int build_eap(uint8_t code, uint8_t identifier, uint8_t type, uint32_t n, const uint8_t* payload, uint8_t* out,
              uint32_t* outLength) {
  uint32_t header = type ? 5 : 4;
  uint32_t total = n + header;
  out[0] = code;
  out[1] = identifier;
  out[2] = static_cast<uint8_t>(total >> 8);
  out[3] = static_cast<uint8_t>(total);
  if (type) out[4] = type;
  if (n) std::memcpy(out + header, payload, n);
  *outLength = total;
  return 0;
}

int eap_decode_packet(const uint8_t* packet, uint32_t length, uint8_t** reply, uint32_t* replyLength,
                      EapEntity* e) {
  *reply = nullptr;
  *replyLength = 0;
  if (length < 4) {
    std::printf("Truncated EAP packet\n");
    return -1;
  }
  uint8_t code = packet[0];
  uint8_t identifier = packet[1];
  uint32_t eapLength = (uint32_t{packet[2]} << 8) | packet[3];
  // The packet is what its length field says; bytes after it are padding.
  if (eapLength < 4 || eapLength > length) {
    std::printf("EAP packet length %u does not fit the %u bytes received\n", eapLength, length);
    return -1;
  }
  length = eapLength;
  if ((code == EAP_CODE_REQUEST || code == EAP_CODE_RESPONSE) && length < 5) {
    std::printf("Truncated EAP packet\n");
    return -1;
  }

  int result = EAP_RESULT_REQUEST;
  uint8_t* payload = nullptr;
  uint32_t n = 0;
  bool emptyResponse = false;  // a response without type data (Notification)
  uint8_t responseType = 0;

  switch (code) {
    case EAP_CODE_REQUEST: {
      uint8_t type = packet[4];
      responseType = type;
      if (identifier == e->lastRequestId && type == e->lastRequestType && !e->lastResponse.empty()) {
        // A resend of the request just answered: the same response again.
        *replyLength = static_cast<uint32_t>(e->lastResponse.size());
        *reply = new uint8_t[*replyLength];
        std::memcpy(*reply, e->lastResponse.data(), *replyLength);
        return e->lastResult;
      }
      if (type == EAP_TYPE_IDENTITY) {
        *e->receivedId = identifier;
        if (e->eapType == EAP_TYPE_MD5) {
          if (*e->suppStatus == 0 || !e->userName) {
            if (!AskCredentials(e)) return EAP_RESULT_CANCELLED;
          }
          n = static_cast<uint32_t>(std::strlen(e->userName));
          payload = new uint8_t[n + 1];
          std::memcpy(payload, e->userName, n);
        } else if (eap_get_identity(e, &payload, &n) != 0) {
          return -1;
        }
        result = EAP_RESULT_IDENTITY;
      } else if (type == EAP_TYPE_NOTIFICATION) {
        std::printf("Received EAP Notify\n");
        // Answered with an empty Notification Response: an authenticator
        // waits for it before it goes on, and without it retransmits the
        // Notification and at last ends the authentication as failed.
        emptyResponse = true;
      } else if (type == EAP_TYPE_NAK) {
        std::printf("Received EAP NAK\n");
      } else {
        const EapMethodEntry* method = FindMethod(type);
        if (!method || type != e->eapType) {
          // Not the configured method: a Nak naming the one we want.
          std::printf("Unsupported EAP type\n");
          responseType = EAP_TYPE_NAK;
          n = 1;
          payload = new uint8_t[1]{e->eapType};
        } else {
          const uint8_t* input = method->wholePacket ? packet : packet + 5;
          uint32_t inputLength = method->wholePacket ? length : length - 5;
          if (method->decode(input, inputLength, &payload, &n, e) == -1) {
            delete[] payload;
            return -1;
          }
        }
      }
      break;
    }
    case EAP_CODE_RESPONSE:
      std::printf("received EAP_RESPONSE packet -- error\n");
      return -1;
    case EAP_CODE_SUCCESS:
      // A Success before the method could have ended is not believed.
      if (!MethodMaySucceed(e)) {
        std::printf("Ignored EAP Success before the method completed\n");
        return -1;
      }
      if (e->eapType == EAP_TYPE_MD5) eapchap_decode_packet(packet, length, &payload, &n, e);
      result = EAP_RESULT_SUCCESS;
      if (e->showResult) {
        show_notice("Authentication Success", "EAP Message");
        e->showResult = 0;
      }
      ForgetLastRequest(e);
      break;
    case EAP_CODE_FAILURE:
      if (e->eapType == EAP_TYPE_MD5) eapchap_decode_packet(packet, length, &payload, &n, e);
      result = EAP_RESULT_FAILURE;
      if (e->showResult) {
        show_notice("Authentication Failure", "EAP Authentication");
        e->showResult = 0;
      }
      ForgetLastRequest(e);
      break;
    default:
      std::printf("Unknown EAP code type\n");
      break;
  }

  if (n > 0 || emptyResponse) {
    uint8_t* response = new (std::nothrow) uint8_t[n + 5];
    if (!response) {
      std::printf("Malloc failed\n");
      delete[] payload;
      return -1;
    }
    build_eap(EAP_CODE_RESPONSE, identifier, responseType, n, payload, response, replyLength);
    *reply = response;
    e->lastRequestId = identifier;
    e->lastRequestType = packet[4];
    e->lastResult = result;
    e->lastResponse.assign(response, response + *replyLength);
  }
  if (payload) {
    OPENSSL_cleanse(payload, n);
    delete[] payload;
  }
  return result;
}
