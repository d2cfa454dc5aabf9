// EAP-TLS (RFC 2716) with its TLS 1.0 (RFC 2246) client: RSA key exchange,
// a client certificate, RC4 record protection of the Finished messages,
// the key schedule and the EAP-TLS fragmentation and reassembly.
#pragma once

#include "supplicant/eap/eap_entity.h"

#include <cstdint>
#include <vector>

inline constexpr uint8_t EAPTLS_FLAG_LENGTH = 0x80;
inline constexpr uint8_t EAPTLS_FLAG_MORE = 0x40;
inline constexpr uint8_t EAPTLS_FLAG_START = 0x20;
inline constexpr uint32_t kEapTlsFragment = 1398;
inline constexpr uint32_t kEapTlsMaxMessage = 64 * 1024;  // a larger announced message is refused
inline constexpr uint32_t kClientCertificateMax = 40000;
inline constexpr uint32_t kTlsRecordMax = 16384;

inline constexpr uint16_t TLS_RSA_WITH_RC4_128_MD5 = 0x0004;
inline constexpr uint16_t TLS_RSA_WITH_RC4_128_SHA = 0x0005;

enum EapTlsState : uint8_t { EAPTLS_INITIALISED = 0, EAPTLS_INIT = 1, EAPTLS_HELLO = 2, EAPTLS_FINISHED = 3 };

struct EapTlsSession {
  const char* configPath = nullptr;
  const char* networkName = nullptr;
  char* passPhrase = nullptr;
  uint8_t state = EAPTLS_INITIALISED;
  char certPath[80] = {}, keyPath[80] = {}, rootPath[80] = {};
  char serverName[80] = {};  // optional: the name the server's certificate must carry
  std::vector<uint8_t> reassembly;
  uint32_t reassemblyTotal = 0;
  bool reassembling = false;
  std::vector<uint8_t> outgoing;
  uint32_t sendCursor = 0, sendRemaining = 0;
  std::vector<std::vector<uint8_t>> serverCertificates;  // DER, the server's first
  std::vector<uint8_t> handshakeMessages;
  uint8_t clientRandom[32] = {}, serverRandom[32] = {};
  uint8_t sessionId[32] = {};
  uint8_t sessionIdLength = 0;
  uint8_t cipherSuite[2] = {};
  uint8_t compressionMethod = 0;
  uint8_t clientCcs = 0, serverCcs = 0;
  uint8_t preMasterSecret[48] = {};
  uint8_t masterSecret[48] = {};
  std::vector<uint8_t> keyBlock;
  uint8_t eapKeyMaterial[128] = {};
  bool serverFinishedVerified = false;

  ~EapTlsSession();
  void Wipe();  // clears every secret and the per-handshake state
};

// The key-file pass phrase setting (a text for the PEM reader); null: none.
void eaptls_set_pass_phrase(const char* passPhrase);
// The RFC 2716 key material of a verified handshake; false before.
bool eaptls_key_material(const EapEntity* entity, uint8_t out[128]);

int eaptls_start_session(EapTlsSession* s);
int eaptls_build_next_packet(EapTlsSession* s, std::vector<uint8_t>* out);
int eaptls_parse_records(EapTlsSession* s, const uint8_t* data, uint32_t length);
int eaptls_build_client_hello(EapTlsSession* s, std::vector<uint8_t>* out);
int eaptls_build_client_final(EapTlsSession* s, std::vector<uint8_t>* out);
void eaptls_add_handshake(EapTlsSession* s, const uint8_t* bytes, uint32_t length);

int tls_prf(const uint8_t* secret, uint32_t secretLength, const char* label, uint32_t labelLength, const uint8_t* seed,
            uint32_t seedLength, uint8_t* out, uint32_t outLength);
int create_verify_data(EapTlsSession* s, const char* label, uint8_t out[12]);
int eapcrypt_encrypt_data(const std::vector<uint8_t>& certificate, const uint8_t* data, uint32_t length,
                          std::vector<uint8_t>* out);
int eapcrypt_sign_data(const char* keyPath, const uint8_t* data, uint32_t length, std::vector<uint8_t>* signature,
                       const char* passPhrase);
int eapcrypt_verify_cert(const std::vector<std::vector<uint8_t>>& chain, const char* rootPath, const char* serverName);
// Key expansion and the protection of one client record (sequence number 0).
int eapcrypt_build_data_record(EapTlsSession* s, const uint8_t* record, uint32_t length, std::vector<uint8_t>* out);
// Checks and opens the server's protected record; the plaintext goes to out.
int eapcrypt_open_server_record(EapTlsSession* s, const uint8_t* record, uint32_t length, std::vector<uint8_t>* out);
