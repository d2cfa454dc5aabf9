// The baseband register file driven through its access port the way the
// driver's access routines use it: strobed writes, selecting reads through
// I/O 0x7E, the verified write that checks byte 2 of the 32-bit word; the
// block select, the strobe, the read-to-clear signal register, the gain
// table loads, reset, the trace and dropped writes.
#include "machine/baseband/baseband.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace machine {
namespace {

constexpr uint32_t kStrobe = 0x80;
constexpr uint32_t kCck = 0x01000000;

uint32_t Word(BasebandBlock block, uint8_t reg, uint8_t data) {
  return (block == BasebandBlock::kCck ? kCck : 0) | uint32_t{data} << 8 | reg;
}

// Strobed write, the same word without the strobe, then the data port.
uint8_t WriteRegister(Baseband& bb, BasebandBlock block, uint8_t reg, uint8_t data) {
  bb.WriteAccessWord(Word(block, reg, data) | kStrobe);
  bb.WriteAccessWord(Word(block, reg, data));
  return bb.ReadData();
}

// Select without the strobe, then the data port.
uint8_t ReadRegister(Baseband& bb, BasebandBlock block, uint8_t reg) {
  bb.WriteAccessWord(Word(block, reg, 0));
  return bb.ReadData();
}

// Up to five attempts of {reg|0x80, data, 0xFF, block}, {reg, 0xFF, 0xFF,
// block}, 32-bit read; done when byte 2 is the data. Later attempts take the
// block byte from byte 3 of the word read. Returns the attempts used, 0
// when all five failed.
unsigned VerifiedWrite(Baseband& bb, uint8_t reg, uint8_t data, uint8_t blockByte) {
  for (unsigned attempt = 1; attempt <= 5; ++attempt) {
    bb.WriteAccessWord(uint32_t{blockByte} << 24 | 0xFF0000u | uint32_t{data} << 8 | reg | 0x80);
    bb.WriteAccessWord(uint32_t{blockByte} << 24 | 0xFF0000u | 0xFF00u | (reg & 0x7Fu));
    uint32_t readBack = bb.ReadAccessWord();
    if (((readBack >> 16) & 0xFF) == data) return attempt;
    blockByte = static_cast<uint8_t>(readBack >> 24);
  }
  return 0;
}

uint8_t Pattern(BasebandBlock block, unsigned reg) {
  return static_cast<uint8_t>(reg ^ (block == BasebandBlock::kCck ? 0xA5 : 0x5A));
}

TEST(Baseband, EveryRegisterOfBothBlocksReadsBack) {
  Baseband bb;
  for (BasebandBlock block : {BasebandBlock::kOfdm, BasebandBlock::kCck}) {
    for (unsigned reg = 0; reg < 128; ++reg) {
      EXPECT_EQ(WriteRegister(bb, block, static_cast<uint8_t>(reg), Pattern(block, reg)),
                Pattern(block, reg));
    }
  }
  for (BasebandBlock block : {BasebandBlock::kOfdm, BasebandBlock::kCck}) {
    for (unsigned reg = 0; reg < 128; ++reg) {
      // OFDM 0x31 clears when read, and the write routine's read-back read it.
      bool clearedByRead = block == BasebandBlock::kOfdm && reg == 0x31;
      EXPECT_EQ(ReadRegister(bb, block, static_cast<uint8_t>(reg)),
                clearedByRead ? 0 : Pattern(block, reg))
          << (block == BasebandBlock::kCck ? "CCK " : "OFDM ") << reg;
    }
  }
}

TEST(Baseband, AccessWordSelectsTheCckBlockWithBit24) {
  Baseband bb;
  bb.WriteAccessWord(0x01008DC1);  // CCK register 0x41 = 0x8D
  EXPECT_EQ(bb.Register(BasebandBlock::kCck, 0x41), 0x8D);
  EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x41), 0x00);
  bb.WriteAccessWord(0x000042C1);  // OFDM register 0x41 = 0x42
  EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x41), 0x42);
  EXPECT_EQ(bb.Register(BasebandBlock::kCck, 0x41), 0x8D);
  // Only bit 24 selects: the rest of byte 3 does not.
  bb.WriteAccessWord(0xFE003385);
  EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x05), 0x33);
  bb.WriteAccessWord(0xFF004485);
  EXPECT_EQ(bb.Register(BasebandBlock::kCck, 0x05), 0x44);
}

TEST(Baseband, OnlyAStrobedWordWrites) {
  Baseband bb;
  bb.WriteAccessWord(0x01008DC1);
  bb.WriteAccessWord(0x0100FF41);  // same register, other data, no strobe
  EXPECT_EQ(bb.Register(BasebandBlock::kCck, 0x41), 0x8D);
  EXPECT_EQ(bb.ReadData(), 0x8D);
  bb.WriteAccessWord(0x00991213 | kStrobe);  // byte 2 of a write is not data
  EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x13), 0x12);
  // A strobed word written twice writes twice; the value stays.
  bb.WriteAccessWord(0x0100AAC1);
  bb.WriteAccessWord(0x0100AAC1);
  EXPECT_EQ(bb.Register(BasebandBlock::kCck, 0x41), 0xAA);
}

TEST(Baseband, DataPortAndByte2OfTheWordReadTheSelectedRegister) {
  Baseband bb;
  bb.SetRegister(BasebandBlock::kCck, 0x4F, 0x0D);
  bb.SetRegister(BasebandBlock::kOfdm, 0x4F, 0x66);
  bb.WriteAccessWord(0x0100004F);
  EXPECT_EQ(bb.ReadData(), 0x0D);
  uint32_t word = bb.ReadAccessWord();
  EXPECT_EQ((word >> 16) & 0xFF, 0x0Du);
  EXPECT_EQ(word & 0x7F, 0x4Fu);
  EXPECT_EQ(word & kCck, kCck);
  bb.WriteAccessWord(0x0000004F);
  EXPECT_EQ(bb.ReadData(), 0x66);
  EXPECT_EQ(bb.ReadAccessWord() & kCck, 0u);
}

TEST(Baseband, VerifiedWriteSucceedsAtOnce) {
  struct Case {
    const char* what;
    uint8_t blockByte;
    BasebandBlock block;
  };
  for (const Case& c : {Case{"OFDM", 0x00, BasebandBlock::kOfdm}, Case{"CCK", 0x01, BasebandBlock::kCck}}) {
    SCOPED_TRACE(c.what);
    Baseband bb;
    EXPECT_EQ(VerifiedWrite(bb, 0x13, 0x9C, c.blockByte), 1u);
    EXPECT_EQ(bb.Register(c.block, 0x13), 0x9C);
  }
}

TEST(Baseband, DroppedWritesAreRetriedByTheVerifiedWrite) {
  struct Case {
    unsigned dropped;
    unsigned attempts;  // 0: all five attempts fail
  };
  for (const Case& c : {Case{1, 2}, Case{4, 5}, Case{5, 0}}) {
    SCOPED_TRACE(c.dropped);
    Baseband bb;
    std::vector<BasebandAccess> trace;
    bb.SetTrace([&](const BasebandAccess& a) { trace.push_back(a); });
    bb.DropNextWrites(c.dropped);
    EXPECT_EQ(VerifiedWrite(bb, 0x03, 0x21, 0x00), c.attempts);
    EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x03), c.attempts ? 0x21 : 0x00);
    unsigned droppedSeen = 0;
    for (const BasebandAccess& a : trace) droppedSeen += a.kind == BasebandAccess::Kind::kDroppedWrite;
    EXPECT_EQ(droppedSeen, c.dropped);
  }
}

TEST(Baseband, ReadingTheCckSignalRegisterClearsIt) {
  Baseband bb;
  bb.SetRegister(BasebandBlock::kOfdm, 0x31, 0xF3);
  EXPECT_EQ(ReadRegister(bb, BasebandBlock::kOfdm, 0x31), 0xF3);
  EXPECT_EQ(ReadRegister(bb, BasebandBlock::kOfdm, 0x31), 0x00);
  bb.SetRegister(BasebandBlock::kOfdm, 0x31, 0x7E);
  bb.WriteAccessWord(0x00000031);
  EXPECT_EQ((bb.ReadAccessWord() >> 16) & 0xFF, 0x7Eu);
  EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x31), 0x00);
  // Only the OFDM register: CCK 0x31 is plain storage.
  bb.SetRegister(BasebandBlock::kCck, 0x31, 0x55);
  EXPECT_EQ(ReadRegister(bb, BasebandBlock::kCck, 0x31), 0x55);
  EXPECT_EQ(ReadRegister(bb, BasebandBlock::kCck, 0x31), 0x55);
}

// 128 entries: the entry into the data register, then 0x80 | i into the
// index register.
TEST(Baseband, GainTablesLoadThroughTheirRegisterPairs) {
  struct Case {
    AgcTable table;
    uint8_t index;
    uint8_t data;
  };
  for (const Case& c : {Case{AgcTable::kFirst, 0x0A, 0x0B}, Case{AgcTable::kSecond, 0x4A, 0x4B}}) {
    SCOPED_TRACE(static_cast<int>(c.index));
    Baseband bb;
    for (unsigned i = 0; i < 128; ++i) {
      WriteRegister(bb, BasebandBlock::kOfdm, c.data, static_cast<uint8_t>(0xFF - i));
      WriteRegister(bb, BasebandBlock::kOfdm, c.index, static_cast<uint8_t>(0x80 | i));
    }
    for (unsigned i = 0; i < 128; ++i) EXPECT_EQ(bb.AgcEntry(c.table, i), 0xFF - i) << i;
    AgcTable other = c.table == AgcTable::kFirst ? AgcTable::kSecond : AgcTable::kFirst;
    EXPECT_EQ(bb.AgcEntry(other, 0), std::nullopt);
  }
}

TEST(Baseband, GainTableStoresOnlyWithBit7InTheOfdmBlock) {
  Baseband bb;
  WriteRegister(bb, BasebandBlock::kOfdm, 0x0B, 0x80);
  WriteRegister(bb, BasebandBlock::kOfdm, 0x0A, 0x09);  // configuration value, bit 7 clear
  EXPECT_EQ(bb.AgcEntry(AgcTable::kFirst, 0x09), std::nullopt);
  WriteRegister(bb, BasebandBlock::kCck, 0x0B, 0x11);
  WriteRegister(bb, BasebandBlock::kCck, 0x0A, 0x85);
  EXPECT_EQ(bb.AgcEntry(AgcTable::kFirst, 0x05), std::nullopt);
  bb.WriteAccessWord(Word(BasebandBlock::kOfdm, 0x0A, 0x85));  // no strobe
  EXPECT_EQ(bb.AgcEntry(AgcTable::kFirst, 0x05), std::nullopt);
}

TEST(Baseband, ResetSetsEveryRegister) {
  Baseband bb;
  for (BasebandBlock block : {BasebandBlock::kOfdm, BasebandBlock::kCck}) {
    for (unsigned reg = 0; reg < 128; ++reg) {
      WriteRegister(bb, block, static_cast<uint8_t>(reg), 0xC3);
    }
  }
  bb.WriteAccessWord(0x0100C3CA);
  bb.DropNextWrites(3);
  bb.Reset();
  for (BasebandBlock block : {BasebandBlock::kOfdm, BasebandBlock::kCck}) {
    for (unsigned reg = 0; reg < 128; ++reg) {
      EXPECT_EQ(bb.Register(block, static_cast<uint8_t>(reg)), 0x00) << reg;
    }
  }
  for (unsigned i = 0; i < 128; ++i) EXPECT_EQ(bb.AgcEntry(AgcTable::kFirst, i), std::nullopt);
  EXPECT_EQ(bb.ReadAccessWord(), 0u) << "OFDM register 0 selected, no data latched";
  WriteRegister(bb, BasebandBlock::kOfdm, 0x20, 0x11);
  EXPECT_EQ(bb.Register(BasebandBlock::kOfdm, 0x20), 0x11) << "no dropped writes left over";
}

TEST(Baseband, DirectAccessRefusesNumbersBeyondTheBlock) {
  Baseband bb;
  EXPECT_THROW(bb.SetRegister(BasebandBlock::kCck, 0x80, 1), std::out_of_range);
  EXPECT_THROW((void)bb.Register(BasebandBlock::kOfdm, 0xFF), std::out_of_range);
  EXPECT_EQ(bb.Register(BasebandBlock::kCck, 0x00), 0x00) << "register 0 untouched";
}

TEST(Baseband, EveryPortAccessIsTraced) {
  Baseband bb;
  std::vector<BasebandAccess> trace;
  bb.SetTrace([&](const BasebandAccess& a) { trace.push_back(a); });
  WriteRegister(bb, BasebandBlock::kCck, 0x41, 0x8D);
  ReadRegister(bb, BasebandBlock::kOfdm, 0x26);
  bb.SetRegister(BasebandBlock::kOfdm, 0x26, 0x10);  // not a port access
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].kind, BasebandAccess::Kind::kWrite);
  EXPECT_EQ(trace[0].block, BasebandBlock::kCck);
  EXPECT_EQ(trace[0].reg, 0x41);
  EXPECT_EQ(trace[0].value, 0x8D);
  EXPECT_EQ(trace[1].kind, BasebandAccess::Kind::kRead);
  EXPECT_EQ(trace[1].block, BasebandBlock::kCck);
  EXPECT_EQ(trace[1].value, 0x8D);
  EXPECT_EQ(trace[2].kind, BasebandAccess::Kind::kRead);
  EXPECT_EQ(trace[2].block, BasebandBlock::kOfdm);
  EXPECT_EQ(trace[2].reg, 0x26);
  EXPECT_EQ(trace[2].value, 0x00);
}

}  // namespace
}  // namespace machine
