/*
 * Puts a station on the medium that records what it receives and answers frames addressed to it.
 * The medium hands each reception to Receive, which stores it, then sends a CTS for an RTS or an
 * ACK for a management or data frame. Settings, the reception log and the ACK count share one
 * mutex, and the getters return copies taken under it.
 */
#include "machine/air/acking_peer.h"

#include <algorithm>

#include "machine/air/phy_timing.h"

namespace machine::air {

AckingPeer::AckingPeer(Medium& medium, const std::string& name, const MacAddress& address,
                       unsigned centreMhz)
    : medium_(medium), address_(address), centreMhz_(centreMhz) {
  // Attached last, once the members passed in are set, because the medium now holds a reference to
  // this object.
  port_ = medium_.Attach(name, *this);
}

AckingPeer::~AckingPeer() { medium_.Detach(port_); }

void AckingPeer::SetAcknowledging(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  acknowledging_ = on;
}

void AckingPeer::Retune(std::optional<unsigned> centreMhz) {
  std::lock_guard<std::mutex> lock(mutex_);
  centreMhz_ = centreMhz;
}

std::vector<Reception> AckingPeer::Heard() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heard_;
}

size_t AckingPeer::AcksSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return acksSent_;
}

std::optional<unsigned> AckingPeer::CentreMhz() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return centreMhz_;
}

void AckingPeer::Receive(const Reception& reception) {
  const std::vector<uint8_t>& mpdu = reception.frame.mpdu;
  bool answer = false;
  bool rts = false;
  {
    // The lock ends with this block, so Respond runs without it; mutex_ is not recursive, and a
    // call back into this object would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the checks, so frames for other addresses, or heard while acknowledging is
    // off, are logged too.
    heard_.push_back(reception);
    // Frame control: type in bits 2-3 (0 management, 2 data); address 1 at
    // bytes 4-9, address 2 (the transmitter) at 10-15; group addresses have
    // bit 0 of the first byte set.
    if (acknowledging_ && mpdu.size() >= 16) {
      const unsigned type = (mpdu[0] >> 2) & 3;
      const bool toUs = std::equal(address_.begin(), address_.end(), mpdu.begin() + 4);
      answer = (type == 0 || type == 2) && toUs && (mpdu[4] & 1) == 0;
      // 0xB4 has type 1, so an RTS never sets answer as well.
      rts = mpdu[0] == 0xB4 && toUs;
    }
    // Counted before the ACK is handed over; a CTS is not counted.
    if (answer) ++acksSent_;
  }
  if (rts) {
    // CTS to the RTS's transmitter; its NAV is the RTS's less a SIFS and the CTS.
    AirFrame cts;
    cts.rate = ResponseRate(reception.frame.rate);
    cts.shortPreamble = reception.frame.shortPreamble;
    const uint16_t nav = static_cast<uint16_t>(mpdu[2] | mpdu[3] << 8);
    // 14 bytes are the CTS's 10 plus the 4-byte FCS.
    const uint32_t used = SifsUs(reception.frame.centreMhz) +
                          *PpduDurationUs(14, cts.rate, cts.shortPreamble, reception.frame.centreMhz);
    // With nav 300 and used 100, 200 is left, sent as C8 00; a shorter nav gives 0 instead of
    // wrapping.
    const uint16_t left = nav > used ? static_cast<uint16_t>(nav - used) : 0;
    cts.mpdu = {0xC4, 0x00, static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8)};
    cts.mpdu.insert(cts.mpdu.end(), mpdu.begin() + 10, mpdu.begin() + 16);
    medium_.Respond(port_, cts, reception.endUs);
    return;
  }
  if (!answer) return;
  AirFrame ack;
  ack.mpdu = {0xD4, 0x00, 0x00, 0x00};  // ACK, duration 0
  ack.mpdu.insert(ack.mpdu.end(), mpdu.begin() + 10, mpdu.begin() + 16);
  ack.rate = ResponseRate(reception.frame.rate);
  ack.shortPreamble = reception.frame.shortPreamble;
  medium_.Respond(port_, ack, reception.endUs);
}

}  // namespace machine::air
