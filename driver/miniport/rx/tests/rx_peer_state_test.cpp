// The peer-state table: two slots per bucket of the address's last byte,
// the state operations of the authentication and association steps, and
// the frame class a sender's state gives in station mode. The expected
// bits and classes are those the operations and classes are defined by,
// written out per row.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_state.h"
#include "driver/miniport/tests/card_fixture.h"

namespace {

using Mac = UCHAR[6];
constexpr Mac kFirst = {0x00, 0x0C, 0x5C, 0x01, 0x01, 0x42};
constexpr Mac kSecond = {0x00, 0x0C, 0x5C, 0x02, 0x02, 0x42};
constexpr Mac kThird = {0x00, 0x0C, 0x5C, 0x03, 0x03, 0x42};
constexpr Mac kGroup = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x42};
constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class PeerStateTest : public miniport_testing::CardFixture {
 protected:
  USHORT StateOf(const UCHAR* address) {
    const PeerStateEntry* e = MpFindPeerEntry(adapter_->PeerStateTable, address);
    return e == nullptr ? 0xFFFF : e->State;
  }
  // A table as the adapter starts with it.
  void Again() { std::memset(adapter_->PeerStateTable, 0, sizeof adapter_->PeerStateTable); }
};

TEST_F(PeerStateTest, BucketOfTheLastByteHoldsTwoAddresses) {
  PeerStateBucket* table = adapter_->PeerStateTable;
  PeerStateEntry* first = MpAddPeerEntry(table, kFirst);
  PeerStateEntry* second = MpAddPeerEntry(table, kSecond);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first, &table[0x42].Slots[0]);
  EXPECT_EQ(second, &table[0x42].Slots[1]);
  EXPECT_EQ(table[0x42].Used, 0x3);
  EXPECT_EQ(MpAddPeerEntry(table, kThird), nullptr);
  EXPECT_EQ(MpFindPeerEntry(table, kFirst), first);
  EXPECT_EQ(MpFindPeerEntry(table, kSecond), second);
  EXPECT_EQ(MpFindPeerEntry(table, kThird), nullptr);
  // The third address gets no state and its frames no class.
  MpSetPeerState(adapter_, kThird, 2);
  ULONG state = 9;
  adapter_->LinkUp = 1;
  EXPECT_EQ(MpGetPeerFrameClass(adapter_, kThird, 24, &state), 0u);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(StateOf(kFirst), 0);
}

TEST_F(PeerStateTest, OperationsSetAndClearTheirBits) {
  // The power-save bit (awake, 0x01) is not the operations' to touch.
  ASSERT_NE(MpAddPeerEntry(adapter_->PeerStateTable, kFirst), nullptr);
  MpFindPeerEntry(adapter_->PeerStateTable, kFirst)->State = 0x01;
  const struct {
    ULONG operation;
    USHORT after;
  } steps[] = {
      {3, 0x05},  // association response accepted: 0x04
      {1, 0x0D},  // authenticated: 0x08 on, 0x10 off
      {2, 0x15},  // associated: 0x10 on, 0x08 off
      {1, 0x0D},
      {4, 0x09},  // disassociation: 0x04 off
      {7, 0x09},  // no such operation: nothing
      {2, 0x11},
      {0, 0x01},  // back to state 0: 0x08, 0x10 and 0x04 off
  };
  for (const auto& s : steps) {
    MpSetPeerState(adapter_, kFirst, s.operation);
    EXPECT_EQ(StateOf(kFirst), s.after) << "operation " << s.operation;
  }
  // An operation on an unknown address makes its entry.
  MpSetPeerState(adapter_, kSecond, 1);
  EXPECT_EQ(StateOf(kSecond), 0x08);
}

TEST_F(PeerStateTest, FrameClassInStationMode) {
  const struct {
    const char* what;
    const UCHAR* address;
    int operation;  // -1: none
    bool linkUp;
    ULONG frameClass, state;
  } cases[] = {
      {"unknown sender", kFirst, -1, true, 0, 0},
      {"state 0", kFirst, 0, true, 0, 0},
      {"authenticated, no link", kFirst, 1, false, 1, 1},
      {"authenticated, link up", kFirst, 1, true, 3, 1},
      {"associated, no link", kFirst, 2, false, 2, 2},
      {"associated, link up", kFirst, 2, true, 3, 2},
      {"group sender, no link", kGroup, -1, false, 4, 0},
      {"group sender, link up", kGroup, -1, true, 3, 0},
      {"broadcast is no multicast", kBroadcast, -1, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Again();
    if (c.operation >= 0) MpSetPeerState(adapter_, c.address, static_cast<ULONG>(c.operation));
    adapter_->LinkUp = c.linkUp;
    ULONG state = 9;
    EXPECT_EQ(MpGetPeerFrameClass(adapter_, c.address, 24, &state), c.frameClass);
    EXPECT_EQ(state, c.state);
  }
  // A sender only seen on the air is given no entry: senders that were
  // never authenticated cannot fill the buckets.
  Again();
  ULONG state = 0;
  MpGetPeerFrameClass(adapter_, kFirst, 24, &state);
  MpGetPeerFrameClass(adapter_, kSecond, 24, &state);
  EXPECT_EQ(MpFindPeerEntry(adapter_->PeerStateTable, kFirst), nullptr);
  MpSetPeerState(adapter_, kThird, 2);
  EXPECT_EQ(StateOf(kThird), 0x10);
}

}  // namespace
