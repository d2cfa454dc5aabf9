// A scripted receiver on the medium: a station with an address on one
// centre frequency that keeps every frame it hears and acknowledges, a
// SIFS after its end, every unicast data or management frame addressed to
// it (an ACK to the sender's address at the response rate of the frame).
// Tests and the machine use it where a peer only has to answer.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "machine/air/medium/medium.h"

namespace machine::air {

using MacAddress = std::array<uint8_t, 6>;

class AckingPeer : public Radio {
 public:
  AckingPeer(Medium& medium, const std::string& name, const MacAddress& address,
             unsigned centreMhz);
  ~AckingPeer() override;

  Medium::Port Port() const { return port_; }
  // Acknowledge (the default) or stay silent.
  void SetAcknowledging(bool on);
  void Retune(std::optional<unsigned> centreMhz);

  std::vector<Reception> Heard() const;
  size_t AcksSent() const;

  std::optional<unsigned> CentreMhz() const override;
  void Receive(const Reception& reception) override;

 private:
  Medium& medium_;
  MacAddress address_;
  mutable std::mutex mutex_;
  std::optional<unsigned> centreMhz_;
  bool acknowledging_ = true;
  std::vector<Reception> heard_;
  size_t acksSent_ = 0;
  Medium::Port port_ = 0;
};

}  // namespace machine::air
