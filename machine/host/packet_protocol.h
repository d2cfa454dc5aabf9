// The packet protocol driver's binding above one card, as the host runs it
// for user mode: raw 802.3 frames read and written, OID requests through
// its own binding (so the packet filter and multicast list it sets are its
// own, beside the other protocols'), and a reset that drops what it holds.
// Received frames that pass its filter wait in a queue until user mode
// reads them; the oldest is dropped when the queue is full. So do the
// miniport's status indications, in a queue of their own.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "hostlink/oid_request_record.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace machine {

// The bytes of an indicated or sent packet, its buffers in chain order.
std::vector<uint8_t> PacketBytes(PNDIS_PACKET packet);

class PacketProtocol : public kernel::BoundProtocol {
 public:
  static constexpr size_t kQueueFrames = 64;
  // The frames a send takes: an 802.3 header and at most 1500 bytes after it.
  static constexpr uint32_t kFrameMin = hostlink::kPacketFrameMin;
  static constexpr uint32_t kFrameMax = hostlink::kPacketFrameMax;

  // Binds above the started card's miniport.
  explicit PacketProtocol(NDIS_HANDLE miniport);
  // Unbinds; a packet still with the miniport keeps the pools with it.
  ~PacketProtocol() override;
  PacketProtocol(const PacketProtocol&) = delete;
  PacketProtocol& operator=(const PacketProtocol&) = delete;

  // Sends one frame and waits (on the machine's clock, at most two
  // seconds) for its completion; returns the completion's NDIS status, or
  // NDIS_STATUS_INVALID_LENGTH for a frame out of bounds, NDIS_STATUS_RESOURCES
  // while the packet is still with the miniport from an earlier send,
  // NDIS_STATUS_FAILURE when it did not complete in time (the packet stays
  // with the miniport until its completion gives it back).
  NDIS_STATUS Send(const uint8_t* frame, uint32_t length);
  // Takes the oldest queued frame; false when none is queued.
  bool Receive(std::vector<uint8_t>& frame);
  // OID requests through the binding.
  NDIS_STATUS Query(NDIS_OID oid, void* buffer, ULONG length, ULONG* written, ULONG* needed);
  NDIS_STATUS Set(NDIS_OID oid, void* buffer, ULONG length, ULONG* read, ULONG* needed);
  // Drops the queued frames.
  void Reset();
  // Frames dropped because the queue was full.
  uint64_t Overflows() const;
  // Takes the oldest status indication of the miniport the binding heard
  // (its code and buffer); false when none is held. At most kQueueFrames
  // are held, the oldest dropped first.
  bool TakeStatus(uint32_t& status, std::vector<uint8_t>& buffer);

  bool Receive(PNDIS_PACKET packet) override;
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override;
  void Status(NDIS_STATUS status, const void* buffer, UINT length) override;

 private:
  NDIS_HANDLE binding_ = nullptr;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  mutable std::mutex mutex_;
  std::deque<std::vector<uint8_t>> queue_;
  uint64_t overflows_ = 0;
  std::deque<std::pair<uint32_t, std::vector<uint8_t>>> statuses_;
  // A send under way, its completion read under the clock's lock.
  PNDIS_PACKET sending_ = nullptr;
  bool completed_ = false;
  NDIS_STATUS completion_ = 0;
  std::vector<uint8_t> sendData_;
  // The send stopped waiting while the miniport still has its packet (read
  // under the clock's lock); the completion frees it.
  bool outstanding_ = false;
  static constexpr kernel::Clock::Time kCompletionWait = 2 * kernel::Clock::kSecond;
  void Release(PNDIS_PACKET packet);
  std::mutex sendMutex_;  // one send at a time
};

}  // namespace machine
