// The per-network EAP state of one supplicant context, the method table and
// the EAP layer's entry points.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint8_t EAP_CODE_REQUEST = 1;
inline constexpr uint8_t EAP_CODE_RESPONSE = 2;
inline constexpr uint8_t EAP_CODE_SUCCESS = 3;
inline constexpr uint8_t EAP_CODE_FAILURE = 4;

inline constexpr uint8_t EAP_TYPE_IDENTITY = 1;
inline constexpr uint8_t EAP_TYPE_NOTIFICATION = 2;
inline constexpr uint8_t EAP_TYPE_NAK = 3;
inline constexpr uint8_t EAP_TYPE_MD5 = 4;
inline constexpr uint8_t EAP_TYPE_TLS = 13;

// Results of eap_decode_packet.
inline constexpr int EAP_RESULT_REQUEST = 0;
inline constexpr int EAP_RESULT_IDENTITY = 1;
inline constexpr int EAP_RESULT_SUCCESS = 3;
inline constexpr int EAP_RESULT_FAILURE = 4;
inline constexpr int EAP_RESULT_CANCELLED = 5;

struct EapTlsSession;

struct EapEntity {
  const char* configPath = nullptr;
  const char* networkName = nullptr;
  uint8_t eapType = 0;
  std::atomic<uint32_t>* suppStatus = nullptr;
  uint32_t* eapFail = nullptr;
  uint8_t* firstAuth = nullptr;
  uint32_t* previousId = nullptr;
  uint32_t* receivedId = nullptr;
  std::atomic<uint32_t>* cancel = nullptr;
  uint8_t md5State = 0;
  char password[128] = {};
  char* userName = nullptr;
  uint32_t showResult = 0;
  // The last request answered and its response, to answer a resend of the
  // same request (same identifier) with the same response (RFC 3748 4.1).
  int lastRequestId = -1;
  uint8_t lastRequestType = 0;
  int lastResult = 0;
  std::vector<uint8_t> lastResponse;
  // EAP-TLS state of this context (null until the method is initialised).
  EapTlsSession* tls = nullptr;

  EapEntity() = default;
  EapEntity(const EapEntity&) = delete;
  EapEntity& operator=(const EapEntity&) = delete;
  ~EapEntity();
  // Clears the credentials and the method state (secrets wiped).
  void Clear();
};

// Method entry points share one shape.
using EapMethodInit = int (*)(const char* configPath, const char* networkName, EapEntity* entity);
using EapMethodDecode = int (*)(const uint8_t* input, uint32_t length, uint8_t** reply, uint32_t* replyLength,
                                EapEntity* entity);
struct EapMethodEntry {
  int type;
  EapMethodInit init;
  EapMethodDecode decode;
  bool wholePacket;  // the handler takes the whole EAP packet, else the type data
};
// The table, ended by type -1.
extern const EapMethodEntry EapMethodTable[];

int eap_init_method(const char* configPath, const char* networkName, int eapType, EapEntity* entity);
// The EAP packet of `length` bytes (the EAPOL body); the reply is allocated
// with new[] and owned by the caller.
int eap_decode_packet(const uint8_t* packet, uint32_t length, uint8_t** reply, uint32_t* replyLength,
                      EapEntity* entity);
int build_eap(uint8_t code, uint8_t identifier, uint8_t type, uint32_t n, const uint8_t* payload, uint8_t* out,
              uint32_t* outLength);

int init_eapchap(const char* configPath, const char* networkName, EapEntity* entity);
int eapchap_decode_packet(const uint8_t* packet, uint32_t length, uint8_t** reply, uint32_t* replyLength,
                          EapEntity* entity);
int init_eaptls(const char* configPath, const char* networkName, EapEntity* entity);
int eaptls_decode_packet(const uint8_t* data, uint32_t length, uint8_t** reply, uint32_t* replyLength,
                         EapEntity* entity);
// True once EAP-TLS has verified the server's Finished (a Success may then end it).
bool eaptls_may_succeed(const EapEntity* entity);
void eaptls_free_session(EapEntity* entity);

int eap_get_identity(EapEntity* entity, uint8_t** payload, uint32_t* length);
int config_read_value(const char* path, const char* key, char value[80]);

// Registers OpenSSL's algorithms once per process; -1 when it fails.
int eap_register_algorithms();

// The credentials of EAP-MD5. The prompt runs on the authentication worker
// and must end when *cancel becomes non-zero; it returns true when the user
// confirmed. The shell installs the credentials dialog.
using CredentialsPrompt = bool (*)(std::atomic<uint32_t>* cancel, std::string* userName, std::string* password);
void set_credentials_prompt(CredentialsPrompt prompt);
CredentialsPrompt credentials_prompt();

// User-visible notices (message boxes of the supplicant). The shell installs
// its message box; without one a notice goes to the standard output.
using NoticeHandler = void (*)(const char* text, const char* caption);
void set_notice_handler(NoticeHandler handler);
void show_notice(const char* text, const char* caption);
