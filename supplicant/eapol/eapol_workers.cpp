// The supplicant context's life: construction, start (packet filter, BSSID,
// own address, network name, EAP method, buffers and workers), the
// authentication worker that receives, decodes and answers, the resend
// worker that repeats an unanswered frame, and the stop.
//
// Every OID request goes to the context's own adapter. A cycle of the
// worker runs the state actions, sends, waits for the read on its receive
// buffer (or its wake event) and runs the transitions; the seconds of the
// wait drive the 802.1X timers, and a timer of the current state that
// stands at 0 ends the wait as a cycle of its own. Only one read is ever outstanding on the receive
// buffer, and the send buffer is shared by the two workers under a lock.
#include "supplicant/eapol/eapol_context.h"

#include "supplicant/packet_driver/packet_driver.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kCycleWaitMs = 1000;
constexpr int kResendSteps = 90;

bool QueryOid(EapolContext* c, uint32_t oid, OidRequestBuffer* record) {
  return request_oid_on(c->adapter, false, oid, record, kOidDataSize) != kOidRequestFailed;
}

void RefreshBssid(EapolContext* c) {
  OidRequestBuffer record{};
  QueryOid(c, OID_802_11_BSSID, &record);  // a refusal leaves the zero-filled record
  std::memcpy(c->bssid, record.Data, 6);
}

// Sends the pending frame; it stays pending when the send fails.
void SendPending(EapolContext* c) {
  if (!c->sendPending || c->pendingFrame.empty()) return;
  std::lock_guard<std::mutex> hold(c->sendLock);
  if (c->pendingFrame.size() > kEapolFrameBuffer) {
    c->pendingFrame.clear();
    c->sendPending = 0;
    return;
  }
  std::memcpy(c->sendBuffer->data, c->pendingFrame.data(), c->pendingFrame.size());
  c->sendBuffer->size = static_cast<DWORD>(c->pendingFrame.size());
  if (c->adapter->SendPacket(c->sendBuffer, true)) {
    c->pendingFrame.clear();
    c->sendPending = 0;
    c->awaitingReply = 1;
  }
}

bool PostRead(EapolContext* c) {
  DWORD bytes = 0;
  if (c->adapter->ReceivePacket(c->receiveBuffer, &bytes, false)) return true;
  return GetLastError() == ERROR_IO_PENDING;
}

void AuthenticateEAPOLThread(EapolContext* c) {
  do {
    if (c->stop) break;
    RefreshBssid(c);
    if (std::memcmp(c->bssid, c->ownAddress, 6) == 0) {
      Sleep(100);
      continue;
    }
    eapol_pae_do_state(c);
    eapol_key_receive_do_state(c);
    if (c->startDue) {
      c->startDue = false;
      if (eapol_build_start(c, &c->pendingFrame) != 0) {
        show_notice("Packet creation failure", "AuthenticateEAPOLThread");
        break;
      }
      c->sendPending = 1;
    }
    SendPending(c);

    // The cycle waits for the read; the seconds of the wait count the
    // timers down, and one that runs out ends the wait as a cycle of its own.
    HANDLE waits[3] = {c->receiveBuffer->overlapped.hEvent, c->wakeEvent, c->stopEvent};
    DWORD woken = WAIT_TIMEOUT;
    for (;;) {
      woken = WaitForMultipleObjects(3, waits, FALSE, kCycleWaitMs);
      if (woken != WAIT_TIMEOUT || eapol_tick_timers(c)) break;
    }
    if (woken == WAIT_FAILED || c->stop) break;
    if (woken == WAIT_OBJECT_0) {
      DWORD bytes = 0;
      if (!GetOverlappedResult(c->adapter->DeviceHandle(), &c->receiveBuffer->overlapped, &bytes, FALSE)) {
        if (GetLastError() != ERROR_IO_INCOMPLETE) break;  // the read failed or was aborted
        continue;
      }
      c->receivedLength = bytes > kEapolFrameBuffer ? kEapolFrameBuffer : bytes;
      RefreshBssid(c);
      const uint8_t* frame = c->receiveBuffer->data;
      if (c->receivedLength >= kEthernetHeader && frame[12] == (kEtherTypeEapol >> 8) &&
          frame[13] == (kEtherTypeEapol & 0xFF) && std::memcmp(frame + 6, c->bssid, 6) == 0) {
        c->awaitingReply = 0;
        std::vector<uint8_t> reply;
        int result = eapol_decode_packet(c, frame, c->receivedLength, &reply);
        if (result != -1) {
          if (c->stop) break;
          if (!reply.empty()) {
            c->pendingFrame = std::move(reply);
            c->sendPending = 1;
          } else {
            c->pendingFrame.clear();
            c->sendPending = 0;
          }
        }
      }
      if (!PostRead(c)) break;
      c->receiveIndex = 0;
    }
    // WAIT_OBJECT_0 + 1: a later start woke the worker; its settings are in place.
    eapol_pae_transition_state(c);
    eapol_key_receive_transition_state(c);
  } while (c->running == 1);
  c->pendingFrame.clear();
  c->sendPending = 0;
}

void eapol_retransmit_thread(EapolContext* c) {
  int i = 0;
  while (!c->stop) {
    if (c->restartResendCycle) {
      c->restartResendCycle = 0;
      i = 0;
    }
    DWORD pause = 0;
    if (!c->awaitingReply) {
      pause = 2000;
      if (i == kResendSteps - 1) c->restartResendCycle = 1;
    } else if (c->suppStatus == 1) {
      c->restartResendCycle = 1;
      c->awaitingReply = 0;
    } else if (i == kResendSteps - 1) {
      c->restartResendCycle = 1;
      c->awaitingReply = 0;
      pause = 1000;
    } else {
      if (i % 30 == 29) {
        std::lock_guard<std::mutex> hold(c->sendLock);
        if (c->sendBuffer->data && c->sendBuffer->size) c->adapter->SendPacket(c->sendBuffer, true);
      }
      pause = 1000;
    }
    if (pause && WaitForSingleObject(c->stopEvent, pause) == WAIT_OBJECT_0) break;
    i = (i + 1) % kResendSteps;
  }
}

}  // namespace

EapolContext::EapolContext(CNdisAdaper* a) : adapter(a) {
  sendBuffer = new PacketBuffer;
  sendBuffer->Initialize(kEapolFrameBuffer);
  eapEntity.suppStatus = &suppStatus;
  eapEntity.eapFail = &eapFail;
  eapEntity.firstAuth = &firstAuth;
  eapEntity.previousId = &previousId;
  eapEntity.receivedId = &receivedId;
  eapEntity.cancel = &stop;
  wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

EapolContext::~EapolContext() {
  if (authThread.joinable() || resendThread.joinable()) eapol_stop(this);
  if (sendBuffer) sendBuffer->Release();
  delete sendBuffer;
  if (receiveBuffer) receiveBuffer->Release();
  delete receiveBuffer;
  CloseHandle(wakeEvent);
  CloseHandle(stopEvent);
}

int eapol_start(EapolContext* c, const char* networkName, const char* configPath, int eapType) {
  OidRequestBuffer record{};
  // Directed frames only. The filter query is not answered by the miniport;
  // the set carries exactly the 4-byte filter, the only length it takes.
  request_oid_on(c->adapter, false, OID_GEN_CURRENT_PACKET_FILTER, &record, kOidDataSize);
  uint32_t filter = 0;
  if (record.Length == 4) std::memcpy(&filter, record.Data, 4);
  filter = (filter & ~0xFFu) | NDIS_PACKET_TYPE_DIRECTED;
  std::memcpy(record.Data, &filter, 4);
  request_oid_on(c->adapter, true, OID_GEN_CURRENT_PACKET_FILTER, &record, 4);

  RefreshBssid(c);
  if (c->adapter->IsOpen()) {
    OidRequestBuffer address{};
    QueryOid(c, OID_802_3_CURRENT_ADDRESS, &address);
    std::memcpy(c->ownAddress, address.Data, 6);
  }
  if (configPath) c->configPath = configPath;
  bool open = false;
  if (networkName) {
    if (std::strlen(networkName) >= kNetworkNameSize) {
      std::printf("Network ID too long\n");
      return -1;
    }
    std::strcpy(c->networkName, networkName);
  } else {
    OidRequestBuffer ssid{};
    if (request_oid_on(c->adapter, false, OID_802_11_SSID, &ssid, kOidDataSize) == kOidRequestFailed) {
      std::printf("Could not determine network name, assuming there is none\n");
      open = true;
    }
  }
  eap_init_method(c->configPath, c->networkName, eapType, &c->eapEntity);
  if (open) {
    c->paeState = PAE_AUTHENTICATED;
    c->keyReceiveState = NO_KEY_RECEIVE;
    c->initialize = 0;
  } else {
    c->initialize = 1;
  }
  c->restartResendCycle = 1;
  c->sendPending = 0;
  c->running = 1;
  {
    std::lock_guard<std::mutex> hold(c->sendLock);
    c->sendBuffer->Initialize(kEapolFrameBuffer);
  }
  if (c->firstStart) {
    c->receivedLength = kEapolFrameBuffer;
    if (!c->receiveBuffer) c->receiveBuffer = new PacketBuffer;
    c->receiveBuffer->Initialize(kEapolFrameBuffer);
    ResetEvent(c->stopEvent);
    PostRead(c);
    c->resendThread = std::thread(eapol_retransmit_thread, c);
    c->authThread = std::thread(AuthenticateEAPOLThread, c);
    c->firstStart = 0;
  } else {
    SetEvent(c->wakeEvent);
  }
  return 0;
}

int eapol_stop(EapolContext* c) {
  c->stop = 1;
  SetEvent(c->stopEvent);
  if (c->authThread.joinable()) c->authThread.join();
  if (c->resendThread.joinable()) c->resendThread.join();
  // The outstanding read ends before its buffer is freed.
  if (c->adapter->IsOpen()) CancelIo(c->adapter->DeviceHandle());
  if (c->receiveBuffer) c->receiveBuffer->Release();
  if (c->sendBuffer) c->sendBuffer->Release();
  c->eapEntity.Clear();
  c->firstStart = 1;
  c->stop = 0;
  return 1;
}
