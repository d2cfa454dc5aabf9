// The supplicant PAE and key receive state machines of 802.1X-2001. The
// action of the current state runs at the start of every worker cycle, not
// only on entry (so while CONNECTING every cycle sends another EAPOL-Start);
// the transition step runs at the end of the cycle. The timers count down
// once a second (eapol_tick_timers) while the worker waits, and the timer
// that the current state tests, standing at 0, ends the wait as a cycle: a
// silent authenticator sends the machine back to CONNECTING after
// authPeriod, and CONNECTING sends another EAPOL-Start every startPeriod.
#include "supplicant/eapol/eapol_context.h"

#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/hmac.h>

static void Enter(EapolContext* c, uint32_t state) { c->paeState = state; }

int eapol_pae_do_state(EapolContext* c) {
  if (c->initialize) Enter(c, PAE_DISCONNECTED);
  uint32_t state = c->paeState;
  if (state > PAE_AUTHENTICATED) {
    std::printf("Supplicant PAE state machine panic!! unkown state\n");
    return -1;
  }
  switch (state) {
    case PAE_DISCONNECTED:
      c->eapSuccess = 0;
      c->eapFail = 0;
      c->startCount = 0;
      c->logoffSent = 0;
      c->previousId = 256;
      c->suppStatus = 0;
      c->initialize = 0;
      Enter(c, PAE_CONNECTING);  // CONNECTING's action runs in the next cycle
      break;
    case PAE_CONNECTING:
      c->startWhen = c->startPeriod;
      c->startCount += 1;
      c->reqId = 0;
      std::printf("Initiating Authentication...\n");
      c->startDue = true;  // the worker builds an EAPOL-Start in this cycle
      break;
    case PAE_ACQUIRED:
      c->authWhile = c->authPeriod;
      c->startCount = 0;
      c->reqId = 0;
      c->reqAuth = 0;
      c->previousId = c->eapFail ? 256 : c->receivedId;
      std::printf("Connection Established, authenticating...\n");
      break;
    case PAE_AUTHENTICATING:
      c->authWhile = c->authPeriod;
      c->reqAuth = 0;
      c->previousId = c->eapFail ? 256 : c->receivedId;
      break;
    case PAE_HELD:
      c->heldWhile = c->heldPeriod;
      c->eapFail = 0;
      c->eapSuccess = 0;
      c->suppStatus = 0;
      break;
    case PAE_AUTHENTICATED:
      c->eapSuccess = 0;
      c->eapFail = 0;
      c->suppStatus = 1;
      break;
    default:  // LOGOFF: no action
      break;
  }
  return 0;
}

int eapol_pae_transition_state(EapolContext* c) {
  if (c->eapSuccess && !c->initialize) {
    Enter(c, PAE_AUTHENTICATED);
    return 0;
  }
  switch (c->paeState) {
    case PAE_LOGOFF:
      if (!c->userLogoff) Enter(c, PAE_DISCONNECTED);
      break;
    case PAE_DISCONNECTED:
      break;
    case PAE_CONNECTING:
      if (c->reqId) Enter(c, PAE_ACQUIRED);
      else if (c->startWhen == 0) Enter(c, PAE_CONNECTING);
      break;
    case PAE_ACQUIRED:
    case PAE_AUTHENTICATING:
      if (c->reqId) Enter(c, PAE_ACQUIRED);
      else if (c->reqAuth) Enter(c, PAE_AUTHENTICATING);
      else if (c->authWhile == 0) Enter(c, PAE_CONNECTING);
      break;
    case PAE_HELD:
      if (c->reqId) Enter(c, PAE_ACQUIRED);
      else if (c->heldWhile == 0) Enter(c, PAE_CONNECTING);
      break;
    case PAE_AUTHENTICATED:
      if (c->reqId) Enter(c, PAE_ACQUIRED);
      break;
    default:
      return -1;
  }
  return 0;
}

bool eapol_tick_timers(EapolContext* c) {
  uint32_t* tested = nullptr;
  switch (c->paeState) {
    case PAE_CONNECTING: tested = &c->startWhen; break;
    case PAE_ACQUIRED:
    case PAE_AUTHENTICATING: tested = &c->authWhile; break;
    case PAE_HELD: tested = &c->heldWhile; break;
    default: break;
  }
  for (uint32_t* timer : {&c->authWhile, &c->heldWhile, &c->startWhen}) {
    if (*timer) --*timer;
  }
  return tested != nullptr && *tested == 0;
}

int eapol_key_receive_do_state(EapolContext* c) {
  switch (c->keyReceiveState) {
    case NO_KEY_RECEIVE:
      return 0;
    case KEY_RECEIVE:
      c->rxKey = 0;
      eapol_process_key(c);
      return 0;
    default:
      std::printf("Supplicant Key Reveice state machine panic!! unkown state\n");
      return -1;
  }
}

int eapol_key_receive_transition_state(EapolContext* c) {
  switch (c->keyReceiveState) {
    case NO_KEY_RECEIVE:
      if (c->rxKey == 1) c->keyReceiveState = KEY_RECEIVE;
      return 0;
    case KEY_RECEIVE:
      c->keyReceiveState = c->rxKey == 1 ? KEY_RECEIVE : NO_KEY_RECEIVE;
      return 0;
    default:
      return -1;
  }
}

// The key check: HMAC-MD5 over the EAPOL frame with its signature field
// zeroed, keyed by the signing key the EAP method derived. Keys are never
// installed in the adapter.
int eapol_process_key(EapolContext* c) {
  std::vector<uint8_t> copy = c->keyFrame;
  if (copy.size() < kEapolHeader + kEapolKeyBodyMinimum) return -1;
  uint8_t received[16];
  std::memcpy(received, copy.data() + kEapolKeySignatureOffset, 16);
  std::memset(copy.data() + kEapolKeySignatureOffset, 0, 16);
  uint8_t computed[EVP_MAX_MD_SIZE];
  unsigned int computedLength = 0;
  bool signedOk = !c->keySigningKey.empty() &&
                  HMAC(EVP_md5(), c->keySigningKey.data(), static_cast<int>(c->keySigningKey.size()), copy.data(),
                       copy.size(), computed, &computedLength) != nullptr &&
                  CRYPTO_memcmp(computed, received, 16) == 0;
  if (!signedOk) {
    std::printf("Failed EAPOL key signature\n");
    return -1;
  }
  uint32_t keyLength = (uint32_t{copy[5]} << 8) | copy[6];
  if (keyLength != 0) {
    std::printf("There is no support for dynamic re-keying on your system.\n");
    std::printf("Key not being set.\n");
  }
  return 0;
}
