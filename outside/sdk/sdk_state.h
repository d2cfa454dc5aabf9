// The SDK stand-in's own state, shared by its source files: whether it is
// initialised, its connection to the machine, its attached ports and the
// thread that delivers its events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostlink/oid_client.h"
#include "outside/sdk/machine_ports.h"
#include "outside/sdk/acauth.h"
#include "outside/sdk/sdk_server_check.h"

namespace acsdk {


struct AttachedPort {
  PortEntry entry;
  acPortContext* context = nullptr;
  bool stopped = false;
  acCredential psk = 0;        // the pre-shared key the port uses
  bool authenticating = false;  // acPortAuth since the last stop
  int status = 0;               // acPortGetStatus (sdk_supplicant.h)
};

// Destroys a credential object (its bytes cleared); a null handle is left
// alone.
int DestroyCredential(acCredential* object);
// A credential object's bytes (a pre-shared key's are its 32 key bytes);
// false for no such object.
bool CredentialBytes(acCredential object, std::vector<uint8_t>& bytes);

struct Event {
  acPort port = 0;  // 0: a global event
  int code = 0;
  bool credential = false;  // a credential request (`request`) rather than a port event
  acCredRequest request{};
};

// Credential requests put to a port's library (sdk_credentials.cpp). The
// request goes to the port's credential callback on the event thread; the
// library answers it through the acCred calls, at once or later.
inline constexpr uint32_t kCredRequestIdentity = 3;
inline constexpr uint32_t kCredRequestEapMethods = 4;
inline constexpr uint32_t kCredRequestPassword = 5;
inline constexpr uint32_t kCredRequestServerVerify = 8;
inline constexpr uint32_t kCredRequestUserCert = 9;
struct CredentialAnswer {
  std::vector<uint8_t> identity, password;  // the bytes of the objects given
  std::vector<uint8_t> certificate;          // the certificate object's reference text
  bool methodGiven = false;
  int32_t method[2] = {};  // vendor and type
  bool verdictGiven = false;
  bool accepted = false;   // the server verification's verdict
};
// Puts the request (`proposal` the server's method for an EAP-methods
// request, `depth` 1 for the method inside a tunnel, `chain` the server's
// certificates for a server verification); its identifier.
uint32_t PutCredentialRequest(acPort port, uint32_t type, int32_t proposedVendor, int32_t proposedType,
                              int32_t depth = 0, std::shared_ptr<const ServerChain> chain = nullptr);
// The answer once the library completed the request (then closed); false
// while it is open.
bool TakeCredentialAnswer(acPort port, uint32_t id, CredentialAnswer& answer);
// Closes a request of the port, answered or not; a late answer finds none.
void DropCredentialRequest(acPort port, uint32_t id);

struct State {
  std::mutex lock;
  bool initialised = false;
  acInitRecord init{};
  acDebugCallback debug = nullptr;
  acLogCallback log = nullptr;
  bool logEnabled[4] = {};
  bool debugEnabled[17] = {};
  std::map<acPort, AttachedPort> ports;
  acPort nextPort = 1;

  // The connection to the machine's request socket; one request at a time.
  std::mutex requestLock;
  std::unique_ptr<hostlink::OidClient> client;

  // The event thread and its queue.
  std::thread thread;
  std::condition_variable wake;
  std::deque<Event> events;
  bool stopping = false;
  std::vector<std::string> lastPortNames;
};

State& Sdk();

// Queues an event for the event thread (caller holds no lock).
void Post(acPort port, int code);
// Queues a credential request for the port's credential callback.
void PostCredential(acPort port, const acCredRequest& request);
// Connects to the machine (caller holds requestLock); false when none serves.
bool Connect(State& state);
// Writes a debug record through the registered callback, when its class is on.
void Debug(uint32_t debugClass, const char* file, int line, const std::string& text);

inline constexpr uint32_t kDebugPort = 4;     // AC_DBG_PORT
inline constexpr uint32_t kDebugRequest = 5;  // AC_DBG_NDIS

}  // namespace acsdk
