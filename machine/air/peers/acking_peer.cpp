/*
 * Records each frame the medium delivers and sends back whatever ControlResponseTo makes of it.
 * The medium's calls and the owner's calls can come from different threads, so the tuning, the
 * switch, the record and the count share one mutex.
 */
#include "machine/air/peers/acking_peer.h"

#include <algorithm>

#include "machine/air/medium/control_response.h"

namespace machine::air {

AckingPeer::AckingPeer(Medium& medium, const std::string& name, const MacAddress& address,
                       unsigned centreMhz)
    : medium_(medium), address_(address), centreMhz_(centreMhz) {
  port_ = medium_.Attach(name, *this);
}

// Detaching first ensures no Receive still uses the members when they are destroyed.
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
  std::optional<AirFrame> response;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back(reception);
    if (acknowledging_) response = ControlResponseTo(reception, address_);
    // 0xD4 is the first byte of an ACK; other responses are sent but not counted.
    if (response && response->mpdu[0] == 0xD4) ++acksSent_;
  }
  // Sent after mutex_ is released: the medium calls CentreMhz, which takes mutex_, under its own
  // lock, so holding it here could deadlock.
  if (response) medium_.Respond(port_, *response, reception.endUs);
}

}  // namespace machine::air
