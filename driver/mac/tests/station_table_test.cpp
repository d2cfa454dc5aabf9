// The access point's station table on its own: home slots shared by two
// addresses and the move back after a removal, the full table, the class
// of a station's frames by its state, the run of failed frames that makes
// a station unreachable, the TIM body of the dozing stations with held
// packets, and the ageing of idle stations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/mac/node/ap_mode.h"
#include "driver/mac/node/station_table.h"
#include "driver/miniport/core/adapter.h"

namespace {

using Address = std::vector<UCHAR>;

// Gives each test an adapter with an emptied station table. Tests write entry fields through the
// pointers that Add and Associate return, which skips the frame exchanges that would normally set
// them. Such a pointer names a slot and not a station: a removal can move another station to a new
// slot, so look stations up again afterwards.
class StationTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MpAllocateAdapter(&adapter_), NDIS_STATUS_SUCCESS);
    adapter_->ShortRetryLimit = 7;
    MacApResetStationTable(a());
  }
  void TearDown() override {
    // TearDown also runs when the allocation assertion in SetUp has failed, and adapter_ can be
    // null then.
    if (adapter_ != nullptr) MpFreeAdapter(adapter_);
  }
  AdapterContext* a() { return adapter_; }
  StationEntry* Add(const Address& mac, ULONG algorithm = 0) {
    EXPECT_TRUE(MacApAddStation(a(), mac.data(), algorithm));
    return MacFindStation(a(), mac.data());
  }
  StationEntry* Associate(const Address& mac, USHORT aid) {
    StationEntry* e = Add(mac);
    e->Associated = 1;
    e->Aid = aid;
    return e;
  }
  ULONG Slot(const StationEntry* e) { return static_cast<ULONG>(e - a()->StationTable); }

  AdapterContext* adapter_ = nullptr;
};

TEST_F(StationTableTest, TwoAddressesOfOneHomeSlotAreBothFoundAndTheSecondMovesHomeWhenTheFirstGoes) {
  // Byte sums 0x12 both: home slot 18.
  const Address first = {0x02, 0x00, 0x00, 0x00, 0x00, 0x10};
  const Address second = {0x02, 0x00, 0x00, 0x00, 0x10, 0x00};
  const Address stranger = {0x02, 0x00, 0x00, 0x00, 0x08, 0x08};  // same home, not in the table
  ASSERT_EQ(MacStationHash(first.data()), 18);
  ASSERT_EQ(MacStationHash(second.data()), 18);
  EXPECT_EQ(Slot(Add(first)), 18u);
  EXPECT_EQ(Slot(Add(second)), 19u);
  EXPECT_EQ(MacFindStation(a(), stranger.data()), nullptr);
  EXPECT_EQ(a()->StationFreeCount, 62);

  MacApRemoveStation(a(), first.data());
  EXPECT_EQ(MacFindStation(a(), first.data()), nullptr);
  // The second station must now sit in its home slot, with slot 19 cleared. A pointer kept from
  // Add would still name slot 19, so the entry is looked up anew.
  StationEntry* moved = MacFindStation(a(), second.data());
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(Slot(moved), 18u);
  EXPECT_FALSE(a()->StationTable[19].InUse);
  EXPECT_EQ(a()->StationFreeCount, 63);
}

TEST_F(StationTableTest, TheSixtyFifthStationFindsTheTableFull) {
  for (UCHAR i = 0; i < 64; ++i) ASSERT_NE(Add({0x02, 0, 0, 0, 1, i}), nullptr) << int(i);
  EXPECT_EQ(a()->StationFreeCount, 0);
  const Address late = {0x02, 0, 0, 0, 2, 0};
  // With no free slot left, the insertion and the search for an absent address must both still end
  // and report failure.
  EXPECT_FALSE(MacApAddStation(a(), late.data(), 0));
  EXPECT_EQ(MacFindStation(a(), late.data()), nullptr);
}

TEST_F(StationTableTest, FramesOfAssociatedStationsAreClassThreeWhetherTheyDozeOrNot) {
  // With open system, kStationAuthenticated is enough for class 1; a shared-key station (algorithm
  // 1) needs kStationChallengePassed. Association gives class 3 and state 2, whatever Dozing says.
  struct Row {
    const char* why;
    ULONG algorithm;
    UCHAR authState;
    UCHAR associated;
    UCHAR dozing;
    ULONG frameClass;
    ULONG state;
  } rows[] = {
      {"open system, authenticated", 0, kStationAuthenticated, 0, 0, 1, 1},
      {"shared key, challenge not answered yet", 1, kStationAuthenticated, 0, 0, 0, 0},
      {"shared key, challenge answered", 1, kStationChallengePassed, 0, 0, 1, 1},
      {"associated and awake", 0, kStationAuthenticated, 1, 0, 3, 2},
      {"associated and dozing", 0, kStationAuthenticated, 1, 1, 3, 2},
  };
  UCHAR n = 0;
  for (const Row& r : rows) {
    const Address mac = {0x02, 0, 0, 0, 3, n++};
    StationEntry* e = Add(mac, r.algorithm);
    e->AuthState = r.authState;
    e->Associated = r.associated;
    e->Dozing = r.dozing;
    ULONG state = 99;
    EXPECT_EQ(MacApStationFrameClass(a(), mac.data(), &state), r.frameClass) << r.why;
    EXPECT_EQ(state, r.state) << r.why;
  }
  const Address unknown = {0x02, 0, 0, 0, 4, 0};
  // Starting from 99 shows that the state is written for an unknown address too, and not left as
  // it was.
  ULONG state = 99;
  EXPECT_EQ(MacApStationFrameClass(a(), unknown.data(), &state), 0u);
  EXPECT_EQ(state, 0u);
}

TEST_F(StationTableTest, NineFailedFramesInARowMakeAStationUnreachableUntilItIsHeardAgain) {
  const Address mac = {0x02, 0, 0, 0, 5, 1};
  Associate(mac, 1);
  // A frame that used every retry counts as a failure too.
  MacApRecordStationTx(a(), mac.data(), 7, FALSE);
  // The frame above used all 7 retries that ShortRetryLimit allows, so these seven failures bring
  // the run to eight, one short of unreachable.
  for (int i = 0; i < 7; ++i) MacApRecordStationTx(a(), mac.data(), 3, TRUE);
  EXPECT_TRUE(MacApStationAddressReachable(a(), mac.data())) << "eight failures";
  MacApRecordStationTx(a(), mac.data(), 3, TRUE);
  EXPECT_FALSE(MacApStationAddressReachable(a(), mac.data()));
  EXPECT_EQ(a()->UnreachableDrops, 1u);
  const StationEntry* e = MacFindStation(a(), mac.data());
  EXPECT_EQ(e->TxFrames, 9u);
  // The first frame was reported as delivered, so it counts in TxFrames and in the run but not
  // here: 9 against 8. The retry sum is 7 + 24 = 31.
  EXPECT_EQ(e->TxFailed, 8u);
  EXPECT_EQ(e->TxRetrySum, 7u + 8 * 3);

  MacTouchStation(a(), mac.data());
  EXPECT_TRUE(MacApStationAddressReachable(a(), mac.data()));
  // One good frame ends a run too.
  for (int i = 0; i < 9; ++i) MacApRecordStationTx(a(), mac.data(), 1, TRUE);
  MacApRecordStationTx(a(), mac.data(), 0, FALSE);
  EXPECT_TRUE(MacApStationAddressReachable(a(), mac.data()));
  const Address unknown = {0x02, 0, 0, 0, 5, 2};
  EXPECT_TRUE(MacApStationAddressReachable(a(), unknown.data()));
}

// The TIM body (DTIM count, DTIM period, bitmap control, partial virtual
// bitmap) by the 802.11 encoding: bit AID % 8 of byte AID / 8, the
// bitmap sent from byte N1 (even, in the bitmap control) to N2.
TEST_F(StationTableTest, TheTimNamesTheDozingStationsWithHeldPacketsByTheirAids) {
  a()->ApDtimCount = 1;
  a()->ApDtimPeriod = 3;
  struct Station {
    USHORT aid;
    UCHAR dozing;
    ULONG held;
  };
  // AID 20 is bit 4 of byte 2, so the control byte is 0x02 and the bitmap 0x10. AIDs 24 and 40
  // fall in bytes 3 and 5, but the start must be even, so bytes 2 to 5 are sent: 00 01 00 01. With
  // nothing to announce, one zero byte remains.
  struct Row {
    const char* why;
    std::vector<Station> stations;
    std::vector<UCHAR> body;
  } rows[] = {
      {"nobody dozes", {{1, 0, 0}, {2, 0, 0}}, {1, 3, 0, 0}},
      {"one dozes with nothing held", {{1, 1, 0}}, {1, 3, 0, 0}},
      {"AIDs 1 and 17 dozing with packets, 9 dozing without, 3 awake",
       {{1, 1, 2}, {17, 1, 1}, {9, 1, 0}, {3, 0, 0}},
       {1, 3, 0x00, 0x02, 0x00, 0x02}},
      {"AID 20 alone: the bitmap starts at byte 2", {{20, 1, 1}}, {1, 3, 0x02, 0x10}},
      {"AIDs 24 and 40: from byte 2 to byte 5", {{24, 1, 1}, {40, 1, 4}}, {1, 3, 0x02, 0x00, 0x01, 0x00, 0x01}},
  };
  for (const Row& r : rows) {
    // The reset empties the table between rows but has to leave the DTIM count and period, since
    // each expected body starts with 1, 3.
    MacApResetStationTable(a());
    UCHAR n = 0;
    for (const Station& s : r.stations) {
      StationEntry* e = Associate({0x02, 0, 0, 0, 6, n++}, s.aid);
      e->Dozing = s.dozing;
      e->BufferedFrames = s.held;
      // Writing Dozing directly does not raise the adapter's count of dozing stations, so it is
      // kept in step by hand.
      if (s.dozing) a()->StationDozingCount += 1;
    }
    MacBuildTim(a());
    const std::vector<UCHAR> body(a()->TimBody + a()->TimStart, a()->TimBody + a()->TimStart + a()->TimLength);
    EXPECT_EQ(body, r.body) << r.why;
  }
}

TEST_F(StationTableTest, IdleStationsAreRemovedOrDisassociatedAfterTheirTimes) {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  const ULONGLONG ms = 10000;  // system time ticks per millisecond
  // The rows bracket two limits. A station that is only authenticated is removed somewhere between
  // 400 and 600 ms; an associated one loses its association between 19 and 21 minutes but keeps
  // its entry.
  struct Row {
    const char* why;
    UCHAR associated;
    ULONGLONG idleMs;
    bool kept;
    bool associatedAfter;
  } rows[] = {
      {"authenticated, idle 400 ms", 0, 400, true, false},
      {"authenticated, idle 600 ms", 0, 600, false, false},
      {"associated, idle 19 minutes", 1, 19 * 60 * 1000, true, true},
      {"associated, idle 21 minutes", 1, 21 * 60 * 1000, true, false},
  };
  UCHAR n = 0;
  for (const Row& r : rows) {
    StationEntry* e = Add({0x02, 0, 0, 0, 7, n++});
    e->Associated = r.associated;
    e->Aid = n;
    // The idle time becomes system ticks taken off the clock reading: 600 ms is 6,000,000 ticks.
    // Twenty-one minutes is 12.6 billion, more than 32 bits hold, hence the ULONGLONG.
    e->LastActivity = static_cast<ULONGLONG>(now.QuadPart) - r.idleMs * ms;
  }
  MacApAgeStations(a());
  // Restarting n rebuilds the addresses in the order they were added, so each row meets its own
  // station.
  n = 0;
  for (const Row& r : rows) {
    const Address mac = {0x02, 0, 0, 0, 7, n++};
    const StationEntry* e = MacFindStation(a(), mac.data());
    EXPECT_EQ(e != nullptr, r.kept) << r.why;
    if (e != nullptr) {
      EXPECT_EQ(e->Associated != 0, r.associatedAfter) << r.why;
    }
  }
}

}  // namespace
