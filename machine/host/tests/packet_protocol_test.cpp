// The packet protocol driver's binding as the host runs it, above a small
// miniport beside another protocol: frames it sends reach the miniport
// whole and complete to it alone, frames indicated wait in its queue (the
// oldest dropped when full) when its own packet filter passes them, bad
// frames are refused before the miniport sees them, and a reset empties
// the queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/host/packet_protocol.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace machine {
namespace {

using kernel::testing::Probe;

constexpr UCHAR kStation[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Completes every send at once with the status the test chose, and keeps a
// copy of each frame it was sent; answers its station address and takes
// any packet filter.
struct EchoCard : Probe {
  NDIS_HANDLE handle = nullptr;
  NDIS_STATUS completion = NDIS_STATUS_SUCCESS;
  std::vector<std::vector<UCHAR>> frames;
  // While set, sends are kept here uncompleted (a card that holds its
  // frames while it joins).
  bool hold = false;
  std::vector<PNDIS_PACKET> held;
};

void EchoSend(NDIS_HANDLE context, PPNDIS_PACKET packets, UINT count) {
  auto* card = static_cast<EchoCard*>(static_cast<Probe*>(context));
  for (UINT i = 0; i < count; ++i) {
    std::vector<UCHAR> bytes;
    PNDIS_BUFFER buffer = nullptr;
    NdisQueryPacket(packets[i], nullptr, nullptr, &buffer, nullptr);
    while (buffer != nullptr) {
      PVOID data = nullptr;
      UINT length = 0;
      NdisQueryBuffer(buffer, &data, &length);
      bytes.insert(bytes.end(), static_cast<UCHAR*>(data), static_cast<UCHAR*>(data) + length);
      NdisGetNextBuffer(buffer, &buffer);
    }
    card->frames.push_back(std::move(bytes));
    if (card->hold) {
      card->held.push_back(packets[i]);
      continue;
    }
    NdisMSendComplete(card->handle, packets[i], card->completion);
  }
}

NDIS_STATUS EchoQuery(NDIS_HANDLE, NDIS_OID oid, PVOID buffer, ULONG length, PULONG written, PULONG needed) {
  if (oid != OID_802_3_CURRENT_ADDRESS) return NDIS_STATUS_NOT_SUPPORTED;
  *needed = 6;
  if (length < 6) return NDIS_STATUS_BUFFER_TOO_SHORT;
  std::memcpy(buffer, kStation, 6);
  *written = 6;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS EchoSet(NDIS_HANDLE, NDIS_OID oid, PVOID, ULONG length, PULONG read, PULONG) {
  if (oid != OID_GEN_CURRENT_PACKET_FILTER) return NDIS_STATUS_NOT_SUPPORTED;
  *read = length;
  return length == 4 ? NDIS_STATUS_SUCCESS : NDIS_STATUS_INVALID_LENGTH;
}

uint32_t EchoEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return kernel::testing::RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.SendPacketsHandler = EchoSend;
    c.ReturnPacketHandler = kernel::testing::ProbeReturnPacket;
    c.QueryInformationHandler = EchoQuery;
    c.SetInformationHandler = EchoSet;
  });
}

class Other : public kernel::BoundProtocol {
 public:
  void SendComplete(PNDIS_PACKET, NDIS_STATUS) override { ++completions; }
  bool Receive(PNDIS_PACKET) override {
    ++received;
    return false;
  }
  int completions = 0;
  int received = 0;
};

class PacketProtocolTest : public kernel::testing::CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    kernel::LoadedDriver driver;
    kernel::CallDriverEntry(EchoEntry, "echocard", driver);
    miniport_ = kernel::CreateMiniportInstance("echocard", nullptr);
    ASSERT_NE(miniport_, nullptr);
    card_.handle = miniport_;
    NdisMSetAttributesEx(miniport_, static_cast<Probe*>(&card_), 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
    kernel::BindProtocol(miniport_, &other_);
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 4, 0);
    NdisAllocateBufferPool(&status, &bufferPool_, 4);
  }
  void TearDown() override {
    NdisFreeBufferPool(bufferPool_);
    NdisFreePacketPool(packetPool_);
    CheckedEnvironment::TearDown();
  }
  static std::vector<UCHAR> Frame(const UCHAR* destination, UCHAR tag, size_t length = 60) {
    std::vector<UCHAR> bytes(destination, destination + 6);
    bytes.insert(bytes.end(), {0x02, 0, 0, 0, 0, 0x09, 0x88, 0x8E});
    bytes.resize(length, tag);
    return bytes;
  }
  void Indicate(std::vector<UCHAR> bytes) {
    PNDIS_PACKET packet = kernel::testing::MakePacket(packetPool_, bufferPool_, bytes.data(), UINT(bytes.size()));
    ASSERT_NE(packet, nullptr);
    NDIS_SET_PACKET_STATUS(packet, NDIS_STATUS_SUCCESS);
    {
      kernel::IrqlScope dispatch(DISPATCH_LEVEL);
      NdisMIndicateReceivePacket(miniport_, &packet, 1);
    }
    kernel::testing::FreePacket(packet);
  }

  EchoCard card_;
  Other other_;
  NDIS_HANDLE miniport_ = nullptr;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
};

TEST_F(PacketProtocolTest, SendsReachTheMiniportWholeAndCompleteToThePacketDriverAlone) {
  PacketProtocol packets(miniport_);
  const std::vector<UCHAR> frame = Frame(kStation, 0xA5, 1514);
  EXPECT_EQ(packets.Send(frame.data(), uint32_t(frame.size())), NDIS_STATUS_SUCCESS);
  card_.completion = NDIS_STATUS_FAILURE;
  const std::vector<UCHAR> second = Frame(kStation, 0x5A, 14);
  EXPECT_EQ(packets.Send(second.data(), uint32_t(second.size())), NDIS_STATUS_FAILURE);
  EXPECT_EQ(card_.frames, (std::vector<std::vector<UCHAR>>{frame, second}));
  EXPECT_EQ(other_.completions, 0);
  // Frames of no 802.3 shape never reach the miniport.
  const std::vector<UCHAR> big = Frame(kStation, 1, 1515);
  EXPECT_EQ(packets.Send(big.data(), 13), NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(packets.Send(big.data(), 1515), NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(packets.Send(nullptr, 60), NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(card_.frames.size(), 2u);
}

// A send the miniport completes only after the binding stopped waiting
// fails, and the next waits for that packet's return rather than finding
// the binding without a packet for good.
TEST_F(PacketProtocolTest, ASendCompletedLateLeavesTheBindingUsable) {
  PacketProtocol packets(miniport_);
  const std::vector<UCHAR> first = Frame(kStation, 1), second = Frame(kStation, 2), third = Frame(kStation, 3);
  card_.hold = true;
  EXPECT_EQ(packets.Send(first.data(), uint32_t(first.size())), NDIS_STATUS_FAILURE);
  ASSERT_EQ(card_.held.size(), 1u);
  // Still held: the binding's one packet is with the miniport.
  EXPECT_EQ(packets.Send(second.data(), uint32_t(second.size())), NDIS_STATUS_RESOURCES);
  card_.hold = false;
  {
    kernel::IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMSendComplete(miniport_, card_.held[0], NDIS_STATUS_SUCCESS);
  }
  EXPECT_EQ(packets.Send(third.data(), uint32_t(third.size())), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(card_.frames, (std::vector<std::vector<UCHAR>>{first, third}));
  EXPECT_EQ(other_.completions, 0);
}

TEST_F(PacketProtocolTest, IndicatedFramesWaitInTheQueueByTheBindingsOwnFilter) {
  PacketProtocol packets(miniport_);
  static constexpr UCHAR kElsewhere[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
  static constexpr UCHAR kPae[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x03};
  // No filter set: it takes everything, as the other protocol does.
  Indicate(Frame(kElsewhere, 1));
  std::vector<UCHAR> got;
  ASSERT_TRUE(packets.Receive(got));
  EXPECT_EQ(got, Frame(kElsewhere, 1));
  EXPECT_FALSE(packets.Receive(got));

  // Directed only, set through the packet driver: the others' frames and
  // the group frame stay out of its queue, not out of the other protocol.
  ULONG filter = NDIS_PACKET_TYPE_DIRECTED, read = 0, needed = 0;
  ASSERT_EQ(packets.Set(OID_GEN_CURRENT_PACKET_FILTER, &filter, 4, &read, &needed), NDIS_STATUS_SUCCESS);
  const int before = other_.received;
  Indicate(Frame(kElsewhere, 2));
  Indicate(Frame(kPae, 3));
  Indicate(Frame(kStation, 4));
  EXPECT_EQ(other_.received, before + 3);
  ASSERT_TRUE(packets.Receive(got));
  EXPECT_EQ(got, Frame(kStation, 4));
  EXPECT_FALSE(packets.Receive(got));

  // A full queue drops its oldest; a reset empties it.
  for (size_t i = 0; i < PacketProtocol::kQueueFrames + 2; ++i) Indicate(Frame(kStation, UCHAR(i)));
  EXPECT_EQ(packets.Overflows(), 2u);
  ASSERT_TRUE(packets.Receive(got));
  EXPECT_EQ(got, Frame(kStation, 2));
  packets.Reset();
  EXPECT_FALSE(packets.Receive(got));
}

}  // namespace
}  // namespace machine
