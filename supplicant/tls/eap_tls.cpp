// EAP-TLS: the session of one supplicant context, the EAP-TLS flags and
// fragments, and the client's side of the TLS 1.0 handshake.
//
// The client offers only the suites its record protection completes
// (RSA with RC4-128 and MD5 or SHA-1) and checks the server's choice before
// it sends its certificate. A message sent in one fragment may come without
// the L bit; a fragmented one announces its length in its first fragment
// and later fragments must agree. Every nested length of the server's
// flight is checked against what holds it.
#include "supplicant/tls/eap_tls.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace {

// The phrase for sessions still to be initialised. init_eaptls copies it, so a change does not
// reach a session until its next init.
char* g_passPhrase = nullptr;

// Two bytes per suite. The hello sends this list as it stands and eaptls_build_client_final checks
// the server's choice against it, so an entry added here is both offered and accepted.
const uint8_t kOfferedSuites[] = {0x00, 0x04, 0x00, 0x05};

// The readers take big-endian values and check no bounds; callers make sure the bytes are there.
// The bytes 0, 1, 0, 1 read by Be32 give 65537.
uint32_t Be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be24(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
uint32_t Be32(const uint8_t* p) { return Be24(p) << 8 | p[3]; }
// Only the low 16 bits are written; a larger value is cut without notice.
void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}
void Put24(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x >> 16));
  Put16(v, x);
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x);
}

// One handshake message: type and 3-byte length, then the body.
std::vector<uint8_t> Handshake(uint8_t type, const std::vector<uint8_t>& body) {
  // The length counts the body alone, so a 12-byte Finished body becomes a 16-byte message.
  std::vector<uint8_t> m{type};
  Put24(&m, static_cast<uint32_t>(body.size()));
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// Records of one content type, none longer than a TLS record may be.
void AppendRecords(std::vector<uint8_t>* out, uint8_t type, const std::vector<uint8_t>& data) {
  // Data one byte over kTlsRecordMax becomes two records, the second with one byte. The test for
  // done == 0 lets empty data through once, giving one record of length 0, and the break then ends
  // the loop.
  for (size_t done = 0; done < data.size() || done == 0;) {
    size_t n = std::min<size_t>(data.size() - done, kTlsRecordMax);
    out->insert(out->end(), {type, 3, 1});
    Put16(out, static_cast<uint32_t>(n));
    out->insert(out->end(), data.begin() + done, data.begin() + done + n);
    done += n;
    if (n == 0) break;
  }
}

// The session is made at first use and owned by the entity until eaptls_free_session. A later init
// reuses the same object.
EapTlsSession* SessionOf(EapEntity* e) {
  if (!e->tls) e->tls = new EapTlsSession;
  return e->tls;
}

// The outgoing message's next fragment: the first carries the total length.
void NextFragment(EapTlsSession* s, std::vector<uint8_t>* out, bool first) {
  // For a message of two full fragments and one byte, the flags are length and more, then more,
  // then none. Callers check that something is left, otherwise this would send a bare flags byte.
  uint32_t n = std::min(s->sendRemaining, kEapTlsFragment);
  bool more = s->sendRemaining > kEapTlsFragment;
  out->clear();
  out->push_back(static_cast<uint8_t>((first ? EAPTLS_FLAG_LENGTH : 0) | (more ? EAPTLS_FLAG_MORE : 0)));
  // The total is the size of the whole message, this fragment included, not what remains.
  if (first) Put32(out, static_cast<uint32_t>(s->outgoing.size()));
  out->insert(out->end(), s->outgoing.begin() + s->sendCursor, s->outgoing.begin() + s->sendCursor + n);
  s->sendCursor += n;
  s->sendRemaining -= n;
}

// Used only for the log; the alert's code does not change how it is handled.
const char* AlertName(uint8_t code) {
  switch (code) {
    case 0: return "close notify";
    case 10: return "unexpected message";
    case 20: return "bad record mac";
    case 21: return "decryption failed";
    case 22: return "record overflow";
    case 30: return "decompression failure";
    case 40: return "handshake failure";
    case 42: return "bad certificate";
    case 43: return "unsupported certificate";
    case 44: return "certificate revoked";
    case 45: return "certificate expired";
    case 46: return "certificate unknown";
    case 47: return "illegal parameter";
    case 48: return "unknown CA";
    case 49: return "access denied";
    case 50: return "decode error";
    case 51: return "decrypt error";
    case 60: return "export restriction";
    case 70: return "protocol version";
    case 71: return "insufficient security";
    case 80: return "internal error";
    case 90: return "user canceled";
    case 100: return "no renegotiation";
    default: return "<unknown>";
  }
}

bool ReadFileBytes(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    std::printf("(EAPTLS) Failed to open the client certificate file.\n");
    return false;
  }
  bytes->clear();
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes->insert(bytes->end(), chunk, chunk + n);
    // Stops at the first chunk past the limit, so a huge file is not read whole. The size is then
    // still over the limit, which the check after the loop relies on.
    if (bytes->size() > kClientCertificateMax) break;
  }
  std::fclose(file);
  if (bytes->size() > kClientCertificateMax) {
    // A cut certificate would be a wrong one: refuse it instead.
    std::printf("(EAPTLS) File '%s' is too large.\n", path);
    return false;
  }
  // An empty file is a failure too, though it prints nothing.
  return !bytes->empty();
}

// Handshake messages of one record body. Returns the parse result so far.
int ParseHandshake(EapTlsSession* s, const uint8_t* body, uint32_t length, int result, bool* stop) {
  // A message must lie whole inside one record; one that continues in the next is refused. at
  // never passes length, so the subtractions below cannot wrap.
  for (uint32_t at = 0; at < length;) {
    if (length - at < 4) return -1;
    uint8_t type = body[at];
    uint32_t n = Be24(body + at + 1);
    if (n > length - at - 4) {
      std::printf("(EAPTLS) Handshake message longer than its record\n");
      return -1;
    }
    const uint8_t* m = body + at + 4;
    switch (type) {
      case 2: {  // ServerHello
        // The transcript takes the message exactly as received, header included, because the
        // signature and both Finished values are computed over those bytes.
        eaptls_add_handshake(s, body + at, n + 4);
        // 38 is the shortest ServerHello: version 2, random 32, id length 1, suite 2 and
        // compression 1.
        if (n < 38) return -1;
        // Another version than 3.1 fails the result, but the fields are still read.
        if (m[0] != 3 || m[1] != 1) result = -1;
        std::memcpy(s->serverRandom, m + 2, 32);
        uint8_t idLength = m[34];
        // The id moves the suite and compression method back, so the length is checked again with
        // it: an id of 32 bytes needs n of at least 70. Bytes after the compression method are
        // ignored.
        if (idLength > 32 || 35u + idLength + 3 > n) return -1;
        s->sessionIdLength = idLength;
        std::memcpy(s->sessionId, m + 35, idLength);
        std::memcpy(s->cipherSuite, m + 35 + idLength, 2);
        s->compressionMethod = m[37 + idLength];
        break;
      }
      case 11: {  // Certificate: the chain, the server's own first
        eaptls_add_handshake(s, body + at, n + 4);
        // The list must fill the message exactly. An empty list passes here and leaves no
        // certificates, which eaptls_build_next_packet refuses.
        if (n < 3 || Be24(m) != n - 3) return -1;
        s->serverCertificates.clear();
        // Starts behind the 3-byte list length. Each entry has its own 3-byte length, so an entry
        // of 1000 bytes moves c on by 1003.
        for (uint32_t c = 3; c < n;) {
          if (n - c < 3) return -1;
          uint32_t certLength = Be24(m + c);
          if (certLength == 0 || certLength > n - c - 3) return -1;
          s->serverCertificates.emplace_back(m + c + 3, m + c + 3 + certLength);
          c += 3 + certLength;
        }
        break;
      }
      case 12:
        eaptls_add_handshake(s, body + at, n + 4);
        std::printf("(EAPTLS) Parsing a server_key_exchange message -- not implemented\n");
        break;
      case 13:
        eaptls_add_handshake(s, body + at, n + 4);
        std::printf("(EAPTLS) Parsing a certificate_request message -- not implemented\n");
        break;
      case 14:
        // The message has no content of use here, but it must enter the transcript, or the
        // client's Finished would differ from what the server expects.
        eaptls_add_handshake(s, body + at, n + 4);
        std::printf("(EAPTLS) Parsing a server_hello_done message\n");
        break;
      case 20: {  // the server's Finished, inside its protected record
        uint8_t expected[12];
        // The verify data covers the messages before this one, so unlike the cases above it is not
        // added to the transcript first. The value counts only after the server's
        // ChangeCipherSpec, and CRYPTO_memcmp takes the same time wherever a difference lies.
        if (!s->serverCcs || n != 12 || create_verify_data(s, "server finished", expected) != 0 ||
            CRYPTO_memcmp(expected, m, 12) != 0) {
          std::printf("(EAPTLS) The server's Finished does not verify\n");
          return -1;
        }
        s->serverFinishedVerified = true;
        break;
      }
      // HelloRequest, ClientHello, CertificateVerify and ClientKeyExchange: the first has no place
      // in this handshake, the others are sent by clients only.
      case 0:
      case 1:
      case 15:
      case 16:
        return -1;
      default:
        std::printf("(EAPTLS) Invalid handshake type: %x\n", type);
        *stop = true;
        return -1;
    }
    at += 4 + n;
  }
  // The result passed in is handed back when nothing here fails, so an earlier record's failure is
  // not lost.
  return result;
}

}  // namespace

// Wipe leaves the pass phrase alone, since it also runs when a session starts and the phrase is
// needed later for signing. It is therefore erased here.
EapTlsSession::~EapTlsSession() {
  Wipe();
  if (passPhrase) {
    OPENSSL_cleanse(passPhrase, std::strlen(passPhrase));
    delete[] passPhrase;
  }
}

// Returns the session to the point before a handshake; paths, names and state stay.
// OPENSSL_cleanse is used because the compiler may drop a plain memset of memory that is not read
// again.
void EapTlsSession::Wipe() {
  OPENSSL_cleanse(preMasterSecret, sizeof preMasterSecret);
  OPENSSL_cleanse(masterSecret, sizeof masterSecret);
  OPENSSL_cleanse(eapKeyMaterial, sizeof eapKeyMaterial);
  if (!keyBlock.empty()) OPENSSL_cleanse(keyBlock.data(), keyBlock.size());
  keyBlock.clear();
  reassembly.clear();
  reassemblyTotal = 0;
  reassembling = false;
  outgoing.clear();
  sendCursor = sendRemaining = 0;
  serverCertificates.clear();
  handshakeMessages.clear();
  // With clientCcs at 0 a ChangeCipherSpec from the server is refused until the client has built
  // its own. Clearing serverFinishedVerified keeps an earlier handshake's success from counting
  // for the next.
  clientCcs = serverCcs = 0;
  serverFinishedVerified = false;
}

// Keeps its own copy, so the caller may release the string afterwards. Null removes the phrase.
void eaptls_set_pass_phrase(const char* passPhrase) {
  delete[] g_passPhrase;
  g_passPhrase = nullptr;
  if (passPhrase) {
    g_passPhrase = new char[std::strlen(passPhrase) + 1];
    std::strcpy(g_passPhrase, passPhrase);
  }
}

// May be called again on the same entity: the old handshake is wiped and the pass phrase replaced.
// The network name is kept as a pointer, so the string must live as long as sessions can be
// started.
int init_eaptls(const char* configPath, const char* networkName, EapEntity* entity) {
  EapTlsSession* s = SessionOf(entity);
  s->configPath = configPath;
  s->networkName = networkName;
  s->state = EAPTLS_INITIALISED;
  s->Wipe();
  delete[] s->passPhrase;
  s->passPhrase = nullptr;
  if (g_passPhrase) {
    s->passPhrase = new char[std::strlen(g_passPhrase) + 1];
    std::strcpy(s->passPhrase, g_passPhrase);
  }
  return eap_register_algorithms();
}

void eaptls_free_session(EapEntity* entity) {
  delete entity->tls;
  // Without a session eaptls_decode_packet returns -1 and eaptls_may_succeed is false, and freeing
  // twice does no harm.
  entity->tls = nullptr;
}

// True only after the server's Finished has been verified, which is also the condition for handing
// out key material.
bool eaptls_may_succeed(const EapEntity* entity) { return entity->tls && entity->tls->serverFinishedVerified; }

// On false, out is left as it was, so the caller must look at the result before using it.
bool eaptls_key_material(const EapEntity* entity, uint8_t out[128]) {
  if (!eaptls_may_succeed(entity)) return false;
  std::memcpy(out, entity->tls->eapKeyMaterial, 128);
  return true;
}

// Messages must be added in the order they cross the wire, without record headers. A missing or
// misplaced one changes the signed data and the verify data.
void eaptls_add_handshake(EapTlsSession* s, const uint8_t* bytes, uint32_t length) {
  s->handshakeMessages.insert(s->handshakeMessages.end(), bytes, bytes + length);
}

// Prepares a fresh handshake. The certificate, key and root entries are required; if one is
// missing, the session keeps its earlier paths and secrets.
int eaptls_start_session(EapTlsSession* s) {
  std::string network = s->networkName ? std::string(s->networkName).substr(0, 74) : std::string();
  char cert[80], key[80], root[80], server[80] = {};
  if (config_read_value(s->configPath, (network + ":cert").c_str(), cert) != 0 ||
      config_read_value(s->configPath, (network + ":key").c_str(), key) != 0 ||
      config_read_value(s->configPath, (network + ":root").c_str(), root) != 0) {
    std::printf("(EAPTLS) The configuration lacks the certificate, key or trusted root of %s\n", network.c_str());
    return -1;
  }
  // The server name is optional: the result is ignored, and the buffer was zeroed so that it holds
  // a valid string without the entry.
  config_read_value(s->configPath, (network + ":server").c_str(), server);
  std::strcpy(s->certPath, cert);
  std::strcpy(s->keyPath, key);
  std::strcpy(s->rootPath, root);
  std::strcpy(s->serverName, server);
  // Must come before the new secrets are drawn, since Wipe clears the pre-master secret.
  s->Wipe();
  // The pre-master secret opens with the version the hello offers, 3.1, followed by 46 random
  // bytes to make 48. Its random part comes from OpenSSL's private generator, while the client
  // random is sent in the clear.
  s->preMasterSecret[0] = 3;
  s->preMasterSecret[1] = 1;
  if (RAND_bytes(s->clientRandom, 32) != 1 || RAND_priv_bytes(s->preMasterSecret + 2, 46) != 1) return -1;
  return 0;
}

// The body is 43 bytes (2 + 32 + 1 + 2 + 4 + 2), the message 47 and the record 52. With the flags
// byte and the 4-byte total the packet has 57 bytes, so it goes out in one piece without
// NextFragment.
int eaptls_build_client_hello(EapTlsSession* s, std::vector<uint8_t>* out) {
  std::vector<uint8_t> body{3, 1};
  body.insert(body.end(), s->clientRandom, s->clientRandom + 32);
  body.push_back(0);  // no session id
  Put16(&body, sizeof kOfferedSuites);
  body.insert(body.end(), kOfferedSuites, kOfferedSuites + sizeof kOfferedSuites);
  body.insert(body.end(), {1, 0});  // null compression only
  std::vector<uint8_t> hello = Handshake(1, body);
  eaptls_add_handshake(s, hello.data(), static_cast<uint32_t>(hello.size()));
  std::vector<uint8_t> record;
  AppendRecords(&record, 22, hello);
  out->assign({EAPTLS_FLAG_LENGTH});
  Put32(out, static_cast<uint32_t>(record.size()));
  out->insert(out->end(), record.begin(), record.end());
  return 0;
}

// Builds Certificate, ClientKeyExchange, CertificateVerify, ChangeCipherSpec and Finished. Each
// handshake message is added to the transcript before the next is computed, because the signature
// and the verify data cover what went before; changing the order breaks the handshake.
int eaptls_build_client_final(EapTlsSession* s, std::vector<uint8_t>* out) {
  // The server must have chosen what was offered.
  bool offered = false;
  for (size_t i = 0; i < sizeof kOfferedSuites; i += 2)
    offered = offered || (s->cipherSuite[0] == kOfferedSuites[i] && s->cipherSuite[1] == kOfferedSuites[i + 1]);
  if (!offered || s->compressionMethod != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "Unsupported cipher used\nRequire cipher suit %x", s->cipherSuite[0] << 8 | s->cipherSuite[1]);
    show_notice(text, "eapcrypt_build_data_record");
    std::printf("Unsupported cipher used\n");
    return -1;
  }
  std::vector<uint8_t> certificate;
  if (!ReadFileBytes(s->certPath, &certificate)) return -1;
  std::vector<uint8_t> body;
  // Two lengths precede the certificate: that of the list, then its own. A 1000-byte file gives
  // 1003 and 1000. Only this one certificate is sent, without a chain.
  Put24(&body, static_cast<uint32_t>(certificate.size() + 3));
  Put24(&body, static_cast<uint32_t>(certificate.size()));
  body.insert(body.end(), certificate.begin(), certificate.end());
  std::vector<uint8_t> handshake = Handshake(11, body);
  eaptls_add_handshake(s, handshake.data(), static_cast<uint32_t>(handshake.size()));

  std::vector<uint8_t> encrypted;
  // Index 0 is the server's own certificate. The caller has already checked that the list is not
  // empty and that the chain verifies.
  if (eapcrypt_encrypt_data(s->serverCertificates[0], s->preMasterSecret, 48, &encrypted) != 0) {
    std::printf("(EAPTLS) Failed to encrypt pre-master-secret\n");
    return -1;
  }
  body.clear();
  Put16(&body, static_cast<uint32_t>(encrypted.size()));
  body.insert(body.end(), encrypted.begin(), encrypted.end());
  std::vector<uint8_t> cke = Handshake(16, body);
  eaptls_add_handshake(s, cke.data(), static_cast<uint32_t>(cke.size()));
  handshake.insert(handshake.end(), cke.begin(), cke.end());

  std::vector<uint8_t> signature;
  // Signs the transcript from the ClientHello up to the ClientKeyExchange. The CertificateVerify
  // that carries the signature is added only afterwards.
  if (eapcrypt_sign_data(s->keyPath, s->handshakeMessages.data(), static_cast<uint32_t>(s->handshakeMessages.size()),
                         &signature, s->passPhrase) != 0) {
    std::printf("(EAPTLS) Failed to sign handshake messages\n");
    return -1;
  }
  body.clear();
  Put16(&body, static_cast<uint32_t>(signature.size()));
  body.insert(body.end(), signature.begin(), signature.end());
  std::vector<uint8_t> cv = Handshake(15, body);
  eaptls_add_handshake(s, cv.data(), static_cast<uint32_t>(cv.size()));
  handshake.insert(handshake.end(), cv.begin(), cv.end());

  // From here on eaptls_parse_records accepts the server's ChangeCipherSpec.
  s->clientCcs = 1;

  // The client's random comes first; the other order would give a master secret the server does
  // not share.
  uint8_t seed[64];
  std::memcpy(seed, s->clientRandom, 32);
  std::memcpy(seed + 32, s->serverRandom, 32);
  uint8_t verify[12];
  // The master secret has to be derived before create_verify_data, and the || keeps that order. 13
  // is the label's length without its terminator.
  if (tls_prf(s->preMasterSecret, 48, "master secret", 13, seed, 64, s->masterSecret, 48) != 0 ||
      create_verify_data(s, "client finished", verify) != 0) {
    std::printf("(EAPTLS) Failed to create verify data\n");
    return -1;
  }
  std::vector<uint8_t> finished = Handshake(20, std::vector<uint8_t>(verify, verify + 12));
  // Added after its own verify data is computed, but before the server's Finished is checked,
  // since that one covers this message.
  eaptls_add_handshake(s, finished.data(), static_cast<uint32_t>(finished.size()));
  // The record length 16 is the 4-byte handshake header and 12 bytes of verify data.
  std::vector<uint8_t> plainRecord{22, 3, 1, 0, 16};
  plainRecord.insert(plainRecord.end(), finished.begin(), finished.end());
  std::vector<uint8_t> protectedRecord;
  if (eapcrypt_build_data_record(s, plainRecord.data(), static_cast<uint32_t>(plainRecord.size()), &protectedRecord) != 0)
    return -1;

  s->outgoing.clear();
  AppendRecords(&s->outgoing, 22, handshake);
  // ChangeCipherSpec is a content type of its own, not a handshake message, so it does not enter
  // the transcript. It must stand before the protected record, which is the first under the new
  // keys.
  AppendRecords(&s->outgoing, 20, {1});
  s->outgoing.insert(s->outgoing.end(), protectedRecord.begin(), protectedRecord.end());
  s->sendCursor = 0;
  s->sendRemaining = static_cast<uint32_t>(s->outgoing.size());
  // Only the first fragment goes out now. eaptls_decode_packet sends the others, one for each
  // acknowledgement.
  NextFragment(s, out, true);
  return 0;
}

// Walks the records of one reassembled message. A bad length ends it at once, while a failed
// handshake record or an alert sets the result to -1 and a later good record does not reset it.
int eaptls_parse_records(EapTlsSession* s, const uint8_t* data, uint32_t length) {
  int result = 0;
  for (uint32_t at = 0; at < length;) {
    if (length - at < 5) return -1;
    uint8_t type = data[at];
    uint32_t n = Be16(data + at + 3);
    if (n > length - at - 5) {
      std::printf("(EAPTLS) Record longer than the message\n");
      return -1;
    }
    const uint8_t* body = data + at + 5;
    bool stop = false;
    switch (type) {
      case 22: {
        // After the server's ChangeCipherSpec the handshake records are protected. They are opened
        // with their 5-byte header, and the plain text then goes through the same parser.
        if (s->serverCcs) {
          std::vector<uint8_t> plain;
          if (eapcrypt_open_server_record(s, data + at, n + 5, &plain) != 0) return -1;
          result = ParseHandshake(s, plain.data(), static_cast<uint32_t>(plain.size()), result, &stop);
        } else {
          result = ParseHandshake(s, body, n, result, &stop);
        }
        break;
      }
      case 20:
        // One ChangeCipherSpec, after the client's own.
        if (n != 1 || body[0] != 1 || s->serverCcs || !s->clientCcs) return -1;
        s->serverCcs = 1;
        break;
      // Any alert fails the message, a warning as well; level and description only go to the log.
      case 21:
        if (n < 2) return -1;
        std::printf("(EAPTLS) Alert level = %s", body[0] == 1 ? "warning\n" : body[0] == 2 ? "fatal\n" : "<unknown>\n");
        std::printf("(EAPTLS) Alert description = %s\n", AlertName(body[1]));
        result = -1;
        break;
      case 23:
        std::printf("(EAPTLS) Parsing an application data record -- not implemented\n");
        return result;
      default:
        std::printf("(EAPTLS) Invalid record type: %x\n", type);
        return result;
    }
    if (stop) return result;
    at += 5 + n;
  }
  return result;
}

// Takes the handshake one step on: INIT sends the hello, HELLO answers the server's flight,
// FINISHED checks the server's last one. Except in INIT it reads the message held in
// s->reassembly, which must be complete.
int eaptls_build_next_packet(EapTlsSession* s, std::vector<uint8_t>* out) {
  const uint8_t* message = s->reassembly.data();
  uint32_t length = static_cast<uint32_t>(s->reassembly.size());
  switch (s->state) {
    case EAPTLS_INIT:
      if (eaptls_build_client_hello(s, out) != 0) return -1;
      std::printf("Changed state to Hello\n");
      s->state = EAPTLS_HELLO;
      return 0;
    case EAPTLS_HELLO: {
      if (eaptls_parse_records(s, message, length) != 0 || s->serverCertificates.empty()) return -1;
      // The chain is verified before the reply is built, so neither the client's certificate nor
      // the encrypted pre-master secret goes to a server that fails the check.
      if (eapcrypt_verify_cert(s->serverCertificates, s->rootPath, s->serverName) != 0) return -1;
      int result = eaptls_build_client_final(s, out);
      std::printf("Changed state to FINISHED\n");
      s->state = EAPTLS_FINISHED;
      return result;
    }
    case EAPTLS_FINISHED:
      // Parsing without error is not enough, as a message without a Finished would also pass. The
      // reply is then an empty packet with no flags.
      if (eaptls_parse_records(s, message, length) != 0 || !s->serverFinishedVerified) return -1;
      out->assign({0x00});
      return 0;
    default:
      std::printf("(EAPTLS) Error...entered an unknown state!\n");
      return -1;
  }
}

// Expects the data from the flags byte on. A reply is allocated with new[] and the caller frees it
// with delete[]; on failure it is null with length 0.
int eaptls_decode_packet(const uint8_t* data, uint32_t length, uint8_t** reply, uint32_t* replyLength, EapEntity* e) {
  *reply = nullptr;
  *replyLength = 0;
  if (length < 1 || !e->tls) return -1;
  EapTlsSession* s = e->tls;
  uint8_t flags = data[0];
  std::vector<uint8_t> out;
  // Copies the built packet out only when the step succeeded, so a half-built one is dropped.
  auto hand = [&](int result) {
    if (result != 0 || out.empty()) return result;
    *replyLength = static_cast<uint32_t>(out.size());
    *reply = new uint8_t[out.size()];
    std::memcpy(*reply, out.data(), out.size());
    return 0;
  };

  // A start packet is taken in any state and begins the handshake anew.
  if (flags == EAPTLS_FLAG_START) {
    if (eaptls_start_session(s) != 0) return -1;
    s->state = EAPTLS_INIT;
    std::printf("Changed state to INIT\n");
    return hand(eaptls_build_next_packet(s, &out));
  }
  // Only the length and more bits may be set, alone or together. A start bit combined with either
  // is refused here.
  if (flags != 0x00 && flags != EAPTLS_FLAG_LENGTH && flags != EAPTLS_FLAG_MORE &&
      flags != (EAPTLS_FLAG_LENGTH | EAPTLS_FLAG_MORE)) {
    std::printf("(EAPTLS) Recieved packet with incorrect flags!\n");
    return -1;
  }
  bool withLength = flags & EAPTLS_FLAG_LENGTH;
  bool more = flags & EAPTLS_FLAG_MORE;
  uint32_t header = withLength ? 5 : 1;
  if (length < header) return -1;
  // A lone zero byte is an acknowledgement only while no message is being collected. During
  // reassembly it is an empty last fragment and goes on below.
  if (!withLength && !more && length == 1 && !s->reassembling) {
    // The server acknowledged our fragment: the next one.
    if (s->sendRemaining == 0) {
      out.assign({0x00});
    } else {
      NextFragment(s, &out, false);
    }
    return hand(0);
  }
  uint32_t fragment = length - header;
  if (withLength) {
    uint32_t total = Be32(data + 1);
    // Later fragments may repeat the total, but it must be the same one; otherwise all that was
    // collected is dropped.
    if (s->reassembling && total != s->reassemblyTotal) {
      std::printf("(EAPTLS) Fragment announces another message length\n");
      s->reassembly.clear();
      s->reassembling = false;
      return -1;
    }
    if (total == 0 || total > kEapTlsMaxMessage) {
      std::printf("(EAPTLS) Skipping packet because given length is %s\n", total ? "too large" : "zero");
      return -1;
    }
    s->reassemblyTotal = total;
  } else if (!s->reassembling) {
    // A message in one fragment needs no L bit; its length is the fragment's.
    s->reassemblyTotal = more ? kEapTlsMaxMessage : fragment;
  }
  // The first fragment of a message clears what an earlier one may have left.
  if (!s->reassembling) s->reassembly.clear();
  s->reassembling = true;
  // The collected size never exceeds the total, so the subtraction cannot wrap. With a total of 4
  // and 3 bytes held, a fragment of 2 is more than the 1 left and is refused.
  if (fragment > s->reassemblyTotal - s->reassembly.size()) {
    std::printf("(EAPTLS) Fragment beyond the announced length\n");
    s->reassembly.clear();
    s->reassembling = false;
    return -1;
  }
  s->reassembly.insert(s->reassembly.end(), data + header, data + length);
  // Every fragment with the more bit is answered by an empty packet, which the server waits for
  // before it sends the next.
  if (more) {
    std::printf("Saved packet fragment\n");
    out.assign({0x00});
    return hand(0);
  }
  // A message begun with the more bit but no length has kEapTlsMaxMessage in place of a total.
  // That value only caps its size, so the final length is not compared with it.
  if (withLength || s->reassemblyTotal != kEapTlsMaxMessage) {
    if (s->reassembly.size() != s->reassemblyTotal && s->reassemblyTotal != kEapTlsMaxMessage) {
      // Fewer bytes than announced.
      std::printf("(EAPTLS) Message shorter than its announced length\n");
      s->reassembly.clear();
      s->reassembling = false;
      return -1;
    }
  }
  int result = eaptls_build_next_packet(s, &out);
  if (result == -1) show_notice("eaptls_decode_packet", "eaptls_build_next_packet fail");
  // Cleared only now, because eaptls_build_next_packet reads the message in place. It happens
  // after a failure too, so the next packet begins a new message.
  s->reassembly.clear();
  s->reassemblyTotal = 0;
  s->reassembling = false;
  return hand(result);
}
