// The card's protocol side on a TAP interface; see tap_protocol.h.
#include "machine/host/tap_protocol.h"

#include <cstring>

#include "machine/host/packet_protocol.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_status.h"

namespace machine {

TapProtocol::TapProtocol() : sends_(std::make_unique<std::array<Send, kSends>>()) {
  NDIS_STATUS status;
  NdisAllocatePacketPool(&status, &packetPool_, kSends, 0);
  if (status != NDIS_STATUS_SUCCESS) packetPool_ = nullptr;
  NdisAllocateBufferPool(&status, &bufferPool_, kSends);
  if (status != NDIS_STATUS_SUCCESS) bufferPool_ = nullptr;
  if (packetPool_ == nullptr) return;
  for (Send& send : *sends_) {
    NdisAllocatePacket(&status, &send.packet, packetPool_);
    if (status != NDIS_STATUS_SUCCESS) send.packet = nullptr;
  }
}

TapProtocol::~TapProtocol() {
  // No frame of the interface arrives once its reader is gone.
  tap_.Close();
  if (leftWithMiniport_) {
    // A packet the miniport never completed stays with it, with its data.
    (void)sends_.release();
    return;
  }
  for (Send& send : *sends_)
    if (send.packet != nullptr) NdisFreePacket(send.packet);
  if (bufferPool_ != nullptr) NdisFreeBufferPool(bufferPool_);
  if (packetPool_ != nullptr) NdisFreePacketPool(packetPool_);
}

bool TapProtocol::Open(const std::string& name, std::string& error) {
  return tap_.Open(name, [this](std::vector<uint8_t> frame) { FromInterface(frame); }, error);
}

kernel::ProtocolStart TapProtocol::Bind(NDIS_HANDLE miniport, std::string& error) {
  // The Linux stack behind the interface joins and leaves groups as it
  // likes (IPv6's solicited-node groups come with each address), and the
  // interface may sit in a namespace this process cannot read them from:
  // the binding asks for every group besides its own frames and the
  // broadcasts, with the groups every IP host is in as its list, and the
  // stack keeps what it has joined.
  kernel::ProtocolStartOptions options;
  options.packetFilter = NDIS_PACKET_TYPE_DIRECTED | NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_BROADCAST |
                         NDIS_PACKET_TYPE_ALL_MULTICAST;
  options.multicast = {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, {0x33, 0x33, 0x00, 0x00, 0x00, 0x01}};
  const kernel::ProtocolStart start = Start(miniport, options);
  {
    auto lock = kernel::Clock::Get().Lock();
    bound_ = true;
  }
  if (start.addressStatus == NDIS_STATUS_SUCCESS && !tap_.SetAddress(start.address, error)) return start;
  uint32_t media = 0;
  ULONG written = 0;
  ULONG needed = 0;
  const NDIS_STATUS status =
      kernel::QueryInformation(miniport, OID_GEN_MEDIA_CONNECT_STATUS, &media, sizeof media, &written, &needed);
  const bool connected = status == NDIS_STATUS_SUCCESS && media == NdisMediaStateConnected;
  (void)tap_.SetCarrier(connected, error);
  return start;
}

void TapProtocol::Unbind() {
  kernel::Clock& clock = kernel::Clock::Get();
  {
    auto lock = clock.Lock();
    if (!bound_) return;
    bound_ = false;
  }
  if (!clock.WaitUntil(clock.Now() + 2 * kernel::Clock::kSecond, [&] { return busy_ == 0; }))
    leftWithMiniport_ = true;
  kernel::UnbindProtocol(Binding());
  SetCarrier(false);
}

TapProtocolCounts TapProtocol::TapCounts() const {
  auto lock = kernel::Clock::Get().Lock();
  return counts_;
}

size_t TapProtocol::SendsWithMiniport() const {
  auto lock = kernel::Clock::Get().Lock();
  return busy_;
}

void TapProtocol::FromInterface(const std::vector<uint8_t>& frame) {
  kernel::Clock& clock = kernel::Clock::Get();
  Send* send = nullptr;
  NDIS_HANDLE binding = nullptr;
  {
    auto lock = clock.Lock();
    const bool fits = frame.size() >= kFrameMin && frame.size() <= kFrameMax;
    if (fits && bound_ && bufferPool_ != nullptr) {
      for (Send& s : *sends_) {
        if (s.busy || s.packet == nullptr) continue;
        send = &s;
        break;
      }
    }
    if (send == nullptr) {
      ++counts_.dropped;
      return;
    }
    send->busy = true;
    ++busy_;
    ++counts_.fromInterface;
    binding = Binding();
  }
  std::memcpy(send->data.data(), frame.data(), frame.size());
  NDIS_STATUS status;
  PNDIS_BUFFER buffer = nullptr;
  NdisAllocateBuffer(&status, &buffer, bufferPool_, send->data.data(), static_cast<UINT>(frame.size()));
  if (status != NDIS_STATUS_SUCCESS) {
    {
      auto lock = clock.Lock();
      send->busy = false;
      --busy_;
      --counts_.fromInterface;
      ++counts_.dropped;
    }
    clock.Notify();
    return;
  }
  NdisReinitializePacket(send->packet);
  NdisChainBufferAtBack(send->packet, buffer);
  kernel::BindingSendPackets(binding, &send->packet, 1);
}

void TapProtocol::SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) {
  CountingProtocol::SendComplete(packet, status);
  Send* send = nullptr;
  for (Send& s : *sends_)
    if (s.packet == packet) send = &s;
  if (send == nullptr) return;
  // Only this completion touches a busy send's packet.
  PNDIS_BUFFER buffer = nullptr;
  NdisUnchainBufferAtFront(packet, &buffer);
  if (buffer != nullptr) NdisFreeBuffer(buffer);
  kernel::Clock& clock = kernel::Clock::Get();
  {
    auto lock = clock.Lock();
    if (!send->busy) return;
    send->busy = false;
    --busy_;
    if (status != NDIS_STATUS_SUCCESS) ++counts_.sendFailures;
  }
  clock.Notify();
}

void TapProtocol::Status(NDIS_STATUS status, const void* buffer, UINT length) {
  CountingProtocol::Status(status, buffer, length);
  if (status == NDIS_STATUS_MEDIA_CONNECT) SetCarrier(true);
  if (status == NDIS_STATUS_MEDIA_DISCONNECT) SetCarrier(false);
}

bool TapProtocol::Receive(PNDIS_PACKET packet) {
  CountingProtocol::Receive(packet);
  const std::vector<uint8_t> frame = PacketBytes(packet);
  const bool written = tap_.Write(frame);
  auto lock = kernel::Clock::Get().Lock();
  if (written) ++counts_.toInterface;
  return false;  // copied: the miniport has it back at once
}

void TapProtocol::SetCarrier(bool up) {
  // The link state is advice to the Linux stack; a kernel without the
  // carrier call still carries the frames.
  std::string ignored;
  (void)tap_.SetCarrier(up, ignored);
}

}  // namespace machine
