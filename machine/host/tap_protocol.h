// A card's protocol side on a Linux TAP interface: the protocol the host
// binds above the card (it starts as every protocol does, see
// counting_protocol.h) hands each packet the miniport indicates to the
// interface, and sends each frame the Linux stack puts out of the
// interface through the binding, so that the stack speaks through the
// driver as it would through a wired card. The interface carries the
// card's station address and has carrier while the miniport reports the
// media connected. The machine must run on real time (the Linux stack
// knows no other).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/air/wired/tap_port.h"
#include "platform/kernel/protocols/counting_protocol.h"

namespace machine {

struct TapProtocolCounts {
  uint64_t toInterface = 0;    // indicated packets written to the interface
  uint64_t fromInterface = 0;  // frames of the interface handed to the miniport
  uint64_t dropped = 0;        // frames of the interface not sent: unbound, out of bounds, all sends busy
  uint64_t sendFailures = 0;   // sends the miniport completed with an error
};

class TapProtocol : public kernel::CountingProtocol {
 public:
  // Sends that may be with the miniport at once; a frame beyond them is
  // dropped, as a wired card drops what its full queue cannot take.
  static constexpr size_t kSends = 32;
  static constexpr uint32_t kFrameMin = 14;
  static constexpr uint32_t kFrameMax = 1514;

  TapProtocol();
  // Closes the interface; Unbind must have been called when it was bound.
  ~TapProtocol() override;
  TapProtocol(const TapProtocol&) = delete;
  TapProtocol& operator=(const TapProtocol&) = delete;

  // Creates (or attaches to) the interface; false with `error` set.
  [[nodiscard]] bool Open(const std::string& name, std::string& error);
  const std::string& Interface() const { return tap_.Name(); }

  // Binds above the started card's miniport and starts; the interface
  // takes the card's station address and the carrier of its media state.
  // `error` names what the interface refused (the binding stands).
  kernel::ProtocolStart Bind(NDIS_HANDLE miniport, std::string& error);
  // Stops sending, waits (on the machine clock, at most two seconds) for
  // the sends with the miniport and unbinds; the carrier goes. Call before
  // the card stops.
  void Unbind();

  TapProtocolCounts TapCounts() const;
  // Sends handed to the miniport and not yet completed.
  size_t SendsWithMiniport() const;
  // One frame the Linux stack put out of the interface (what the
  // interface's reader hands on): sent through the binding when it is one
  // whole 802.3 frame and a send is free, else dropped.
  void FromInterface(const std::vector<uint8_t>& frame);

  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override;
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override;
  bool Receive(PNDIS_PACKET packet) override;

 private:
  struct Send {
    PNDIS_PACKET packet = nullptr;
    std::array<uint8_t, kFrameMax> data{};
    bool busy = false;
  };
  void SetCarrier(bool up);

  air::TapPort tap_;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  // The sends, their state read and written under the clock's lock.
  std::unique_ptr<std::array<Send, kSends>> sends_;
  bool bound_ = false;
  size_t busy_ = 0;
  bool leftWithMiniport_ = false;  // a send never completed: the pools stay with it
  TapProtocolCounts counts_;
};

}  // namespace machine
