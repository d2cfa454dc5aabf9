// The packet protocol driver's binding; see packet_protocol.h.
#include "machine/host/packet_protocol.h"

#include <cstring>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace machine {

// Carries raw frames and OID requests between a caller and one miniport through a protocol
// binding. Send copies the frame into sendData_, hands the single pooled packet to the miniport
// and waits on the kernel clock until SendComplete reports it; sending_, completed_, completion_
// and outstanding_ link the two under the clock's lock. Received frames and status indications
// take the other way, copied into bounded queues under mutex_ until the caller takes them. The
// pools are allocated before binding, and a failed allocation leaves a null handle that Send later
// reports.
PacketProtocol::PacketProtocol(NDIS_HANDLE miniport) {
  NDIS_STATUS status;
  NdisAllocatePacketPool(&status, &packetPool_, 1, 0);
  if (status != NDIS_STATUS_SUCCESS) packetPool_ = nullptr;
  NdisAllocateBufferPool(&status, &bufferPool_, 1);
  if (status != NDIS_STATUS_SUCCESS) bufferPool_ = nullptr;
  binding_ = kernel::BindProtocol(miniport, this);
}

PacketProtocol::~PacketProtocol() {
  kernel::UnbindProtocol(binding_);
  // A packet the miniport never completed stays with it, pools and all.
  bool outstanding;
  {
    auto lock = kernel::Clock::Get().Lock();
    outstanding = outstanding_;
  }
  if (outstanding) return;
  if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
  if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
}

NDIS_STATUS PacketProtocol::Send(const uint8_t* frame, uint32_t length) {
  // A null frame gets the same status as a length out of bounds, before any lock is taken.
  if (frame == nullptr || length < kFrameMin || length > kFrameMax) return NDIS_STATUS_INVALID_LENGTH;
  std::lock_guard<std::mutex> one(sendMutex_);
  if (packetPool_ == nullptr || bufferPool_ == nullptr) return NDIS_STATUS_RESOURCES;
  kernel::Clock& clock = kernel::Clock::Get();
  // The pool's one packet may still be with the miniport from a send that
  // stopped waiting for it; its completion gives it back.
  if (!clock.WaitUntil(clock.Now() + kCompletionWait, [&] { return !outstanding_; })) return NDIS_STATUS_RESOURCES;
  // Copied only after the wait above, because the buffer of an abandoned send still points into
  // sendData_.
  sendData_.assign(frame, frame + length);
  NDIS_STATUS status;
  PNDIS_PACKET packet = nullptr;
  NdisAllocatePacket(&status, &packet, packetPool_);
  if (status != NDIS_STATUS_SUCCESS) return NDIS_STATUS_RESOURCES;
  PNDIS_BUFFER buffer = nullptr;
  NdisAllocateBuffer(&status, &buffer, bufferPool_, sendData_.data(), length);
  if (status != NDIS_STATUS_SUCCESS) {
    // The pool holds one packet, so keeping it here would make later sends fail.
    NdisFreePacket(packet);
    return NDIS_STATUS_RESOURCES;
  }
  NdisChainBufferAtBack(packet, buffer);
  {
    // Set before the packet is handed over, since SendComplete may run before BindingSendPackets
    // returns and ignores a packet that is not sending_. A completed_ left true by the previous
    // send would end the wait at once.
    auto lock = clock.Lock();
    sending_ = packet;
    completed_ = false;
  }
  kernel::BindingSendPackets(binding_, &packet, 1);
  clock.WaitUntil(clock.Now() + kCompletionWait, [&] { return completed_; });
  NDIS_STATUS result;
  {
    // Decided under the lock SendComplete takes, so just one side releases the packet: this one if
    // completed_ is set, otherwise SendComplete once it sees outstanding_.
    auto lock = clock.Lock();
    if (!completed_) {
      // Still with the miniport (a busy machine, a card that holds its
      // frames while it joins): its completion frees it, and the next
      // send waits for that rather than finding the pool empty for good.
      outstanding_ = true;
      return NDIS_STATUS_FAILURE;
    }
    result = completion_;
    sending_ = nullptr;
  }
  Release(packet);
  return result;
}

void PacketProtocol::Release(PNDIS_PACKET packet) {
  // One unchain is enough, as Send chains a single buffer.
  PNDIS_BUFFER chained = nullptr;
  NdisUnchainBufferAtFront(packet, &chained);
  if (chained != nullptr) NdisFreeBuffer(chained);
  NdisFreePacket(packet);
}

void PacketProtocol::SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) {
  kernel::Clock& clock = kernel::Clock::Get();
  bool abandoned;
  {
    auto lock = clock.Lock();
    if (packet != sending_) return;
    completion_ = status;
    completed_ = true;
    abandoned = outstanding_;
  }
  if (abandoned) {
    // The send stopped waiting: the packet comes back to the pool here.
    Release(packet);
    // Cleared only after Release, so a send waiting on outstanding_ finds the packet back in the
    // pool.
    auto lock = clock.Lock();
    sending_ = nullptr;
    outstanding_ = false;
  }
  clock.Notify();
}

std::vector<uint8_t> PacketBytes(PNDIS_PACKET packet) {
  std::vector<uint8_t> frame;
  PNDIS_BUFFER buffer = nullptr;
  UINT total = 0;
  NdisQueryPacket(packet, nullptr, nullptr, &buffer, &total);
  frame.reserve(total);
  // Joins the chain into one run: buffers of 14 and 46 bytes give a 60-byte frame.
  while (buffer != nullptr) {
    PVOID data = nullptr;
    UINT length = 0;
    NdisQueryBuffer(buffer, &data, &length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    frame.insert(frame.end(), bytes, bytes + length);
    NdisGetNextBuffer(buffer, &buffer);
  }
  return frame;
}

bool PacketProtocol::Receive(PNDIS_PACKET packet) {
  std::vector<uint8_t> frame = PacketBytes(packet);
  std::lock_guard<std::mutex> hold(mutex_);
  // With 64 frames waiting, the 65th pushes out the oldest and adds one to overflows_.
  if (queue_.size() == kQueueFrames) {
    queue_.pop_front();
    ++overflows_;
  }
  queue_.push_back(std::move(frame));
  return false;  // copied: the miniport has it back at once
}

bool PacketProtocol::Receive(std::vector<uint8_t>& frame) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (queue_.empty()) return false;
  frame = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

NDIS_STATUS PacketProtocol::Query(NDIS_OID oid, void* buffer, ULONG length, ULONG* written, ULONG* needed) {
  return kernel::BindingQueryInformation(binding_, oid, buffer, length, written, needed);
}

NDIS_STATUS PacketProtocol::Set(NDIS_OID oid, void* buffer, ULONG length, ULONG* read, ULONG* needed) {
  return kernel::BindingSetInformation(binding_, oid, buffer, length, read, needed);
}

// Held status indications and the overflow count stay as they are.
void PacketProtocol::Reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  queue_.clear();
}

uint64_t PacketProtocol::Overflows() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return overflows_;
}

void PacketProtocol::Status(NDIS_STATUS status, const void* buffer, UINT length) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  std::lock_guard<std::mutex> hold(mutex_);
  if (statuses_.size() >= kQueueFrames) statuses_.pop_front();
  // A null buffer is stored as an empty vector, whatever length says.
  statuses_.emplace_back(status, std::vector<uint8_t>(bytes, bytes + (bytes ? length : 0)));
}

bool PacketProtocol::TakeStatus(uint32_t& status, std::vector<uint8_t>& buffer) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (statuses_.empty()) return false;
  status = statuses_.front().first;
  buffer = std::move(statuses_.front().second);
  statuses_.pop_front();
  return true;
}

}  // namespace machine
