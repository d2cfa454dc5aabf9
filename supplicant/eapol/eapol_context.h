// The IEEE 802.1X-2001 supplicant of one adapter: the supplicant PAE and key
// receive state machines, the EAPOL framing and the two workers that send
// and receive EAPOL frames through the packet driver.
#pragma once

#include "supplicant/eap/eap_entity.h"
#include "supplicant/packet_driver/ndis_adapter.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

inline constexpr uint16_t kEtherTypeEapol = 0x888E;
inline constexpr uint8_t kEapolVersion = 1;
inline constexpr uint8_t EAPOL_EAP_PACKET = 0;
inline constexpr uint8_t EAPOL_START = 1;
inline constexpr uint8_t EAPOL_LOGOFF = 2;
inline constexpr uint8_t EAPOL_KEY = 3;
inline constexpr uint8_t EAPOL_ASF_ALERT = 4;
inline constexpr uint32_t kEthernetHeader = 14;
inline constexpr uint32_t kEapolHeader = 4;
inline constexpr uint32_t kEapolFrameBuffer = 2400;
inline constexpr uint32_t kEapolKeyBodyMinimum = 44;  // descriptor through the signature
inline constexpr uint32_t kEapolKeySignatureOffset = 32;
inline constexpr size_t kNetworkNameSize = 100;

enum PaeState : uint32_t {
  PAE_LOGOFF = 0,
  PAE_DISCONNECTED = 1,
  PAE_CONNECTING = 2,
  PAE_ACQUIRED = 3,
  PAE_AUTHENTICATING = 4,
  PAE_HELD = 5,
  PAE_AUTHENTICATED = 6,
};
enum KeyReceiveState : uint32_t { NO_KEY_RECEIVE = 0, KEY_RECEIVE = 1 };

struct EapolContext {
  explicit EapolContext(CNdisAdaper* adapter);
  ~EapolContext();
  EapolContext(const EapolContext&) = delete;
  EapolContext& operator=(const EapolContext&) = delete;

  CNdisAdaper* adapter;
  std::thread authThread;
  std::thread resendThread;
  std::atomic<uint32_t> stop{0};
  uint8_t sendPending = 0;
  std::atomic<uint8_t> running{1};
  uint8_t firstStart = 1;
  PacketBuffer* sendBuffer = nullptr;
  PacketBuffer* receiveBuffer = nullptr;
  uint32_t receivedLength = 0;
  uint32_t receiveIndex = 0;
  std::atomic<uint8_t> awaitingReply{0};
  std::atomic<uint8_t> restartResendCycle{0};
  uint32_t authWhile = 0, heldWhile = 0, startWhen = 0;
  uint32_t initialize = 0;
  std::atomic<uint32_t> suppStatus{0};
  uint32_t userLogoff = 0, logoffSent = 0;
  uint32_t reqId = 0;
  uint32_t reqAuth = 0;
  uint32_t eapSuccess = 0, eapFail = 0;
  uint32_t startCount = 0;
  uint32_t previousId = 0, receivedId = 0;
  uint32_t authPeriod = 30;
  uint32_t heldPeriod = 60;
  uint32_t startPeriod = 30;
  uint32_t maxStart = 3;
  uint32_t rxKey = 0;
  uint8_t ownAddress[6] = {};
  uint8_t bssid[6] = {};
  const char* configPath = nullptr;
  char networkName[kNetworkNameSize] = {};
  const uint8_t* eapolFrame = nullptr;
  uint32_t eapolLength = 0;
  std::atomic<uint32_t> paeState{PAE_DISCONNECTED};
  uint32_t keyReceiveState = NO_KEY_RECEIVE;
  EapEntity eapEntity;

  // Beyond the record the Part gives: what makes the workers sound here.
  uint8_t firstAuth = 1;
  bool startDue = false;             // CONNECTING's action ran this cycle: an EAPOL-Start goes out
  std::vector<uint8_t> keyFrame;     // copy of the last EAPOL-Key frame (EAPOL header on)
  std::vector<uint8_t> keySigningKey;  // key of the EAPOL-Key signature; empty: none known
  std::vector<uint8_t> pendingFrame;
  std::mutex sendLock;               // the send buffer, shared by both workers
  HANDLE wakeEvent = nullptr;        // auto-reset: a later start wakes the worker
  HANDLE stopEvent = nullptr;        // manual-reset: set while stopping
};

int eapol_start(EapolContext* context, const char* networkName, const char* configPath, int eapType);
int eapol_stop(EapolContext* context);

int build_eapol(uint8_t version, uint8_t type, uint16_t bodyLength, const uint8_t* body, uint8_t* out);
// Frame builders: the frame is allocated here and freed by the sender.
int eapol_build_start(EapolContext* context, std::vector<uint8_t>* frame);
int eapol_build_eap_frame(EapolContext* context, uint8_t type, const uint8_t* eap, uint32_t n,
                          std::vector<uint8_t>* frame);

int eapol_decode_packet(EapolContext* context, const uint8_t* frame, uint32_t length, std::vector<uint8_t>* out);
int eapol_pae_do_state(EapolContext* context);
int eapol_pae_transition_state(EapolContext* context);
int eapol_key_receive_do_state(EapolContext* context);
int eapol_key_receive_transition_state(EapolContext* context);
int eapol_process_key(EapolContext* context);
// One second of the 802.1X timers; true when the timer that the current
// state tests stands at 0 after it.
bool eapol_tick_timers(EapolContext* context);
