// The chip's transmit engine. A write of the TX poll register (0xD9: bit 4
// the low ring, bit 5 the normal ring, bit 6 the high ring) sends the chip
// down those rings: from the ring's base register (0x20, 0x24, 0x28) on,
// it reads each 32-byte descriptor from host memory by DMA, takes the
// frames the driver handed over with OWN (bit 31 of word 0), gathers the
// buffer segments from the first-segment descriptor (bit 29) through the
// next-descriptor links to the last-segment one (bit 28), and sends the
// frame on the air at the rate of its rate code (bits 24-27) with the short
// preamble when bit 16 asks for it (CCK above 1 Mb/s), an RTS or a
// CTS-to-self first when bit 23 asks (bit 18: CTS-to-self; rate code bits
// 19-22; NAV from the word at byte 4). A unicast frame waits a SIFS and an
// ACK time for its ACK and is sent again, with the Retry bit, until the
// retry limit (descriptor byte 21 when TX control register 0xBC bit 1 is
// set, else the global limit of 7). Then the chip writes the result into
// the frame's last descriptor (byte 0 the retries, bit 15 acknowledged or,
// for a group frame, sent; OWN cleared on every descriptor of the frame)
// and raises interrupt status bit 2 (frame done) or bit 3 (frame failed).
// The rings are served high, normal, low, one frame at a time, while
// transmit is enabled in the command register. The chip's place in the
// ring goes back to the base register after a soft reset or a new base.
//
// A frame whose first descriptor has bit 15 clear is encrypted by the key
// table before it is sent (machine/cipher/key_table_cipher.h); one the table
// cannot encrypt fails without going on the air.
//
// The oldest chip revision leaves OWN set on the descriptors it has sent
// (`LeaveOwnSet`). A hung engine (`HangUntilReset`) takes nothing from
// the rings until the chip is soft reset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "machine/air/medium/medium.h"

namespace machine {

class AdapterCard;

// The rate (500 kb/s units) of a descriptor's hardware rate code: 0-3 CCK
// 1, 2, 5.5, 11 Mb/s, 4-11 OFDM 6 ... 54 Mb/s; 2 Mb/s for any other code.
unsigned RateOfCode(unsigned code);

class ChipTransmitter {
 public:
  static constexpr uint16_t kInterruptTxDone = 1u << 2;
  static constexpr uint16_t kInterruptTxFailed = 1u << 3;
  static constexpr unsigned kDefaultRetryLimit = 7;

  // Where the card is tuned, asked at every poll with the card's bus lock
  // held; by default its RF chip's centre frequency (air::TunedCentreMhz).
  using Tuning = std::function<std::optional<unsigned>()>;

  // The engine as a radio of its own on the medium.
  ChipTransmitter(AdapterCard& card, air::Medium& medium, const std::string& name,
                  Tuning tuning = nullptr);
  // The engine sending through the port of the radio it is part of (the
  // card's one radio, machine/card/card_radio.h), which hands it every frame it
  // hears through Heard.
  ChipTransmitter(AdapterCard& card, air::Medium& medium, air::Medium::Port port,
                  Tuning tuning = nullptr);
  ~ChipTransmitter();
  ChipTransmitter(const ChipTransmitter&) = delete;
  ChipTransmitter& operator=(const ChipTransmitter&) = delete;

  void LeaveOwnSet(bool on);
  // A fault of the engine: from now until the chip's next soft reset it
  // takes no frame from the rings (the frame on the air still finishes).
  void HangUntilReset();
  // A frame the radio the engine is part of heard (the ACK or CTS it waits
  // for); the engine with a port of its own hears by itself.
  void Heard(const air::Reception& reception);

  air::Medium::Port Port() const;
  // Frames the chip has finished (sent or failed) since it was made.
  uint64_t FramesSent() const;
  uint64_t FramesFailed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace machine
