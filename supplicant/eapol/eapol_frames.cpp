// EAPOL framing: the builders of EAPOL-Start and EAP-Packet frames and the
// decoder of received EAPOL frames.
#include "supplicant/eapol/eapol_context.h"

#include <cstdio>
#include <cstring>

// The caller supplies room for four header bytes plus bodyLength at out; body may be null only
// when bodyLength is 0, since the copy is then skipped.
int build_eapol(uint8_t version, uint8_t type, uint16_t bodyLength, const uint8_t* body, uint8_t* out) {
  if (!out) return -1;
  out[0] = version;
  out[1] = type;
  // The length goes out high byte first: a body of 300 bytes (0x012C) is written as 01 2C.
  out[2] = static_cast<uint8_t>(bodyLength >> 8);
  out[3] = static_cast<uint8_t>(bodyLength);
  if (bodyLength) std::memcpy(out + kEapolHeader, body, bodyLength);
  return 0;
}

// Fills the first 14 bytes of out: the access point's BSSID as destination, the own address as
// source, then the EtherType high byte first. Both addresses are read from the context when the
// frame is built, so they must be current by then.
static void WriteEthernetHeader(const EapolContext* c, uint8_t* out) {
  std::memcpy(out, c->bssid, 6);
  std::memcpy(out + 6, c->ownAddress, 6);
  out[12] = kEtherTypeEapol >> 8;
  out[13] = kEtherTypeEapol & 0xFF;
}

int eapol_build_start(EapolContext* c, std::vector<uint8_t>* frame) {
  frame->assign(kEthernetHeader + kEapolHeader, 0);
  WriteEthernetHeader(c, frame->data());
  return build_eapol(kEapolVersion, EAPOL_START, 0, nullptr, frame->data() + kEthernetHeader);
}

int eapol_build_eap_frame(EapolContext* c, uint8_t type, const uint8_t* eap, uint32_t n, std::vector<uint8_t>* frame) {
  // Tested before the cast to 16 bits below, and it keeps the finished frame within
  // kEapolFrameBuffer, the size of the send buffer; SendPending discards anything larger.
  if (n > kEapolFrameBuffer - kEthernetHeader - kEapolHeader) return -1;
  frame->assign(kEthernetHeader + kEapolHeader + n, 0);
  WriteEthernetHeader(c, frame->data());
  return build_eapol(kEapolVersion, type, static_cast<uint16_t>(n), eap, frame->data() + kEthernetHeader);
}

int eapol_decode_packet(EapolContext* c, const uint8_t* frame, uint32_t length, std::vector<uint8_t>* out) {
  out->clear();
  // Cleared before the first check, so a frame rejected as truncated leaves no pointer to the
  // previous one.
  c->eapolFrame = nullptr;
  c->eapolLength = 0;
  if (length < kEthernetHeader + kEapolHeader) {
    std::printf("Truncated packet detected %u\n", length);
    // With out empty, 0 makes the worker drop its pending frame, whereas -1 leaves that frame as
    // it was.
    return 0;
  }
  // The length field sits at offset 2 of the EAPOL header, behind 14 Ethernet bytes. Bytes 00 05
  // give 5; a 60-byte minimum frame then has 42 bytes available, 37 of them padding.
  uint32_t bodyLength = (uint32_t{frame[16]} << 8) | frame[17];
  uint32_t available = length - kEthernetHeader - kEapolHeader;
  // The body is what its length says; what follows is Ethernet padding.
  if (bodyLength > available) {
    std::printf("Truncated packet detected %u\n", length);
    return 0;
  }
  // Points into the caller's receive buffer, so it holds only until the next read is posted.
  c->eapolFrame = frame + kEthernetHeader;
  c->eapolLength = kEapolHeader + bodyLength;
  const uint8_t* body = frame + kEthernetHeader + kEapolHeader;

  uint8_t* eap = nullptr;
  uint32_t eapLength = 0;
  switch (frame[15]) {
    case EAPOL_EAP_PACKET: {
      // A reply comes back in eap as an array this function owns, so each path out of the switch
      // that can hold one ends in delete[].
      int result = eap_decode_packet(body, bodyLength, &eap, &eapLength, &c->eapEntity);
      switch (result) {
        case EAP_RESULT_REQUEST: c->reqAuth = 1; break;
        case EAP_RESULT_IDENTITY: c->reqId = 1; break;
        case EAP_RESULT_SUCCESS:
          std::printf("Authentication Succeeded\n");
          c->eapSuccess = 1;
          break;
        case EAP_RESULT_FAILURE:
          std::printf("Failed to Authenticate\n");
          c->eapFail = 1;
          c->suppStatus = 0;
          // EAP identifiers are one byte, 0 to 255, so 256 matches none of them.
          c->previousId = 256;
          break;
        case EAP_RESULT_CANCELLED:
          delete[] eap;
          return 1;
        case -1:
          delete[] eap;
          return -1;
        default: break;
      }
      break;
    }
    case EAPOL_START:
      std::printf("Received an EAPOL-Start - error\n");
      return -1;
    case EAPOL_LOGOFF:
      std::printf("Received an EAPOL-logoff - error\n");
      return -1;
    case EAPOL_KEY:
      // eapol_process_key reads the signature and key length at fixed offsets and relies on this
      // minimum.
      if (bodyLength < kEapolKeyBodyMinimum) {
        std::printf("Truncated EAPOL-Key frame dropped\n");
        return -1;
      }
      // Kept apart from the receive buffer, which the next read refills.
      c->keyFrame.assign(c->eapolFrame, c->eapolFrame + c->eapolLength);
      c->rxKey = 1;
      break;
    case EAPOL_ASF_ALERT:
      break;
    default:
      std::printf("Unknown EAPOL Packet detected\n");
      break;
  }
  if (eap && eapLength > 0) {
    int built = eapol_build_eap_frame(c, frame[15], eap, eapLength, out);
    delete[] eap;
    if (built != 0) {
      out->clear();
      return -1;
    }
    // The result counts the EAP bytes only; the size of the whole frame, headers included, is that
    // of out.
    return static_cast<int>(eapLength);
  }
  delete[] eap;
  return 0;
}
