// A scripted client station of an infrastructure BSS on the medium: it
// authenticates (open system) to a BSSID it is given and associates when
// the authentication succeeds, keeps the association ID it is given, sends
// 802.3 frames from its host side as data frames to the BSS (ToDS), goes
// to doze and wakes again by a null-data frame with the power-management
// bit set or clear, and hands the data frames of the BSS addressed to it or
// to a group to its host side as 802.3 frames. It acknowledges unicast
// frames addressed to it, except while it dozes: then it hears nothing.
//
// Frames are written and read with ap_frames.h. Everything runs on the
// clock's dispatcher thread; the public calls are thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/air/peers/ap_frames.h"
#include "machine/air/medium/medium.h"

namespace machine::air {

class ClientStation : public Radio {
 public:
  ClientStation(Medium& medium, const std::string& name, const MacAddress& address, unsigned centreMhz);
  ~ClientStation() override;
  ClientStation(const ClientStation&) = delete;
  ClientStation& operator=(const ClientStation&) = delete;

  Medium::Port Port() const { return port_; }
  const MacAddress& Address() const { return address_; }

  // Starts the open-system authentication to the access point; the
  // association request with the SSID follows a successful answer.
  void Join(const MacAddress& bssid, const std::string& ssid);
  bool Associated() const;
  uint16_t Aid() const;  // without the two top bits; 0 before the association
  // The status codes of the access point's answers, in order.
  std::vector<uint16_t> AuthStatuses() const;
  std::vector<uint16_t> AssocStatuses() const;

  // Doze (true) or wake (false): a null-data frame to the BSS with the
  // power-management bit set or clear.
  void SetDozing(bool dozing);
  // An 802.3 frame sent to the BSS as a data frame; false when it is not a
  // frame or the station has not associated.
  bool SendData(std::span<const uint8_t> ethernet);
  // The 802.3 frames of the data frames heard (FromDS), oldest first.
  std::vector<std::vector<uint8_t>> TakeReceived();

  std::optional<unsigned> CentreMhz() const override;
  void Receive(const Reception& reception) override;

 private:
  void SendLocked(FrameWriter&& frame, std::vector<AirFrame>& out);

  Medium& medium_;
  const MacAddress address_;
  const unsigned centreMhz_;
  Medium::Port port_ = 0;
  mutable std::mutex mutex_;
  MacAddress bssid_{};
  std::string ssid_;
  bool associated_ = false;
  bool dozing_ = false;
  uint16_t aid_ = 0;
  uint16_t sequence_ = 0;
  std::optional<uint16_t> lastSequence_;  // of the BSS's last data frame
  std::vector<uint16_t> authStatuses_;
  std::vector<uint16_t> assocStatuses_;
  std::vector<std::vector<uint8_t>> received_;
};

}  // namespace machine::air
