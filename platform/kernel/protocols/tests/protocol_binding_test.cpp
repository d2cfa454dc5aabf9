// Several protocols bound above one miniport: each binding's packet filter
// and multicast list decide which indicated packets reach it, the miniport
// is given what the bindings ask together, sends complete to the protocol
// that sent them, and a packet kept by several goes back once all are done.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/tests/probe_miniport.h"

namespace kernel::testing {
namespace {

using Address = std::array<UCHAR, 6>;
constexpr Address kStation = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr Address kOther = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr Address kBroadcastAddress = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Address kGroupA = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
constexpr Address kGroupB = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x03};
constexpr Address kGroupC = {0x33, 0x33, 0x00, 0x00, 0x00, 0x01};

// A miniport that answers its station address, keeps the packet filter,
// multicast list and lookahead it is set to (a filter with bits outside
// those it knows is refused, as the card's driver refuses it), and keeps
// what it is sent until the test completes it.
struct FilterCard : Probe {
  ULONG filter = 0;
  std::vector<UCHAR> multicast;
  ULONG lookahead = 0;
  int filterSets = 0;
};

NDIS_STATUS CardQuery(NDIS_HANDLE context, NDIS_OID oid, PVOID buffer, ULONG length, PULONG written,
                      PULONG needed) {
  if (oid != OID_802_3_CURRENT_ADDRESS) return NDIS_STATUS_NOT_SUPPORTED;
  *needed = 6;
  if (length < 6) return NDIS_STATUS_BUFFER_TOO_SHORT;
  std::memcpy(buffer, kStation.data(), 6);
  *written = 6;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS CardSet(NDIS_HANDLE context, NDIS_OID oid, PVOID buffer, ULONG length, PULONG read, PULONG needed) {
  auto* card = static_cast<FilterCard*>(static_cast<Probe*>(context));  // the instance's context
  const auto* bytes = static_cast<const UCHAR*>(buffer);
  switch (oid) {
    case OID_GEN_CURRENT_PACKET_FILTER: {
      if (length != 4) return NDIS_STATUS_INVALID_LENGTH;
      ULONG filter = 0;
      std::memcpy(&filter, buffer, 4);
      if (filter & ~0x2Fu) return NDIS_STATUS_NOT_SUPPORTED;
      card->filter = filter;
      ++card->filterSets;
      break;
    }
    case OID_802_3_MULTICAST_LIST:
      if (length % 6 != 0) return NDIS_STATUS_INVALID_LENGTH;
      card->multicast.assign(bytes, bytes + length);
      break;
    case OID_GEN_CURRENT_LOOKAHEAD:
      if (length != 4) return NDIS_STATUS_INVALID_LENGTH;
      std::memcpy(&card->lookahead, buffer, 4);
      break;
    default:
      return NDIS_STATUS_NOT_SUPPORTED;
  }
  *read = length;
  return NDIS_STATUS_SUCCESS;
}

uint32_t CardEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.SendPacketsHandler = ProbeSendPackets;
    c.ReturnPacketHandler = ProbeReturnPacket;
    c.QueryInformationHandler = CardQuery;
    c.SetInformationHandler = CardSet;
  });
}

// Notes the letter of every frame it is given (the first payload byte; '#'
// for a frame too short to have one), keeps the packets it is
// told to keep, and records completions and status by packet and code.
class Recorder : public BoundProtocol {
 public:
  bool Receive(PNDIS_PACKET packet) override {
    PVOID va = nullptr;
    UINT length = 0;
    NdisQueryBuffer(packet->Private.Head, &va, &length);
    received.push_back(length > 14 ? static_cast<UCHAR*>(va)[14] : '#');
    if (keep) kept.push_back(packet);
    return keep;
  }
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override { completed.push_back(packet); }
  void Status(NDIS_STATUS status, const void*, UINT) override { statuses.push_back(status); }
  std::vector<UCHAR> received;
  std::vector<PNDIS_PACKET> kept;
  std::vector<PNDIS_PACKET> completed;
  std::vector<NDIS_STATUS> statuses;
  bool keep = false;
};

class ProtocolBindingTest : public CheckedEnvironment {
 protected:
  void SetUp() override {
    CheckedEnvironment::SetUp();
    LoadedDriver driver;
    CallDriverEntry(CardEntry, "filtercard", driver);
    miniport_ = CreateMiniportInstance("filtercard", nullptr);
    ASSERT_NE(miniport_, nullptr);
    NdisMSetAttributesEx(miniport_, static_cast<Probe*>(&card_), 0, NDIS_ATTRIBUTE_DESERIALIZE, NdisInterfacePci);
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &packetPool_, 32, 0);
    NdisAllocateBufferPool(&status, &bufferPool_, 32);
  }
  void TearDown() override {
    for (PNDIS_PACKET p : packets_) FreePacket(p);
    NdisFreeBufferPool(bufferPool_);
    NdisFreePacketPool(packetPool_);
    CheckedEnvironment::TearDown();
  }

  static NDIS_STATUS SetUlong(NDIS_HANDLE binding, NDIS_OID oid, ULONG value) {
    ULONG read = 0, needed = 0;
    return BindingSetInformation(binding, oid, &value, sizeof value, &read, &needed);
  }
  static NDIS_STATUS SetList(NDIS_HANDLE binding, std::vector<Address> list) {
    ULONG read = 0, needed = 0;
    return BindingSetInformation(binding, OID_802_3_MULTICAST_LIST, list.data(), ULONG(list.size() * 6), &read,
                                 &needed);
  }
  // A frame to `destination` whose first payload byte (after the header)
  // names it; `length` cuts it short.
  PNDIS_PACKET Frame(const Address& destination, UCHAR tag, UINT length = 15) {
    frames_.emplace_back();
    std::vector<UCHAR>& bytes = frames_.back();
    bytes.assign(destination.begin(), destination.end());
    bytes.insert(bytes.end(), kOther.begin(), kOther.end());
    bytes.insert(bytes.end(), {0x88, 0xB5, tag});
    bytes.resize(length);
    PNDIS_PACKET p = MakePacket(packetPool_, bufferPool_, bytes.data(), UINT(bytes.size()));
    NDIS_SET_PACKET_STATUS(p, NDIS_STATUS_SUCCESS);
    packets_.push_back(p);
    return p;
  }
  void Indicate(PNDIS_PACKET packet) {
    IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMIndicateReceivePacket(miniport_, &packet, 1);
  }
  void Complete(PNDIS_PACKET packet) {
    IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMSendComplete(miniport_, packet, NDIS_STATUS_SUCCESS);
  }

  FilterCard card_;
  NDIS_HANDLE miniport_ = nullptr;
  NDIS_HANDLE packetPool_ = nullptr;
  NDIS_HANDLE bufferPool_ = nullptr;
  std::vector<PNDIS_PACKET> packets_;
  std::vector<std::vector<UCHAR>> frames_;  // each packet's data (moves keep it in place)
};

// The first payload byte of each frame is the frame's own letter; each
// protocol's expected string lists the frames that reach it, in order.
TEST_F(ProtocolBindingTest, EachBindingGetsTheFramesItsOwnFilterPasses) {
  Recorder directed, groups, allGroups, promiscuous, unset, none;
  const NDIS_HANDLE d = BindProtocol(miniport_, &directed);
  const NDIS_HANDLE g = BindProtocol(miniport_, &groups);
  const NDIS_HANDLE a = BindProtocol(miniport_, &allGroups);
  const NDIS_HANDLE p = BindProtocol(miniport_, &promiscuous);
  BindProtocol(miniport_, &unset);
  const NDIS_HANDLE n = BindProtocol(miniport_, &none);
  ASSERT_EQ(SetUlong(d, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_DIRECTED), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetList(g, {kGroupA, kGroupB}), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(g, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_MULTICAST | NDIS_PACKET_TYPE_BROADCAST),
            NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetList(a, {kGroupC}), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(a, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_ALL_MULTICAST), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(p, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_PROMISCUOUS), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(n, OID_GEN_CURRENT_PACKET_FILTER, 0), NDIS_STATUS_SUCCESS);

  struct Case {
    Address destination;
    UCHAR tag;
    UINT length;
  } const cases[] = {
      {kStation, 'S', 15},           {kOther, 'O', 15},  {kBroadcastAddress, 'B', 15}, {kGroupA, 'A', 15},
      {kGroupB, 'b', 15},            {kGroupC, 'C', 15}, {kStation, 's', 4},  // too short for a destination
  };
  for (const Case& c : cases) Indicate(Frame(c.destination, c.tag, c.length));

  auto seen = [](const Recorder& r) {
    std::string text;
    for (UCHAR tag : r.received) text.push_back(static_cast<char>(tag));
    return text;
  };
  EXPECT_EQ(seen(directed), "S");
  EXPECT_EQ(seen(groups), "BAb");
  EXPECT_EQ(seen(allGroups), "AbC");
  EXPECT_EQ(seen(promiscuous), "SOBAbC#");
  EXPECT_EQ(seen(unset), "SOBAbC#");
  EXPECT_EQ(seen(none), "");
  // Every packet went back to the miniport once, at once: nobody kept one.
  EXPECT_EQ(card_.returned.size(), std::size(cases));
}

TEST_F(ProtocolBindingTest, TheMiniportIsAskedForWhatAllBindingsWantTogether) {
  Recorder first, second;
  const NDIS_HANDLE one = BindProtocol(miniport_, &first);
  const NDIS_HANDLE two = BindProtocol(miniport_, &second);
  auto list = [&] {
    std::vector<Address> out(card_.multicast.size() / 6);
    std::memcpy(out.data(), card_.multicast.data(), card_.multicast.size());
    return out;
  };

  ASSERT_EQ(SetUlong(one, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_DIRECTED), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(two, OID_GEN_CURRENT_PACKET_FILTER, NDIS_PACKET_TYPE_BROADCAST | NDIS_PACKET_TYPE_MULTICAST),
            NDIS_STATUS_SUCCESS);
  EXPECT_EQ(card_.filter, 0x0Bu);
  ASSERT_EQ(SetList(one, {kGroupA, kGroupB}), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetList(two, {kGroupB, kGroupC}), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(list(), (std::vector<Address>{kGroupA, kGroupB, kGroupC}));
  ASSERT_EQ(SetUlong(one, OID_GEN_CURRENT_LOOKAHEAD, 256), NDIS_STATUS_SUCCESS);
  ASSERT_EQ(SetUlong(two, OID_GEN_CURRENT_LOOKAHEAD, 128), NDIS_STATUS_SUCCESS);
  EXPECT_EQ(card_.lookahead, 256u);

  // A filter the miniport refuses leaves the binding with its old one.
  EXPECT_EQ(SetUlong(one, OID_GEN_CURRENT_PACKET_FILTER, 0x40), NDIS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(card_.filter, 0x0Bu);
  Indicate(Frame(kStation, 'S'));
  EXPECT_EQ(first.received, std::vector<UCHAR>{'S'});
  // A request of the wrong shape is the miniport's to answer, and nothing
  // of it is kept.
  ULONG read = 0, needed = 0;
  UCHAR odd[5] = {};
  EXPECT_EQ(BindingSetInformation(one, OID_802_3_MULTICAST_LIST, odd, 5, &read, &needed),
            NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(BindingSetInformation(one, OID_GEN_CURRENT_PACKET_FILTER, odd, 2, &read, &needed),
            NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(list(), (std::vector<Address>{kGroupA, kGroupB, kGroupC}));

  // The first binding goes: its part of each setting goes with it.
  UnbindProtocol(one);
  EXPECT_EQ(card_.filter, 0x0Au);
  EXPECT_EQ(list(), (std::vector<Address>{kGroupB, kGroupC}));
  EXPECT_EQ(card_.lookahead, 128u);
  first.received.clear();
  Indicate(Frame(kBroadcastAddress, 'B'));
  EXPECT_TRUE(first.received.empty());
  EXPECT_EQ(second.received, std::vector<UCHAR>{'B'});
}

TEST_F(ProtocolBindingTest, SendsCompleteToTheProtocolThatSentThem) {
  Recorder first, second;
  const NDIS_HANDLE one = BindProtocol(miniport_, &first);
  const NDIS_HANDLE two = BindProtocol(miniport_, &second);
  PNDIS_PACKET a = Frame(kOther, 'a'), b = Frame(kOther, 'b'), c = Frame(kOther, 'c'), h = Frame(kOther, 'h');
  BindingSendPackets(two, &a, 1);
  BindingSendPackets(one, &b, 1);
  BindingSendPackets(two, &c, 1);
  SendPackets(miniport_, &h, 1);  // through the instance's handle
  EXPECT_EQ(card_.sent, (std::vector<PNDIS_PACKET>{a, b, c, h}));
  for (PNDIS_PACKET p : {c, h, a, b}) Complete(p);
  EXPECT_EQ(first.completed, (std::vector<PNDIS_PACKET>{h, b}));
  EXPECT_EQ(second.completed, (std::vector<PNDIS_PACKET>{c, a}));

  // Status goes to every binding; an unbound one hears nothing more.
  {
    IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMIndicateStatus(miniport_, NDIS_STATUS_MEDIA_CONNECT, nullptr, 0);
  }
  UnbindProtocol(two);
  {
    IrqlScope dispatch(DISPATCH_LEVEL);
    NdisMIndicateStatus(miniport_, NDIS_STATUS_MEDIA_DISCONNECT, nullptr, 0);
  }
  EXPECT_EQ(first.statuses, (std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_CONNECT, NDIS_STATUS_MEDIA_DISCONNECT}));
  EXPECT_EQ(second.statuses, (std::vector<NDIS_STATUS>{NDIS_STATUS_MEDIA_CONNECT}));
}

TEST_F(ProtocolBindingTest, APacketKeptBySeveralGoesBackWhenTheLastReturnsIt) {
  Recorder first, second, third;
  first.keep = true;
  second.keep = true;
  BindProtocol(miniport_, &first);
  BindProtocol(miniport_, &second);
  BindProtocol(miniport_, &third);
  PNDIS_PACKET packet = Frame(kBroadcastAddress, 'B');
  Indicate(packet);
  EXPECT_EQ(third.received.size(), 1u);
  EXPECT_TRUE(card_.returned.empty());
  ReturnPacket(miniport_, packet);
  EXPECT_TRUE(card_.returned.empty());
  ReturnPacket(miniport_, packet);
  EXPECT_EQ(card_.returned, std::vector<PNDIS_PACKET>{packet});
  ReturnPacket(miniport_, packet);  // once more than it was kept
  EXPECT_EQ(card_.returned.size(), 1u);
  EXPECT_EQ(TakeViolations(), std::vector<ViolationKind>{ViolationKind::ReturnedTwice});

  // A packet the protocols must copy is the miniport's again on return,
  // whatever they answer.
  PNDIS_PACKET copied = Frame(kBroadcastAddress, 'R');
  NDIS_SET_PACKET_STATUS(copied, NDIS_STATUS_RESOURCES);
  Indicate(copied);
  EXPECT_EQ(card_.returned.size(), 1u);
  EXPECT_EQ(third.received.size(), 2u);
}

}  // namespace
}  // namespace kernel::testing
