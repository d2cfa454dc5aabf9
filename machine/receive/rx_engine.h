// The chip's receive engine: each frame heard on the tuned channel passes
// the receive configuration the driver programmed (I/O 0x44: accept all,
// own address, multicast through the hash, broadcast, CRC-error frames),
// then goes by DMA into the buffer of the next receive descriptor the
// driver owns (OWN set), whose words the engine fills: length with the
// FCS, ICV and CRC error bits, address match, first and last segment, OWN
// cleared; the signal word; the buffer-address word and the last word
// overwritten with the chip's TSF at the frame's end (high, low half). The
// end-of-ring bit of a descriptor takes the engine back to the ring base
// (I/O 0xE4). A full ring drops the frame, counts it and raises the
// descriptor-unavailable interrupt; a received frame raises the receive
// interrupt. A protected data frame is decrypted in place by the key
// table first (machine/cipher/key_table_cipher.h); a failure sets the ICV-error
// bit. While the function is out of D0 no frame goes to the ring and no
// interrupt is raised: each frame with a good FCS that the address filter
// takes goes to the wake logic (machine/receive/wake_logic.h) instead, and a wake
// event sets the PME status in the configuration space.
//
// Signal word (descriptor +4): byte 0 the quality byte, byte 1 the
// RSSI/LNA byte, byte 2 the AGC byte, byte 3 the rate code in its high
// nibble (0-3 CCK 1, 2, 5.5, 11 Mb/s; 4-11 OFDM 6 ... 54 Mb/s). The bytes
// come from the level heard: the radio's readings for that level, as the
// RF chip type reports them. The level's reading s runs from 0 at -92 dBm
// (the sensitivity) to 100 at -20 dBm and above; the RfZpx6B01 types (9,
// 11) report the AGC gain 95 - 0.65 s (CCK) or 90 - 0.65 s (OFDM) in six
// bits with the LNA byte telling the gains of 64 and above.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "machine/air/medium/air_frame.h"
#include "machine/receive/wake_logic.h"

namespace machine {

class AdapterCard;
class ChipModel;

namespace chip {
// Receive descriptor word 0 as the engine fills it.
constexpr uint32_t kRxLengthMask = 0xFFF;
constexpr uint32_t kRxIcvError = 1u << 12;
constexpr uint32_t kRxCrcError = 1u << 13;
constexpr unsigned kRxAddressMatchShift = 16;
constexpr uint32_t kRxLastSegment = 1u << 28;
constexpr uint32_t kRxFirstSegment = 1u << 29;
constexpr uint32_t kRxEndOfRing = 1u << 30;
constexpr uint32_t kRxOwn = 1u << 31;
// Address match bits.
constexpr uint32_t kRxMatchOwn = 1;
constexpr uint32_t kRxMatchBroadcast = 2;
constexpr uint32_t kRxMatchMulticast = 4;
// RX configuration: CRC-error frames are delivered.
constexpr uint32_t kRxConfigAcceptCrcError = 1u << 5;
// Interrupt status bits of the receive engine.
constexpr uint16_t kInterruptRxOk = 1u << 0;
constexpr uint16_t kInterruptRxError = 1u << 1;
constexpr uint16_t kInterruptRxNoDescriptor = 1u << 4;
}  // namespace chip

// The signal word the chip writes for a frame heard at `signalDbm` at
// `rate` (500 kb/s units) on an RF chip of `rfType`.
uint32_t RxSignalWord(unsigned rfType, int signalDbm, unsigned rate);

struct RxEngineCounts {
  uint64_t delivered = 0;
  uint64_t filtered = 0;       // not for this station by the configuration
  uint64_t ringFull = 0;       // no descriptor owned by the chip
  uint64_t crcDropped = 0;     // CRC error while such frames are not asked for
  uint64_t notReceiving = 0;   // receiver disabled, or no ring
  uint64_t dmaFailed = 0;      // the ring or buffer lies outside host memory
  uint64_t wakes = 0;          // wake events while out of D0
};

class RxEngine {
 public:
  explicit RxEngine(AdapterCard& card) : card_(card) {}

  // A frame heard at the end of its air time.
  void Receive(const air::Reception& reception);
  // The ACK (or, for an RTS, the CTS) the chip sends for a frame it heard:
  // one addressed to its station address, heard with a good FCS while the
  // receiver is enabled, whether or not a descriptor takes it; at the
  // rate the basic-rate and response-rate registers give for the frame's.
  std::optional<air::AirFrame> Response(const air::Reception& reception) const;
  RxEngineCounts Counts() const;
  // The wake event the last waking frame gave (none before the first).
  std::optional<WakeEvent> LastWake() const;

 private:
  AdapterCard& card_;
  mutable std::mutex mutex_;
  uint32_t ringBase_ = 0;
  uint32_t next_ = 0;  // index of the next descriptor
  RxEngineCounts counts_;
  std::optional<WakeEvent> lastWake_;
};

}  // namespace machine
