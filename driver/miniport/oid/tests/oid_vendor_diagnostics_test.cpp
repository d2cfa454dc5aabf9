// The vendor diagnostics, register and identification OIDs on a started
// card. The answers are judged by the simulated card itself: its PCI
// configuration, its EEPROM's station address, its I/O and baseband
// registers as the machine holds them, and the registry values the test
// wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/baseband/baseband_registers.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {
namespace {

using Buffer = std::vector<UCHAR>;
using machine::BasebandBlock;

// Builds the five bytes of a register selection: the kind in four bytes, then the register number.
// Kind 2 with register 0x44 gives 02 00 00 00 44. A struct of the same two members would be padded
// to eight bytes, hence the copy by hand.
Buffer Selection(uint32_t kind, uint8_t reg) {
  Buffer b(5);
  std::memcpy(b.data(), &kind, 4);
  b[4] = reg;
  return b;
}

class OidVendorDiagnosticsTest : public StartedCardFixture {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    // Written before the card is plugged and started, so that the driver finds them when it
    // starts. The carrier-sense queries later expect exactly these two numbers.
    SetDword("DCST_UpgradeThreshold", 1234);
    SetDword("DCST_FallbackThreshold", 77);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
  }
  // Reads the register from the simulated card and not through the driver, so a write by OID is
  // checked independently of the driver's own read path.
  uint8_t Bb(BasebandBlock block, uint8_t reg) { return card_->BasebandPart().Register(block, reg); }
  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. After
  // a failed query the number is still returned, so a second failure may follow from the first.
  ULONG QueryUlong(NDIS_OID oid) {
    const OidAnswer a = Query(miniport_, oid, 4);
    EXPECT_EQ(a.status, NDIS_STATUS_SUCCESS) << std::hex << oid;
    return a.Ulong();
  }
};

// The steps depend on each other: the set stores 5, each counter query adds one before it answers,
// giving 6 and then 7, and the value query reads 7 without counting.
TEST_F(OidVendorDiagnosticsTest, IdentificationValueCountsUpAndTheBlockDescribesTheCard) {
  ASSERT_EQ(QueryUlong(OID_ZX_IDENT_VALUE), 0u);
  const OidAnswer set = Set(miniport_, OID_ZX_IDENT_VALUE, UlongBytes(5));
  EXPECT_EQ(set.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(set.bytesDone, 4u);
  EXPECT_EQ(QueryUlong(OID_ZX_IDENT_COUNTER), 6u);
  EXPECT_EQ(QueryUlong(OID_ZX_IDENT_COUNTER), 7u);
  EXPECT_EQ(QueryUlong(OID_ZX_IDENT_VALUE), 7u);
  // Three bytes are too few and change nothing.
  EXPECT_EQ(Set(miniport_, OID_ZX_IDENT_VALUE, {1, 2, 3}).status, NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(QueryUlong(OID_ZX_IDENT_VALUE), 7u);

  const OidAnswer mac = Query(miniport_, OID_ZX_IDENT_MAC, 4);
  ASSERT_EQ(mac.status, NDIS_STATUS_SUCCESS);
  // The query has room for four bytes, so only the first four of the station address are compared.
  const auto& address = board_.stationAddress;
  EXPECT_EQ(Buffer(mac.bytes.begin(), mac.bytes.end()), Buffer(address.begin(), address.begin() + 4));

  const OidAnswer text = Query(miniport_, OID_ZX_IDENT_TEXT, 77);
  ASSERT_EQ(text.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(text.bytesDone, 77u);
  // Asked with the same 77 bytes as the text, so that the two buffers have equal length and can be
  // compared whole, padding included.
  const OidAnswer description = Query(miniport_, OID_GEN_VENDOR_DESCRIPTION, 77);
  EXPECT_EQ(text.bytes, description.bytes);
  EXPECT_EQ(text.bytes.back(), 0);
}

// Tries one byte too few first, where the buffer must stay as it was, then 32 bytes, which leaves
// four behind the reply to show a write past its end.
TEST_F(OidVendorDiagnosticsTest, PciIdentityComesFromTheConfigurationSpaceAndNeeds28Bytes) {
  const OidAnswer shortOne = Query(miniport_, OID_ZX_PCI_IDENTITY, 27);
  EXPECT_EQ(shortOne.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(shortOne.bytesDone, 0u);
  EXPECT_EQ(shortOne.bytesNeeded, 28u);
  EXPECT_TRUE(shortOne.Untouched());

  const OidAnswer a = Query(miniport_, OID_ZX_PCI_IDENTITY, 32);
  ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(a.bytesDone, 28u);
  PciIdentityReply reply;
  // Copied out of the byte buffer and not cast in place, so the reply's alignment does not matter.
  std::memcpy(&reply, a.bytes.data(), sizeof reply);
  const machine::PciIdentity& id = machine::kDefaultCardIdentity;
  // The vendor id fills the upper 16 bits. It is widened to an unsigned 32-bit number before the
  // shift, so an id with its top bit set does not shift into a sign bit.
  EXPECT_EQ(reply.MakerAndClass, uint32_t(id.vendorId) << 16 | 0x0211);
  EXPECT_EQ(reply.ChipDeviceId, id.deviceId);
  EXPECT_EQ(reply.Zero[0], 0u);
  EXPECT_EQ(reply.Zero[1], 0u);
  EXPECT_EQ(reply.VendorId, id.vendorId);
  EXPECT_EQ(reply.DeviceId, id.deviceId);
  EXPECT_EQ(reply.SubsystemVendorId, id.subsystemVendorId);
  EXPECT_EQ(reply.SubsystemId, id.subsystemId);
  EXPECT_EQ(reply.RevisionId, id.revision);
  EXPECT_EQ(a.bytes[25], kUntouched) << "the byte after the revision is not written";
  EXPECT_EQ(reply.LedType, board_.ledType);
  EXPECT_TRUE(a.Untouched(28));
}

// Access takes two requests: the selection stores a kind and a register in the driver, and later
// reads and writes go there until another selection is accepted. Each block below therefore
// depends on the last successful selection.
TEST_F(OidVendorDiagnosticsTest, RegisterAccessReadsAndWritesTheSelectedRegisterOfEachKind) {
  // Kind 2, register 0x44: the 32-bit receive configuration register.
  ASSERT_EQ(Set(miniport_, OID_ZX_REG_SELECT, Selection(kRegAccessIo32, 0x44)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_ZX_REG_ACCESS), Stored(0x44));

  // OFDM and CCK registers: written through the access word, read back.
  struct Case {
    uint32_t kind;
    BasebandBlock block;
  };
  // Each direction is checked against the card. 0x5D goes in through the OID and is read from the
  // machine; then the machine's register is changed to 0x3C behind the driver's back, so a query
  // answered from a remembered 0x5D would fail.
  for (const Case c : {Case{kRegAccessOfdm, BasebandBlock::kOfdm}, Case{kRegAccessCck, BasebandBlock::kCck}}) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(Set(miniport_, OID_ZX_REG_SELECT, Selection(c.kind, 0x2A)).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(miniport_, OID_ZX_REG_ACCESS, UlongBytes(0x5D)).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Bb(c.block, 0x2A), 0x5D);
    card_->BasebandPart().SetRegister(c.block, 0x2A, 0x3C);
    // Baseband registers are one byte wide, so only the low byte of the answer is compared.
    EXPECT_EQ(QueryUlong(OID_ZX_REG_ACCESS) & 0xFF, 0x3Cu);
  }

  // A write shorter than its kind's value changes nothing; an unknown kind
  // reads 0 and writes nothing.
  ASSERT_EQ(Set(miniport_, OID_ZX_REG_SELECT, Selection(kRegAccessOfdm, 0x2A)).status, NDIS_STATUS_SUCCESS);
  // Two bytes are offered where the OFDM kind wants four. The register must still hold the 0x3C
  // that the loop above left in it.
  const OidAnswer shortWrite = Set(miniport_, OID_ZX_REG_ACCESS, {0x11, 0x22});
  EXPECT_EQ(shortWrite.status, NDIS_STATUS_INVALID_LENGTH);
  EXPECT_EQ(shortWrite.bytesNeeded, 4u);
  EXPECT_EQ(Bb(BasebandBlock::kOfdm, 0x2A), 0x3C);
  ASSERT_EQ(Set(miniport_, OID_ZX_REG_SELECT, Selection(9, 0x44)).status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(QueryUlong(OID_ZX_REG_ACCESS), 0u);
  // Even an empty buffer is accepted here, as an unknown kind has no value whose length could be
  // missing.
  EXPECT_EQ(Set(miniport_, OID_ZX_REG_ACCESS, {}).status, NDIS_STATUS_SUCCESS);
  // A selection of fewer than five bytes is refused and keeps the last one.
  EXPECT_EQ(Set(miniport_, OID_ZX_REG_SELECT, {2, 0, 0, 0}).status, NDIS_STATUS_INVALID_LENGTH);
  // The refused bytes are the start of a selection of kind 2. Had they been taken, the query would
  // no longer be answered as kind 9, with 0.
  EXPECT_EQ(QueryUlong(OID_ZX_REG_ACCESS), 0u);
}

TEST_F(OidVendorDiagnosticsTest, AntennaSelectTurnsDiversityOffAndProgramsOnlyAntennasOneAndTwo) {
  struct Case {
    USHORT antenna;
    bool programs;
    // Compared only where programs is true. The zeros in the row of antenna 3 are fillers.
    uint8_t cck10, ofdm26, io9f;
  };
  // The two antennas differ in one bit of each baseband register, 0x40 between 0x9B and 0xDB and
  // 0x80 between 0x90 and 0x10, and in the I/O byte, 3 against 0.
  const Case cases[] = {
      {1, true, 0x9B, 0x90, 3},
      {2, true, 0xDB, 0x10, 0},
      {3, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.antenna);
    // Marks the programmed antenna would overwrite.
    card_->BasebandPart().SetRegister(BasebandBlock::kCck, 0x10, 0x5A);
    card_->BasebandPart().SetRegister(BasebandBlock::kOfdm, 0x26, 0xA5);
    // This register gets no mark; its value is remembered instead. For antenna 3 that is what the
    // row of antenna 2 left.
    const uint32_t io9fBefore = Stored(0x9F) & 0xFF;
    // Raised again for every row, so that antenna 3, which programs nothing, is also seen to
    // switch diversity off.
    Adapter()->SoftwareAntennaDiversity = 1;
    Adapter()->AntennaDiversityForDeadAngle = 1;
    Buffer value(2);
    std::memcpy(value.data(), &c.antenna, 2);
    ASSERT_EQ(Set(miniport_, OID_ZX_ANTENNA_SELECT, value).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->SoftwareAntennaDiversity, 0);
    EXPECT_EQ(Adapter()->AntennaDiversityForDeadAngle, 0);
    EXPECT_FALSE(Adapter()->AntennaDiversitySupported);
    EXPECT_EQ(Bb(BasebandBlock::kCck, 0x10), c.programs ? c.cck10 : 0x5A);
    EXPECT_EQ(Bb(BasebandBlock::kOfdm, 0x26), c.programs ? c.ofdm26 : 0xA5);
    EXPECT_EQ(Stored(0x9F) & 0xFF, c.programs ? c.io9f : io9fBefore);
  }
}

TEST_F(OidVendorDiagnosticsTest, SnapshotsAndCountersAnswerInTheirOwnSizes) {
  // The four baseband snapshot codes answer OFDM 0x31-0x34 in order. 0x31
  // clears itself when read, so it is set before each query.
  const uint8_t values[] = {0x81, 0x42, 0x23, 0x14};
  // The four values all differ, so a swapped or repeated register would show. The first and the
  // last of the codes are asked.
  for (NDIS_OID oid : {OID_ZX_BB_REG_SNAPSHOT_1, OID_ZX_BB_REG_SNAPSHOT_4}) {
    for (uint8_t i = 0; i < 4; ++i) card_->BasebandPart().SetRegister(BasebandBlock::kOfdm, 0x31 + i, values[i]);
    const OidAnswer a = Query(miniport_, oid, 4);
    ASSERT_EQ(a.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(a.bytes, Buffer(values, values + 4));
  }

  // The interrupt counts: 8 bytes, the upper half 0.
  const OidAnswer ints = Query(miniport_, OID_ZX_INT_0800_COUNT, 8);
  ASSERT_EQ(ints.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(ints.bytesDone, 8u);
  // The argument is a byte offset, so this is the upper half of the 64-bit count.
  EXPECT_EQ(ints.Ulong(4), 0u);
  EXPECT_EQ(Query(miniport_, OID_ZX_INT_0400_COUNT, 7).status, NDIS_STATUS_BUFFER_TOO_SHORT);

  // The statistics snapshot needs its 40 bytes and tells the frames sent
  // as OID_GEN_XMIT_OK does.
  const OidAnswer small = Query(miniport_, OID_ZX_STAT_SNAPSHOT, 39);
  EXPECT_EQ(small.status, NDIS_STATUS_BUFFER_TOO_SHORT);
  EXPECT_EQ(small.bytesNeeded, 40u);
  EXPECT_TRUE(small.Untouched());
  const OidAnswer snap = Query(miniport_, OID_ZX_STAT_SNAPSHOT, 48);
  ASSERT_EQ(snap.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(snap.bytesDone, 40u);
  EXPECT_TRUE(snap.Untouched(40));
  StatisticsSnapshot s;
  std::memcpy(&s, snap.bytes.data(), sizeof s);
  const OidAnswer xmit = Query(miniport_, OID_GEN_XMIT_OK, 8);
  // The standard counter is asked with eight bytes to get its full 64-bit form, which is what the
  // snapshot's field is compared with.
  uint64_t sent = 0;
  std::memcpy(&sent, xmit.bytes.data(), 8);
  EXPECT_EQ(s.FramesSent, sent);
  EXPECT_NE(s.SystemTime, 0u);

  // The carrier-sense values are sized like the statistics counters and
  // tell the registry's thresholds.
  const OidAnswer up = Query(miniport_, OID_ZX_DIAG_STAT_2, 8);
  // The answer follows the buffer: eight bytes when eight are offered, four when only four are,
  // and a refusal below that. 1234 and 77 are the registry values from SetUp.
  ASSERT_EQ(up.status, NDIS_STATUS_SUCCESS);
  EXPECT_EQ(up.bytesDone, 8u);
  EXPECT_EQ(up.Ulong(), 1234u);
  const OidAnswer down = Query(miniport_, OID_ZX_DIAG_STAT_3, 4);
  EXPECT_EQ(down.bytesDone, 4u);
  EXPECT_EQ(down.Ulong(), 77u);
  EXPECT_EQ(Query(miniport_, OID_ZX_DIAG_STAT_6, 2).status, NDIS_STATUS_BUFFER_TOO_SHORT);
}

TEST_F(OidVendorDiagnosticsTest, DriverUptimeFollowsTheClockInTenthsOfASecond) {
  const ULONG before = QueryUlong(OID_ZX_DRIVER_UPTIME);
  kernel::Clock::Get().SleepFor(5 * kernel::Clock::kSecond);
  const ULONG after = QueryUlong(OID_ZX_DRIVER_UPTIME);
  // Five seconds are 50 tenths. One more is allowed because both readings are whole tenths: a
  // little extra time between them can carry the second over a boundary, as from 12.95 to 63.05,
  // read as 12 and 63.
  EXPECT_GE(after - before, 50u);
  EXPECT_LE(after - before, 51u);
}

}  // namespace
}  // namespace miniport_testing
